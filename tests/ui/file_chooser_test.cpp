#include "ui/common/file_chooser.h"

#include <QWidget>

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

}  // namespace
}  // namespace zarem::ui
