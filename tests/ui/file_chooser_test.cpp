#include "ui/common/file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace zarem::ui {
namespace {
namespace fs = std::filesystem;

// What a view's export does: ask the chooser on the UI thread, hand the path on.
class RecordingChooser : public FileChooser {
public:
    std::optional<fs::path> answer;
    std::vector<QString> asked;
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest& r) override {
        asked.push_back(r.suggested_name);
        return answer;
    }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return answer; }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return answer; }
};

TEST(FileChooser, TestsInstallTheirOwnChooser) {
    auto fake = std::make_shared<RecordingChooser>();
    fake->answer = "/tmp/bao-gia.xlsx";
    set_file_chooser(fake);
    QWidget parent;
    auto chosen = file_chooser()->choose_save_path(&parent, {QStringLiteral("Xuất Excel"), QStringLiteral("BG-001.xlsx"),
                                                             QStringLiteral("Excel (*.xlsx)")});
    EXPECT_EQ(chosen, fs::path("/tmp/bao-gia.xlsx"));
    EXPECT_EQ(fake->asked, std::vector<QString>{QStringLiteral("BG-001.xlsx")});
    fake->answer.reset();  // the user cancelled
    EXPECT_EQ(file_chooser()->choose_open_path(&parent, {}), std::nullopt);
    set_file_chooser(nullptr);
    EXPECT_NE(dynamic_cast<QtFileChooser*>(file_chooser().get()), nullptr);
}

TEST(FileChooser, SaveDialogStartsInTheLastExportFolderElseDocuments) {
    forget_save_folder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString first = save_dialog_start_path(QStringLiteral("BG-001.1.pdf"));
    EXPECT_EQ(first, QDir(documents.isEmpty() ? QDir::homePath() : documents).filePath(QStringLiteral("BG-001.1.pdf")));
    EXPECT_NE(QFileInfo(first).absolutePath(), QDir::currentPath());

    const fs::path folder = fs::temp_directory_path() / "zarem-chooser-test";
    fs::create_directories(folder);
    remember_save_folder(folder / "BG-001.1.pdf");
    EXPECT_EQ(save_dialog_start_path(QStringLiteral("SO-7.xlsx")),
              QDir(QString::fromStdString(folder.string())).filePath(QStringLiteral("SO-7.xlsx")));
    // A folder removed meanwhile is not offered.
    fs::remove_all(folder);
    EXPECT_EQ(save_dialog_start_path(QStringLiteral("SO-7.xlsx")),
              QDir(documents.isEmpty() ? QDir::homePath() : documents).filePath(QStringLiteral("SO-7.xlsx")));
    forget_save_folder();
}

TEST(FileChooser, QtDialogSpeaksVietnamese) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    struct Case {
        QFileDialog::AcceptMode mode;
        const char* accept;
    };
    for (const Case& c : {Case{QFileDialog::AcceptSave, "Lưu"}, Case{QFileDialog::AcceptOpen, "Chọn"}}) {
        dialog.setAcceptMode(c.mode);
        apply_vietnamese_dialog_labels(dialog);
        EXPECT_EQ(dialog.labelText(QFileDialog::LookIn).toStdString(), "Thư mục:");
        EXPECT_EQ(dialog.labelText(QFileDialog::FileName).toStdString(), "Tên tệp:");
        EXPECT_EQ(dialog.labelText(QFileDialog::FileType).toStdString(), "Loại tệp:");
        EXPECT_EQ(dialog.labelText(QFileDialog::Accept).toStdString(), c.accept);
        EXPECT_EQ(dialog.labelText(QFileDialog::Reject).toStdString(), "Hủy");
    }
}

// Every chooser, the merge's several-files one included, opens Qt's own
// dialog with the Vietnamese labels.
TEST(FileChooser, EveryChooserOpensTheSameVietnameseDialog) {
    QtFileChooser chooser;
    const FileDialogRequest request{QStringLiteral("Chọn tệp"), QString(), QStringLiteral("Zarem (*.db)")};
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"open", [&] { chooser.choose_open_path(nullptr, request); }},
        {"open several", [&] { chooser.choose_open_paths(nullptr, request); }},
        {"folder", [&] { chooser.choose_folder(nullptr, request); }},
        {"save", [&] { chooser.choose_save_path(nullptr, request); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                seen = true;
                EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
                EXPECT_EQ(dialog->labelText(QFileDialog::FileName).toStdString(), "Tên tệp:");
                EXPECT_EQ(dialog->labelText(QFileDialog::Reject).toStdString(), "Hủy");
                dialog->reject();
            }
        });
        c.open();
        EXPECT_TRUE(seen);
    }
}

}  // namespace
}  // namespace zarem::ui
