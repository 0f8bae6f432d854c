/*
 * Tests how the program asks for a file or folder: which chooser is in force, where a save dialog
 * starts, and what the Qt dialog shows. The installed chooser, the remembered save folder and the
 * HOME variables are shared by the whole process, so a test that changes them puts them back. The
 * tests that open a real dialog queue a timer first, because the chooser call blocks until the
 * dialog closes; the timer runs inside the dialog's own event loop, inspects it and then accepts
 * or rejects it.
 */
#include "ui/common/file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QListView>
#include <QRegularExpression>
#include <QTest>
#include <QSplitter>
#include <QTranslator>
#include <QTreeView>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "../ui/app/program_theme.h"
#include "ui/common/qt_translation.h"

namespace zarem::ui {
namespace {
namespace fs = std::filesystem;

// What a view's export does: ask the chooser on the UI thread, hand the path on.
class RecordingChooser : public FileChooser {
public:
    // Returned by all three overrides; an empty value plays the part of a cancelled dialog.
    std::optional<fs::path> answer;
    // Suggested names in call order. Only choose_save_path adds to it, so opening a file or folder
    // leaves it unchanged.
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
    // Null brings the Qt chooser back, which the next line proves by type. It also keeps the fake
    // from leaking into later tests.
    set_file_chooser(nullptr);
    EXPECT_NE(dynamic_cast<QtFileChooser*>(file_chooser().get()), nullptr);
}

// Points HOME (and so Qt's documents folder) at a fresh temp folder for one
// test, so no test reads or writes the real home folder.
class TempHome {
public:
    // The process id keeps test programs running at once in separate folders. Two objects alive
    // together in one process would share a folder, so hold one at a time. Removing the folder
    // first clears what an aborted run with the same id may have left.
    TempHome() : root_(fs::temp_directory_path() / fs::path("zarem-home-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The value is copied before setenv below, which may invalidate the pointer getenv
        // returned. An unset variable leaves the optional empty, which differs from one set to an
        // empty text.
        if (const char* h = std::getenv("HOME")) saved_home_ = h;
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) saved_config_ = x;
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
    }
    ~TempHome() {
        restore("HOME", saved_home_);
        restore("XDG_CONFIG_HOME", saved_config_);
        std::error_code ec;
        // The error_code overload reports failure without throwing, since an exception leaving a
        // destructor would end the program.
        fs::remove_all(root_, ec);
    }
    QString path() const { return QString::fromStdString(root_.string()); }
    // Only builds the path. The folder does not exist until a test creates it, which is how the
    // tests choose between the two fallbacks.
    QString documents() const { return QString::fromStdString((root_ / "Documents").string()); }

private:
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    fs::path root_;
    std::optional<std::string> saved_home_, saved_config_;
};

TEST(FileChooser, SaveDialogStartsInTheLastExportFolderElseDocumentsElseHome) {
    TempHome home;
    // A remembered folder wins over both fallbacks, so one left by an earlier test would hide
    // them.
    forget_save_folder();
    struct Case {
        const char* name;
        bool documents_exists;
        QString expected_folder;
    };
    // The order matters: both cases share one home, and the Documents folder made for the second
    // stays there. Swapped, the home folder case would find Documents and fail.
    const std::vector<Case> cases = {
        {"no Documents folder: the home folder", false, home.path()},
        {"a Documents folder: there", true, home.documents()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.documents_exists) fs::create_directories(home.documents().toStdString());
        const QString start = save_dialog_start_path(QStringLiteral("BG-001.1.pdf"));
        EXPECT_EQ(start, QDir(c.expected_folder).filePath(QStringLiteral("BG-001.1.pdf")));
        EXPECT_TRUE(QFileInfo(start).isAbsolute());
        EXPECT_TRUE(QFileInfo(QFileInfo(start).absolutePath()).isDir());
        // A bare file name would resolve against the working folder, so this catches a start path
        // that lost its folder.
        EXPECT_NE(QFileInfo(start).absolutePath(), QDir::currentPath());
    }

    const fs::path folder = fs::temp_directory_path() / "zarem-chooser-test";
    fs::create_directories(folder);
    // Takes the path of the saved file, and it is that file's parent folder that the next proposal
    // uses, with a different name.
    remember_save_folder(folder / "BG-001.1.pdf");
    EXPECT_EQ(save_dialog_start_path(QStringLiteral("SO-7.xlsx")),
              QDir(QString::fromStdString(folder.string())).filePath(QStringLiteral("SO-7.xlsx")));
    // A folder removed meanwhile is not offered.
    fs::remove_all(folder);
    // Documents still exists from the second case above, so the fallback stops there and does not
    // reach the home folder.
    EXPECT_EQ(save_dialog_start_path(QStringLiteral("SO-7.xlsx")), QDir(home.documents()).filePath(QStringLiteral("SO-7.xlsx")));
    forget_save_folder();
}

// "Lưu" on the name the dialog proposes writes into the folder it showed,
// never under the program's working folder, whether or not ~/Documents exists.
TEST(FileChooser, AcceptingTheProposedNameGivesAnAbsolutePathInAFolderThatExists) {
    for (bool documents_exists : {false, true}) {
        SCOPED_TRACE(documents_exists ? "with Documents" : "without Documents");
        // Built anew on each pass, so the Documents folder of one pass is never seen by the other.
        TempHome home;
        forget_save_folder();
        if (documents_exists) fs::create_directories(home.documents().toStdString());
        // With no delay the timer still waits for an event loop, and the first to run is the
        // dialog's, inside choose_save_path. Accept is invoked by name because QFileDialog
        // declares it protected.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
                    QMetaObject::invokeMethod(dialog, "accept");
        });
        QtFileChooser chooser;
        const auto chosen = chooser.choose_save_path(
            nullptr, {QStringLiteral("Lưu mẫu"), QStringLiteral("zarem_mau_danh_muc_vat_tu.xlsx"), xlsx_file_filter()});
        // Stops the test here when nothing was chosen, as the lines below dereference the value.
        ASSERT_TRUE(chosen.has_value());
        EXPECT_TRUE(chosen->is_absolute()) << chosen->string();
        const QString expected_folder = documents_exists ? home.documents() : home.path();
        EXPECT_EQ(QString::fromStdString(chosen->parent_path().string()), expected_folder);
        EXPECT_EQ(chosen->filename(), fs::path("zarem_mau_danh_muc_vat_tu.xlsx"));
        forget_save_folder();
    }
}

