// Backup, restore and merge from the settings screen, with a fake chooser.
#include "ui/settings/db_tools.h"

#include <QDialog>
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <fstream>
#include <functional>

#include "db/b2b_ops/database_tools.h"
#include "ui/common/file_chooser.h"
#include "ui/settings/settings_test_support.h"
#include "utils/open_file.h"
#include "../app/cut_text_faults.h"
#include "../app/program_theme.h"

namespace zarem::ui::settings {
namespace {

namespace fs = std::filesystem;
using testing::clear_toasts;
using testing::settle;
using testing::toast_texts;

// Stands in for the system's file dialogs: it hands back preset answers at once and keeps each
// save and open request, so a test can check what was asked, or that nothing was. An unset
// optional plays the part of a user who cancels.
class ScriptedChooser : public FileChooser {
public:
    std::optional<fs::path> save_answer;
    std::optional<fs::path> open_answer;
    std::vector<fs::path> many_answer;
    std::vector<FileDialogRequest> requests;
    std::function<void()> while_open;  // runs while the dialog would be open
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest& r) override {
        requests.push_back(r);
        return save_answer;
    }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest& r) override {
        requests.push_back(r);
        // The hook runs after the request is recorded and before the answer is read, so it can
        // look at the program, or change it, at the moment a real dialog would be on screen.
        if (while_open) while_open();
        return open_answer;
    }
    // Folder requests are cancelled and not recorded, so an empty `requests` says nothing about
    // them.
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
    std::vector<fs::path> choose_open_paths(QWidget*, const FileDialogRequest& r) override {
        requests.push_back(r);
        return many_answer;
    }
};

class DbToolsViewTest : public testing::SettingsViewFixture {
protected:
    // The fake goes in before the base set-up and comes out after the base tear-down, so both run
    // with it in place.
    void SetUp() override {
        set_file_chooser(chooser);
        SettingsViewFixture::SetUp();
    }
    void TearDown() override {
        SettingsViewFixture::TearDown();
        set_file_chooser(nullptr);
    }
    // Gives -1 when the query fails or yields no value, so an expected count of 0 cannot pass
    // because of a broken query. The database lock is held until the return.
    std::int64_t count(const std::string& sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_i64(sql);
        return v && *v ? **v : -1;
    }
    // Makes a separate database in the test's directory, with the same schema as any test
    // database, runs `sql` on it and returns its path on disk. The lock and then the handle are
    // released on return, in reverse order of declaration.
    fs::path data_file(const std::string& name, const std::string& sql) {
        auto d = test::open_test_database(dir, name, StorageMode::Offline);
        auto db = db::lock_database(d);
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_TRUE((*db)->exec(sql).has_value());
        return *db::current_database_path(d.path);
    }
    // Null when the view has no DatabaseTools or the tools have no dialog. A non-null result does
    // not mean that the question is on screen; test isVisible() for that.
    QDialog* confirmation() const {
        auto* tools = view->findChild<DatabaseTools*>();
        return tools ? tools->confirmation() : nullptr;
    }
    // Presses the named button of the open question and lets the work it starts go on. A failed
    // ASSERT leaves this helper but not the calling test, which carries on with its next line.
    void confirm(const char* button) {
        QDialog* d = confirmation();
        ASSERT_NE(d, nullptr);
        auto* b = d->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    // Fixes the time that shows up in file names: 20250307 in a suggested backup, 20250307_102030
    // in the safety copy of a restore. As a member it is in place before SetUp runs.
    test::TestClock clock{"2025-03-07 10:20:30"};
};

TEST_F(DbToolsViewTest, BackupSuggestsANameCopiesAndRefusesTheOpenFile) {
    as(UserRole::Manager);
    click("backup-db");
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].suggested_name, QStringLiteral("rovuda_backup_20250307.db"));
    EXPECT_EQ(chooser->requests[0].title, QStringLiteral("Sao lưu cơ sở dữ liệu"));
    // Cancelled: nothing said, nothing busy.
    EXPECT_FALSE(view->settings_database_task_running());
    EXPECT_TRUE(toast_texts(view).empty());

    // The third argument puts the session online. Backup still works there, but the suggested name
    // gets another prefix.
    as(UserRole::Manager, 1, true);
    chooser->save_answer = dir.root() / "copy.db";
    click("backup-db");
    EXPECT_EQ(chooser->requests.back().suggested_name, QStringLiteral("cloud_online_backup_20250307.db"));
    settle();
    EXPECT_FALSE(view->settings_database_task_running());
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{"Đã sao lưu cơ sở dữ liệu (.db) thành công."});
    EXPECT_TRUE(fs::exists(dir.root() / "copy.db"));

    clear_toasts(view);
    const fs::path open = *db::current_database_path(database.path);
    // SQLite keeps its write-ahead log beside the database under the same name plus "-wal".
    // Writing a copy over it would damage the open database just as well, so a check against the
    // main path alone would not do.
    chooser->save_answer = fs::path(open.string() + "-wal");
    click("backup-db");
    settle();
    EXPECT_EQ(toast_texts(view),
              std::vector<std::string>{"Lỗi sao lưu dữ liệu: Không thể sao lưu ghi đè trực tiếp với tệp cơ sở dữ liệu "
                                       "đang mở (" + open.string() + "-wal). Vui lòng chọn tệp khác."});
}

