// The settings screen inside the real shell: its tab, the shell's guards
// around unsaved settings, and the branding after a save.
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "ui/settings/settings_test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/app/sidebar.h"
#include "ui/common/file_chooser.h"
#include "db/company_settings_store.h"
#include "ui/settings/db_tools.h"
#include "utils/open_file.h"

#include <fstream>

namespace zarem::ui::settings {
namespace {

using testing::settle;
using testing::wait_until;

// Each test gets a new fixture, and with it its own temporary directory, database and main window.
// Tests reach widgets by object name and call settle after a click, before they check what it led
// to.
class SettingsInShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        // The session is saved before the window opens, so that a session read during start-up
        // already says Offline. If an ASSERT in SetUp fails, the test body is skipped but TearDown
        // still runs.
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. With delete-on-close left on, closing it would free it
        // once and the reset in TearDown would free it again.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    void TearDown() override {
        // Lets background work end and its results arrive while the widgets they are meant for
        // still exist.
        settle();
        window.reset();
    }
    // Searches the whole window for a descendant with this object name. The result is null when
    // there is none or when it is of another type, so callers check it before use.
    template <class T = QWidget>
    T* find(const char* id) const {
        return window->findChild<T*>(QString::fromLatin1(id));
    }
    // A failed ASSERT here leaves only this helper: the failure is recorded, but the calling test
    // carries on with its next line.
    void click(const char* id) {
        auto* b = find<QAbstractButton>(id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The settings view sits in slot 8 of the shell's views. The cast gives null while the slot is
    // empty or holds another type, so a test has to open the tab before using the result.
    SettingsView* settings_view() const { return qobject_cast<SettingsView*>(shell->views().widgets[8]); }
    // An empty name means that the shell has no dialog open, which is how the tests check that a
    // question has gone.
    QString dialog_name() const { return shell->shell_dialog() ? shell->shell_dialog()->objectName() : QString(); }

    // The order of these members matters: database is opened inside dir, so dir must be built
    // first. Members are destroyed in reverse, which closes the database before its directory
    // goes.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
};

TEST_F(SettingsInShellTest, TheTabShowsTheRealScreenAndItsGuardsAsk) {
    // Built on the first visit.
    EXPECT_EQ(settings_view(), nullptr);
    click("nav-settings");
    settle();
    ASSERT_NE(settings_view(), nullptr);
    EXPECT_EQ(shell->content()->currentWidget(), settings_view());
    // Offline means Admin: the full page.
    EXPECT_EQ(settings_view()->page(), SettingsView::Page::Full);
    ASSERT_TRUE(find("save-settings")->isVisible());

    auto* phone = find<QLineEdit>("phone_input");
    ASSERT_NE(phone, nullptr);
    // A number the save takes: a phone of too few digits would be refused.
    QTest::keyClicks(phone, QStringLiteral("0903 123 456"));
    // Both questions below hang on this state, so the test stops here if the typing did not mark
    // the form as changed.
    ASSERT_TRUE(settings_view()->settings_have_unsaved_changes());

    // Picking the Online card with unsaved edits: the shell's own question.
    click("storage-mode-online");
    settle();
    EXPECT_EQ(dialog_name(), QStringLiteral("storage-mode-dirty-dialog"));
    click("storage-mode-dirty-cancel");
    settle();
    EXPECT_EQ(dialog_name(), QString());
    // Reads the saved session back instead of looking at the card, which shows that cancelling
    // left the stored mode alone.
    EXPECT_EQ(cloud::load_cloud_session().storage_mode, StorageMode::Offline);

    // Leaving the tab asks too; staying keeps the edits.
    click("nav-dashboard");
    settle();
    EXPECT_EQ(dialog_name(), QStringLiteral("settings-dirty-dialog"));
    click("settings-dirty-stay");
    settle();
    EXPECT_EQ(shell->content()->currentWidget(), settings_view());
    EXPECT_EQ(phone->text(), QStringLiteral("0903 123 456"));
}

TEST_F(SettingsInShellTest, SavedCompanyNameReachesTheSidebar) {
    click("nav-settings");
    settle();
    auto* name = find<QLineEdit>("company_name_input");
    ASSERT_NE(name, nullptr);
    // With the old name selected, insert replaces it instead of adding to it.
    name->selectAll();
    name->insert(QStringLiteral("Công ty Minh Phát"));
    // Ctrl+S on the settings section saves them.
    QTest::keyClick(shell, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(settings_view()->settings_have_unsaved_changes());
    auto* company = find<QLabel>("sidebar-company-name");
    ASSERT_NE(company, nullptr);
    // The name may appear in the label or in its tooltip; either will do. The wait ends as soon as
    // it shows up and gives up after about 3 seconds.
    EXPECT_TRUE(wait_until([&] {
        return company->text().contains(QStringLiteral("Minh Phát")) ||
               company->toolTip().contains(QStringLiteral("Minh Phát"));
    })) << company->text().toStdString();
}

// A bank account with letters would go into every VietQR code and transfer:
// the save is refused with the field's rule, and nothing is stored; typed
// with blanks between groups it is stored as digits.
TEST_F(SettingsInShellTest, ABankAccountWithLettersIsRefused) {
    EXPECT_EQ(window->size(), QSize(1280, 820));
    click("nav-settings");
    settle();
    auto* account = find<QLineEdit>("bank_account_no_input");
    ASSERT_NE(account, nullptr);
    // Loads from the database on each call, so it shows what was stored and not what the form
    // holds. If loading fails, the marker text keeps the comparison from passing as a real account
    // number.
    auto stored_account = [&] {
        auto s = load_company_settings(database);
        EXPECT_TRUE(s) << s.error().message;
        return s ? s->bank_account_no : std::string("<unreadable>");
    };
    const std::string before = stored_account();
    account->selectAll();
    account->insert(QStringLiteral("0071ABC123"));
    // The check after the save compares the full list of toasts, so one left over from earlier
    // would make it fail.
    testing::clear_toasts(window.get());
    QTest::keyClick(shell, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(testing::toast_texts(window.get()),
              std::vector<std::string>{"Số tài khoản ngân hàng chỉ được gồm chữ số (0-9)."});
    // A refused save must leave both sides as they were: the edit still pending in the form, the
    // old number still in the database.
    EXPECT_TRUE(settings_view()->settings_have_unsaved_changes());
    EXPECT_EQ(stored_account(), before);
    // Takes a picture only when the variable is set and not empty; the checks do not depend on it.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(600);  // the shell fades a view in
        window->grab().save(QString::fromUtf8(out) + QStringLiteral("/settings-bank-account-refused.png"));
    }

    account->selectAll();
    account->insert(QStringLiteral("0071 000 123456"));
    QTest::keyClick(shell, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(settings_view()->settings_have_unsaved_changes());
    // Only the blanks go: "0071 000 123456" becomes "0071000123456". The leading zeros stay, so
    // the number has to be handled as text. The field must then show the stored form too.
    EXPECT_EQ(stored_account(), "0071000123456");
    EXPECT_EQ(account->text(), QStringLiteral("0071000123456"));
}

// Answers an open request at once with the prepared file, so no real dialog waits for a user. Save
// and folder requests get no path, as if cancelled.
class OneFileChooser : public FileChooser {
public:
    std::optional<std::filesystem::path> file;
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest&) override { return {}; }
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return file; }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override { return {}; }
};

// Makes a second database with another company name and restores it over the live one. The new
// name must reach the settings form, and the other views must be told to reset.
TEST_F(SettingsInShellTest, ARestoreMakesTheOtherViewsStartAfresh) {
    std::filesystem::path backup;
    {
        auto d = test::open_test_database(dir, "backup.db", StorageMode::Offline);
        // The lock and the second database live only in this block, so both are let go before the
        // restore reads the file.
        auto db = db::lock_database(d);
        ASSERT_TRUE((*db)->exec("UPDATE company_settings SET name = 'Công ty Từ Bản Sao'").has_value());
        backup = *db::current_database_path(d.path);
    }
    auto chooser = std::make_shared<OneFileChooser>();
    chooser->file = backup;
    // The chooser is set outside the fixture, so it has to be in place before the restore button
    // is pressed.
    set_file_chooser(chooser);
    click("nav-settings");
    settle();
    click("restore-db");
    settle();  // the chosen file is read before the question
    QDialog* confirm = settings_view()->findChild<DatabaseTools*>()->confirmation();
    ASSERT_NE(confirm, nullptr);
    // Views still stood in for by placeholders show the reset in their calls.
    std::vector<std::pair<app::PlaceholderModuleView*, std::size_t>> placeholders;
    for (QWidget* w : shell->views().widgets)
        if (auto* p = qobject_cast<app::PlaceholderModuleView*>(w); p && p->view() != app::ModuleView::CloudPanel)
            placeholders.emplace_back(p, p->calls().size());
    QTest::mouseClick(confirm->findChild<QAbstractButton*>(QStringLiteral("settings-restore-ok")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(wait_until([&] {
        return find<QLineEdit>("company_name_input")->text() == QStringLiteral("Công ty Từ Bản Sao");
    }));
    for (const auto& [p, before] : placeholders)
        EXPECT_GT(p->calls().size(), before) << p->objectName().toStdString();
    // Removes the test's chooser, which would otherwise stay in place for later tests.
    set_file_chooser(nullptr);
}

// Keeps the arguments of each launch and starts nothing. The program name is dropped, so tests can
// compare only what was passed to it.
class RecordingLauncher : public ProcessLauncher {
public:
    std::vector<std::vector<std::string>> started;
    Status start_detached(const std::string&, const std::vector<std::string>& args) override {
        started.push_back(args);
        return {};
    }
};

TEST_F(SettingsInShellTest, OptimiseAndOpenFolderFromTheDatabaseBlock) {
    {
        auto db = db::lock_database(database);
        // Plants an image row that this test links to nothing. The lock ends with the block, so
        // the clean-up can get at the database.
        ASSERT_TRUE((*db)->exec("INSERT INTO media_assets (hash, mime, data) VALUES ('orphan', 'image/png', x'00')"));
    }
    const std::filesystem::path cache = dir.data_dir() / "cache" / "media";
    std::filesystem::create_directories(cache);
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the clean-up looks for it.
    std::ofstream(cache / "orphan.png") << "x";

    click("nav-settings");
    settle();
    ASSERT_NE(settings_view(), nullptr);
    click("optimize-db");
    settle();
    // Only the start of the message is compared: one image removed and one cache file cleared. The
    // image count is this test's evidence that the row went; the cache file is also checked on
    // disk.
    EXPECT_TRUE(wait_until([&] {
        for (const std::string& t : testing::toast_texts(settings_view()))
            if (t.starts_with("Đã tối ưu DB: xóa 1 ảnh thừa, dọn 1 file cache")) return true;
        return false;
    }));
    EXPECT_FALSE(std::filesystem::exists(cache / "orphan.png"));
    EXPECT_FALSE(settings_view()->settings_database_task_running());

    // The tools get the address of this local object, so it serves only launches made before the
    // test returns.
    RecordingLauncher launcher;
    settings_view()->findChild<DatabaseTools*>()->set_process_launcher(&launcher);
    click("open-db-dir");
    // No settle comes between the click and this check, so the launch must happen within the click
    // itself. The size is asserted first because the next line reads element 0.
    ASSERT_EQ(launcher.started.size(), 1u);
    EXPECT_EQ(launcher.started[0],
              std::vector<std::string>{db::current_database_path(database.path)->parent_path().string()});
}

}  // namespace
}  // namespace zarem::ui::settings