TEST(FileChooser, QtDialogSpeaksVietnamese) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    struct Case {
        QFileDialog::AcceptMode mode;
        const char* accept;
    };
    for (const Case& c : {Case{QFileDialog::AcceptSave, "Lưu"}, Case{QFileDialog::AcceptOpen, "Chọn"}}) {
        // The accept label depends on the mode, so the mode is set before the labels are applied.
        // Reusing one dialog also shows that the second pass replaces "Lưu" with "Chọn".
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
        // The checks sit in the timer's callback and would be skipped silently if no dialog were
        // visible; this flag turns that into a failure.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                seen = true;
                EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
                EXPECT_EQ(dialog->labelText(QFileDialog::FileName).toStdString(), "Tên tệp:");
                EXPECT_EQ(dialog->labelText(QFileDialog::Reject).toStdString(), "Hủy");
                // Ends the dialog's event loop, which lets c.open() below return.
                dialog->reject();
            }
        });
        c.open();
        EXPECT_TRUE(seen);
    }
}

// The save dialog as the running program opens it (its look, Vietnamese
// Qt texts): every place in its side bar reads whole once it shows ("Máy
// tí…" was cut), and a folder's date reads as every other date here, not
// "2 Jan 2027 23:55:03".
TEST(FileChooser, TheSaveDialogsPlacesAndDatesReadWhole) {
    test::ProgramTheme theme;
    QTranslator* translator = install_qt_vietnamese(*qApp);
    TempHome home;
    // A home of a short name: the side bar's widest place is then "Máy tính".
    const QString short_home = home.path() + QStringLiteral("/zw");
    // Besides creating the short home, the "data" folder gives the dialog a row to list, which the
    // date check needs. TempHome's destructor also undoes the second change of HOME.
    ASSERT_TRUE(QDir(short_home).mkpath(QStringLiteral("data")));
    ::setenv("HOME", short_home.toLocal8Bit().constData(), 1);
    forget_save_folder();
    QtFileChooser chooser;
    bool seen = false;
    // Runs while the second dialog is open: measures each side bar row, checks each listed date,
    // then closes the dialog.
    const auto look = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            seen = true;
            auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
            auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (sidebar && sidebar->model()) {
                // Icon and text each get this margin on both sides, hence four below. With a frame
                // margin of 2 it is 3, so a 60 px text and a 16 px icon need 60 + 16 + 12 = 88 px,
                // unless the view's own hint is larger.
                const int margin = sidebar->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sidebar) + 1;
                for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                    const QString place = sidebar->model()->index(row, 0).data().toString();
                    // What the view's own delegate asks for a row, icon and paddings included.
                    const int needs = std::max(
                        sidebar->fontMetrics().horizontalAdvance(place) + sidebar->iconSize().width() + 4 * margin,
                        static_cast<const QAbstractItemView*>(sidebar)->sizeHintForColumn(0));
                    EXPECT_GE(sidebar->viewport()->width(), needs)
                        << "\"" << place.toStdString() << "\" needs " << needs << " px of the side bar's "
                        << sidebar->viewport()->width();
                }
            } else {
                ADD_FAILURE() << "no side bar";
            }
            // Counts the rows checked, since an empty listing would otherwise pass the date check
            // without testing anything.
            int folders = 0;
            if (tree && tree->model()) {
                const QModelIndex root = tree->rootIndex();
                for (int row = 0; row < tree->model()->rowCount(root); ++row) {
                    // Column 3 of Qt's file system model is the modification date. "02/01/2027
                    // 23:55" matches the pattern; a month name, a one-digit day or seconds do not.
                    const QString date = tree->model()->index(row, 3, root).data().toString();
                    ++folders;
                    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}$"))
                                    .match(date)
                                    .hasMatch())
                        << tree->model()->index(row, 0, root).data().toString().toStdString() << " dated \""
                        << date.toStdString() << "\"";
                }
            }
            EXPECT_GT(folders, 0) << "the folder never listed";
            dialog->reject();
        }
    };
    const FileDialogRequest request{QStringLiteral("Lưu file mẫu"), QStringLiteral("zarem_mau.xlsx"),
                                    xlsx_file_filter()};
    // A user narrows the side bar as far as it goes; Qt keeps that for the next dialog.
    QTimer::singleShot(600, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                if (auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar")))
                    if (auto* splitter = qobject_cast<QSplitter*>(sidebar->parentWidget())) {
                        QList<int> sizes = splitter->sizes();
                        // Gives all the width to the file list: sizes of 120 and 380 become 0 and
                        // 500. Qt then applies the side bar's own limits to the zero.
                        if (sizes.size() == 2) splitter->setSizes({0, sizes[0] + sizes[1]});
                    }
                dialog->reject();
            }
    });
    // This first dialog exists only to be narrowed and rejected. It must close before the next
    // timer is set, so that the checks meet the second dialog.
    chooser.choose_save_path(nullptr, request);
    // Once it has shown again and read its folder.
    QTimer::singleShot(600, look);
    // The delay matters because Qt reads the folder in the background, so the rows are not there
    // when the dialog first appears.
    chooser.choose_save_path(nullptr, request);
    EXPECT_TRUE(seen);
    // The translator applies to the whole application, so it is taken out before deletion and
    // later tests run without it. It may be null, in which case there is nothing to undo.
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

}  // namespace
}  // namespace zarem::ui