TEST_F(DbToolsViewTest, RestoreRefusalsBeforeAnyDialogAndTheConfirmedRun) {
    // One marker row for the live data and another for the backup: counting both later tells which
    // database is in place.
    exec("INSERT INTO customers (name) VALUES ('Khách cũ')");
    const fs::path backup = data_file("backup.db", "INSERT INTO customers (name) VALUES ('Khách từ bản sao')");
    chooser->open_answer = backup;

    as(UserRole::Admin, 1, true);
    EXPECT_FALSE(find("restore-db")->isVisible());
    // The tool is called directly because the button is hidden here, and disabled for the manager
    // below. The refusal must come from the tool itself and not just from the state of its button.
    view->findChild<DatabaseTools*>()->start_database_restore();
    as(UserRole::Manager);
    EXPECT_FALSE(find("restore-db")->isEnabled());
    view->findChild<DatabaseTools*>()->start_database_restore();
    EXPECT_TRUE(chooser->requests.empty());
    // The toasts pile up in order: first the one for the online mode, then the one for the role.
    EXPECT_EQ(toast_texts(view),
              (std::vector<std::string>{"Đang ở Chế độ Online (Cloud). Hãy chuyển sang Chế độ Offline (Cục bộ) trước khi "
                                        "khôi phục tệp .db.",
                                        "Chỉ Admin mới có quyền khôi phục cơ sở dữ liệu."}));

    // A mode switch while the confirmation is open: the Online warning.
    as(UserRole::Admin);
    clear_toasts(view);
    click("restore-db");
    settle();  // the file is read before the question
    ASSERT_NE(confirmation(), nullptr);
    // The checks made at the start have already passed, so the warning can only come from a second
    // check when the answer arrives. Without that one, an agreed restore would run in the wrong
    // mode.
    view->set_settings_session_state(1, 1, "");
    confirm("settings-restore-ok");
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{"Đang ở Chế độ Online (Cloud). Hãy chuyển sang Chế độ "
                                                          "Offline (Cục bộ) trước khi khôi phục tệp .db."});
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 1);

    as(UserRole::Admin);
    clear_toasts(view);
    // Cleared so that the single ResetAll below belongs to this restore and not to the earlier
    // steps.
    events.clear();
    click("restore-db");
    // This settle lets the file be read and the question appear; the one after confirm() lets the
    // restore itself finish.
    settle();
    confirm("settings-restore-ok");
    settle();
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Khách từ bản sao'"), 1);
    // A restore replaces and does not add: the backup's row is there once and the old row is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 0);
    EXPECT_EQ(events, std::vector<app::SettingsEvent>{app::SettingsEvent::ResetAll});
    // The data from before the restore is kept under the data directory, named from the fixed
    // clock: 10:20:30 becomes 102030.
    const fs::path safety = dir.data_dir() / "backups" / "pre_restore_20250307_102030.db";
    EXPECT_EQ(toast_texts(view),
              std::vector<std::string>{"Đã khôi phục dữ liệu và tải lại cài đặt thành công. Bản an toàn trước khi "
                                       "khôi phục: " + safety.string()});
    EXPECT_FALSE(view->settings_database_task_running());
}

// The chosen file is read, with the restore's own checks, before anyone is
// asked: a file that would be refused is told at once and no question is
// put; a good one is asked about with what it holds. Nothing is replaced
// until the question is answered.
TEST_F(DbToolsViewTest, RestoreReadsTheFileBeforeAsking) {
    as(UserRole::Admin);
    exec("INSERT INTO customers (name) VALUES ('Khách cũ')");
    // The rows give the numbers expected in the question: two customers, one catalog item, no
    // quotes and no orders. OR REPLACE makes the first statement work whether or not a row with id
    // 1 exists already.
    const fs::path good = data_file("good.db",
                                    "INSERT OR REPLACE INTO company_settings (id, name) VALUES (1, 'Công ty Bản Sao');"
                                    "INSERT INTO customers (name) VALUES ('A'), ('B');"
                                    "INSERT INTO catalog_items (sku, name) VALUES ('X', 'Van');");
    const fs::path junk = dir.root() / "junk.db";
    {
        // The enclosing block closes the stream, so the bytes are on disk before the restore reads
        // them.
        std::ofstream out(junk, std::ios::binary);
        out << "không phải cơ sở dữ liệu";
    }
    struct Case {
        const char* name;
        fs::path file;
        bool asked;
        std::string told;  // the toast, or a piece of the question
    };
    const Case cases[] = {
        {"a backup", good, true, "Tệp sao lưu chứa: Công ty Bản Sao · 2 khách hàng · 0 báo giá · 1 vật tư · 0 đơn hàng (SO)."},
        {"not a database", junk, false, "Lỗi khôi phục dữ liệu: File sao lưu không hợp lệ (không phải tệp SQLite)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_toasts(view);
        chooser->open_answer = c.file;
        click("restore-db");
        settle();
        QDialog* d = confirmation();
        if (!c.asked) {
            // The dialog rejected in the first case may still be found here, so a hidden one
            // counts as not asked.
            EXPECT_TRUE(d == nullptr || !d->isVisible()) << "asked to agree to a file that is refused";
            EXPECT_EQ(toast_texts(view), std::vector<std::string>{c.told});
        } else {
            ASSERT_NE(d, nullptr);
            QString all;
            // The label with the summary is not known by name, so the texts of all labels are
            // joined and searched.
            for (const QLabel* l : d->findChildren<QLabel*>()) all += l->text() + '\n';
            EXPECT_TRUE(all.contains(QString::fromStdString(c.told))) << all.toStdString();
            // Turning the question down must leave the data alone, so the old customer is still
            // counted once below, as after the refused file.
            d->reject();
            settle();
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Khách cũ'"), 1);
        EXPECT_FALSE(view->settings_database_task_running());
    }
}

// Opening the file dialog leaves the settings page where the user was: the
// pressed button's losing its focus once scrolled the page to the next field.
TEST_F(DbToolsViewTest, TheFileDialogLeavesThePageWhereItWas) {
    as(UserRole::Admin);
    auto* scroll = find<QScrollArea>("settings-scroll-body");
    ASSERT_NE(scroll, nullptr);
    auto* restore = find<QAbstractButton>("restore-db");
    ASSERT_NE(restore, nullptr);
    // The button is brought into view first, so that `before` is the position from which a user
    // would press it.
    scroll->ensureWidgetVisible(restore);
    settle();
    const int before = scroll->verticalScrollBar()->value();
    // Stays at -1 if the dialog never opens. A scroll position starts at 0, so the comparison
    // below would then fail.
    int during = -1;
    chooser->open_answer.reset();
    chooser->while_open = [&] { during = scroll->verticalScrollBar()->value(); };
    // The scrolling came from the button losing its focus, so it has to hold the focus before the
    // press.
    restore->setFocus(Qt::MouseFocusReason);
    click("restore-db");
    settle();
    // The hook captures locals by reference while the chooser is a member of the fixture and
    // outlives them, so it is removed before the test body ends.
    chooser->while_open = nullptr;
    EXPECT_EQ(during, before) << "the page scrolled as the file dialog opened";
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
}

TEST_F(DbToolsViewTest, MergeOfThreeFilesStopsAtTheCorruptSecond) {
    const fs::path first = data_file("first.db", "INSERT INTO customers (name, tax_code) VALUES ('Khách một', '501')");
    const fs::path second = dir.root() / "second.db";
    { std::ofstream(second) << "not a database"; }
    const fs::path third = data_file("third.db", "INSERT INTO customers (name, tax_code) VALUES ('Khách ba', '503')");
    chooser->many_answer = {first, second, third};
    as(UserRole::Admin);
    click("merge-db");
    // No settle is needed before this lookup: the merge question is up when the click returns. The
    // corrupt second file does not keep it from being asked; the file is reported when the merge
    // runs.
    QDialog* d = confirmation();
    ASSERT_NE(d, nullptr);
    // The lambda is called on the spot, so `texts` is the finished list.
    auto texts = [&] {
        QStringList out;
        // Long header texts are elided; their tooltip holds them whole.
        for (QLabel* l : d->findChildren<QLabel*>()) out << l->text() << l->toolTip();
        return out;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Gộp 3 tệp vào cơ sở dữ liệu cục bộ"))) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("first.db, second.db, third.db"))) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.join("|").contains(QStringLiteral("Số tệp"))) << texts.join("|").toStdString();
    events.clear();
    confirm("settings-merge-ok");
    settle();
    // Files are merged in the order chosen and each good one stays: the first file's row is in,
    // and the third is not reached after the second fails.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Khách một'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Khách ba'"), 0);
    // The reset is sent although the run ended in an error, because the rows of first.db have
    // already changed the data.
    EXPECT_EQ(events, std::vector<app::SettingsEvent>{app::SettingsEvent::ResetAll});
    ASSERT_EQ(toast_texts(view).size(), 1u);
    EXPECT_TRUE(toast_texts(view)[0].starts_with("Lỗi gộp dữ liệu: ")) << toast_texts(view)[0];
    // The message names what did get in, so the user knows which files not to merge again.
    EXPECT_TRUE(toast_texts(view)[0].ends_with("(đã gộp trước đó: first.db)")) << toast_texts(view)[0];

    // One good file: the summary text.
    clear_toasts(view);
    // The same file that was left out above now goes in by itself. Its customer was not yet in the
    // database, hence +1.
    chooser->many_answer = {third};
    click("merge-db");
    confirm("settings-merge-ok");
    settle();
    ASSERT_FALSE(toast_texts(view).empty());
    EXPECT_TRUE(toast_texts(view)[0].starts_with("Đã gộp dữ liệu: +1 khách hàng")) << toast_texts(view)[0];
}

// Keeps the program and its arguments in place of starting anything, so no file manager opens
// during a test.
class RecordingLauncher : public ProcessLauncher {
public:
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    // While set, a start fails with this text as the detail and is not recorded.
    std::optional<std::string> refuse;
    Status start_detached(const std::string& program, const std::vector<std::string>& args) override {
        if (refuse) return fail("Không thể khởi chạy " + program, *refuse);
        started.emplace_back(program, args);
        return {};
    }
};

TEST_F(DbToolsViewTest, OptimiseFromTheButtonWithItsRefusals) {
    // Only the hash 'used' is named by a catalog item, so 'orphan' is the one spare image. The
    // cache files below carry the same hashes as their names, and one of each is expected to go.
    exec("INSERT INTO media_assets (hash, mime, data) VALUES ('orphan', 'image/png', x'00'), ('used', 'image/png', x'00');"
         "INSERT INTO catalog_items (name, image_hash) VALUES ('Máy bơm', 'used');");
    const fs::path cache = dir.data_dir() / "cache" / "media";
    fs::create_directories(cache);
    for (const char* name : {"orphan.png", "used.png"}) std::ofstream(cache / name) << "x";
    auto* tools = view->findChild<DatabaseTools*>();
    ASSERT_NE(tools, nullptr);

    // Sales: the refusal, nothing removed.
    as(UserRole::Sales);
    // Called on the tool itself, so that the refusal does not depend on the button being disabled.
    tools->start_database_optimize();
    settle();
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{db::kOptimizeNotAllowedMessage});
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_assets"), 2);
    clear_toasts(view);

    // Busy: a second start does nothing and says nothing.
    as(UserRole::Manager);
    view->set_busy(true);
    tools->start_database_optimize();
    settle();
    EXPECT_TRUE(toast_texts(view).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_assets"), 2);
    view->set_busy(false);

    ASSERT_TRUE(find<QPushButton>("optimize-db")->isEnabled());
    click("optimize-db");
    // Checked before settle(): the task must count as running, and the button be disabled, as soon
    // as the click returns. Otherwise a quick second press could start a second run.
    EXPECT_TRUE(view->settings_database_task_running());
    EXPECT_FALSE(find<QPushButton>("optimize-db")->isEnabled());
    click("optimize-db");  // disabled while it runs
    settle();
    EXPECT_FALSE(view->settings_database_task_running());
    const auto texts = toast_texts(view);
    // A single toast shows that the second press did not start another run.
    ASSERT_EQ(texts.size(), 1u);
    // Just the start is compared, since the sizes that follow depend on the database file.
    EXPECT_TRUE(texts[0].starts_with("Đã tối ưu DB: xóa 1 ảnh thừa, dọn 1 file cache, dung lượng ")) << texts[0];
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_assets"), 1);
    EXPECT_FALSE(fs::exists(cache / "orphan.png"));
    EXPECT_TRUE(fs::exists(cache / "used.png"));
    // The size line shows the compacted file.
    EXPECT_TRUE(label_text("settings-db-size").startsWith(QStringLiteral("Dung lượng: ")));
}

TEST_F(DbToolsViewTest, OpenFolderHandsTheDatabaseFolderToTheFileManager) {
    auto* tools = view->findChild<DatabaseTools*>();
    ASSERT_NE(tools, nullptr);
    RecordingLauncher launcher;
    tools->set_process_launcher(&launcher);
    // Kept for later: the steps below change the recorded path, and it is put back at the end.
    const fs::path file = *db::current_database_path(database.path);
    const fs::path folder = file.parent_path();

    as(UserRole::Manager);
    click("open-db-dir");
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0].first, "xdg-open");
    EXPECT_EQ(launcher.started[0].second, std::vector<std::string>{folder.string()});
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{"Đã mở thư mục dữ liệu: " + folder.string()});
    clear_toasts(view);

    // The launcher's own detail text is not shown. The toast gives the folder instead, so the user
    // can still go there by hand.
    launcher.refuse = "No such program";
    tools->open_database_folder();
    EXPECT_EQ(toast_texts(view),
              std::vector<std::string>{"Không thể mở thư mục dữ liệu: Không có chương trình nào trên máy này để mở "
                                       "thư mục. Thư mục: " + folder.string()});
    clear_toasts(view);
    launcher.refuse.reset();

    // Changes just the recorded path, under the mutex that guards it; the open database stays
    // where it is.
    auto set_path = [&](const fs::path& p) {
        std::lock_guard lock(database.path->mutex);
        database.path->path = p;
    };
    // An empty path stands for a database in memory, which has no folder to open.
    set_path({});
    tools->open_database_folder();
    EXPECT_EQ(toast_texts(view),
              std::vector<std::string>{"Cơ sở dữ liệu đang chạy trên bộ nhớ tạm (In-Memory), không có thư mục trên đĩa."});
    clear_toasts(view);

    // A folder that cannot be made (its parent is a file).
    const fs::path blocker = dir.root() / "blocker";
    // A regular file cannot hold a subfolder, so creating blocker/data fails whatever rights the
    // test runs with. The end of the message comes from the system, hence the comparison of its
    // start.
    std::ofstream(blocker) << "x";
    set_path(blocker / "data" / "rovuda.db");
    tools->open_database_folder();
    const auto texts = toast_texts(view);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("Không thể tạo thư mục dữ liệu " + (blocker / "data").string() + ": ")) << texts[0];
    clear_toasts(view);

    // A folder gone since is made again, then opened.
    set_path(dir.root() / "fresh" / "rovuda.db");
    tools->open_database_folder();
    EXPECT_TRUE(fs::is_directory(dir.root() / "fresh"));
    EXPECT_EQ(launcher.started.back().second, std::vector<std::string>{(dir.root() / "fresh").string()});
    // The real path goes back before the fixture tears down.
    set_path(file);
    // Two starts in all: the first folder and the one made anew. The refused, in-memory and
    // uncreatable cases add none.
    EXPECT_EQ(launcher.started.size(), 2u);
}

// The restore and merge confirmations read whole in the program's look:
// the header's title beside its wide code badge is never cut
// ("Ghi đè toàn bộ cơ sở dữ liệu hiệ…"), nor is any other text. Run under
// Xvfb by tests/ui/layout_xvfb.sh, where text is as wide as a user sees it.
TEST_F(DbToolsViewTest, ConfirmationsReadWhole) {
    test::ProgramTheme theme;
    as(UserRole::Admin);
    const fs::path backup = data_file("backup.db", "INSERT INTO customers (name) VALUES ('Khách từ bản sao')");
    // Restore asks for one file and merge for a list, so the same backup is set as the answer to
    // both.
    chooser->open_answer = backup;
    chooser->many_answer = {backup};
    for (const char* button : {"restore-db", "merge-db"}) {
        SCOPED_TRACE(button);
        click(button);
        settle();
        QDialog* d = confirmation();
        ASSERT_NE(d, nullptr);
        // Text can be judged as cut only after the window is shown and laid out at its real size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        settle();
        // Each cut text is a failure of its own, so one run lists them all.
        for (const std::string& f : test::cut_text_faults(*d)) ADD_FAILURE() << f;
        // Pictures are saved only when the variable is set and not empty, for example as
        // confirm-restore-db.png.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            EXPECT_TRUE(d->grab().save(QStringLiteral("%1/confirm-%2.png").arg(QString::fromUtf8(out), QString::fromLatin1(button))));
        }
        // Rejecting closes the question without touching the data, and keeps the next round from
        // finding this dialog in place of its own.
        d->reject();
        settle();
    }
}

}  // namespace
}  // namespace zarem::ui::settings
