/*
 * Checks how the shell moves between the Offline and Online databases, on a user's request, on a
 * new session from the account panel or on one read back from disk, and also the theme toggle and
 * the realtime hub. The shell tests build a ShellRig whose services, views and ui are recording
 * fakes: a test sets faults or answers, clears the records of the start-up, acts on the shell and
 * compares logs, notices and state. The DefaultServicesTest cases run the real services on a
 * temporary data folder instead. The realtime hub is one instance for the whole process, so its
 * test resets it at both ends.
 */
#include "ui/app/storage_switch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "support/test_support.h"
#include "ui/app/first_launch.h"
#include "ui/app/shell_fakes.h"

namespace zarem::app {
namespace {

using namespace test_fakes;
namespace fs = std::filesystem;

// Notices are compared whole, so these texts must match the shell's to the character, dashes and
// diacritics included.
const std::string kOnlineInfo = "Đã bật Chế độ Online — Vui lòng đăng nhập tài khoản Supabase Cloud.";
const std::string kOnlineSuccess =
    "Đã chuyển sang Chế độ Online (Supabase Cloud) — Dữ liệu độc lập với bản Offline.";
const std::string kOfflineSuccess =
    "Đã chuyển sang Chế độ Offline (Cục bộ rovuda.db) — Đã tắt hoàn toàn đồng bộ Cloud.";

// Going Online attaches the file first and stores the mode second. A file that does not open
// therefore leaves nothing to undo, while a mode that cannot be saved needs a switch back. Each
// row names the modes for which a step fails and the exact calls expected in order.
TEST(StorageSwitch, ToOnlineAndItsFailurePoints) {
    struct Case {
        const char* name;
        std::set<StorageMode> switch_fails;
        std::set<StorageMode> save_fails;
        std::vector<std::string> calls;
        std::vector<Notice> notices;
        bool switched;
    };
    const std::vector<Case> cases = {
        {"works", {}, {},
         {"switch_database(online)", "save_storage_mode(online)", "clear_cloud_pull_cursor"},
         {{ShellNotice::Info, kOnlineInfo}}, true},
        {"file does not open", {StorageMode::Online}, {},
         {"switch_database(online)"},
         {{ShellNotice::Error, "Không thể chuyển tệp cơ sở dữ liệu: không mở được tệp"}}, false},
        // The Online file must not stay attached while the session says Offline.
        {"mode not saved", {}, {StorageMode::Online},
         {"switch_database(online)", "save_storage_mode(online)", "switch_database(offline)"},
         {{ShellNotice::Error, "Không thể lưu chế độ cơ sở dữ liệu: đĩa đầy"}}, false},
    };
    for (const Case& c : cases) {
        ShellRig rig(offline_session());
        rig.services.switch_fails = c.switch_fails;
        rig.services.save_fails = c.save_fails;
        // Drops the recorded calls but leaves the faults set above in place; the failing rows
        // depend on that.
        rig.clear();
        rig.shell.request_storage_mode(StorageMode::Online, true);
        std::vector<std::string> calls;
        // Keeps only the calls that change the file, the mode or the cursor, so other service
        // calls do not disturb the table while the order of these is still checked.
        for (const auto& call : rig.services.log)
            if (call.starts_with("switch_") || call.starts_with("save_") || call.starts_with("clear_"))
                calls.push_back(call);
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(rig.ui.notices, c.notices) << c.name;
        EXPECT_EQ(rig.shell.session().storage_mode,
                  c.switched ? StorageMode::Online : StorageMode::Offline) << c.name;
        if (c.switched) {
            EXPECT_EQ(rig.shell.state().active_tab, kCloudPanelTab) << c.name;
            // Nobody is signed in yet, so the listener is switched off explicitly and no sync is
            // requested. The inventory gets a marker as its user, not the empty user that Offline
            // work passes.
            EXPECT_EQ(rig.services.listener, false) << c.name;
            EXPECT_EQ(rig.services.syncs_requested, 0) << c.name;
            EXPECT_TRUE(rig.views.has("inventory.set_inventory_scope_user(__online_signed_out__)")) << c.name;
            EXPECT_EQ(rig.ui.index_reloads, 1) << c.name;
        } else {
            EXPECT_EQ(rig.shell.state().active_tab, 0) << c.name;
            EXPECT_TRUE(rig.views.log.empty()) << c.name;  // nothing was pushed
        }
    }
}

// The way back runs in the other order: the mode is stored first and the file switched second. A
// failed save stops before the file is touched, and a failed switch is undone by storing Online
// again.
TEST(StorageSwitch, ToOfflineAndItsFailurePoints) {
    struct Case {
        const char* name;
        std::set<StorageMode> switch_fails;
        std::set<StorageMode> save_fails;
        std::vector<std::string> calls;
        std::vector<Notice> notices;
        bool switched;
    };
    const std::vector<Case> cases = {
        {"works", {}, {}, {"save_storage_mode(offline)", "switch_database(offline)"},
         {{ShellNotice::Success, kOfflineSuccess}}, true},
        {"mode not saved", {}, {StorageMode::Offline}, {"save_storage_mode(offline)"},
         {{ShellNotice::Error, "Không thể lưu chế độ cơ sở dữ liệu: đĩa đầy"}}, false},
        // The Online file is still attached: the stored mode follows it back.
        {"file does not open", {StorageMode::Offline}, {},
         {"save_storage_mode(offline)", "switch_database(offline)", "save_storage_mode(online)"},
         {{ShellNotice::Error, "Không thể chuyển tệp cơ sở dữ liệu: không mở được tệp"}}, false},
    };
    for (const Case& c : cases) {
        ShellRig rig(online_as(UserRole::Manager));
        rig.services.switch_fails = c.switch_fails;
        rig.services.save_fails = c.save_fails;
        // Tab 15 is open to a Manager and closed to Sales, so finding it still active after the
        // switch shows that the new role may use it.
        rig.shell.open_shell_tab(15);
        rig.clear();
        rig.shell.request_storage_mode(StorageMode::Offline, true);
        std::vector<std::string> calls;
        for (const auto& call : rig.services.log)
            if (call.starts_with("switch_") || call.starts_with("save_")) calls.push_back(call);
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(rig.ui.notices, c.notices) << c.name;
        EXPECT_EQ(rig.shell.session().storage_mode, c.switched ? StorageMode::Offline : StorageMode::Online)
            << c.name;
        // The stored session must agree with the one in memory, or the next start would open the
        // other file. In the third row it went to Offline and has to be Online again.
        EXPECT_EQ(rig.services.session_on_disk.storage_mode,
                  c.switched ? StorageMode::Offline : StorageMode::Online) << c.name;
        if (c.switched) {
            EXPECT_EQ(rig.services.listener, false) << c.name;
            // A default status: nothing of the last Online sync stays on show.
            EXPECT_EQ(rig.shell.state().sync_status, ShellSyncStatus{}) << c.name;
            EXPECT_EQ(rig.shell.state().active_tab, 15) << c.name;  // Offline works as Admin
            // Each view takes the new role and is reset, in the fixed order.
            EXPECT_EQ(rig.views.with_prefix("dashboard.").front(), "dashboard.set_dashboard_user_role(admin)");
            EXPECT_TRUE(rig.views.has("cloud.apply_session_to_cloud_panel(u-1)")) << c.name;
            EXPECT_EQ(rig.views.log.back(), "settings.reload_settings_data") << c.name;
        } else {
            EXPECT_TRUE(rig.views.log.empty()) << c.name;
        }
    }
}

TEST(StorageSwitch, OfflineWorkTakesTheSenderProfileAsItIsNow) {
    ShellRig rig(online_as(UserRole::Sales));
    // The rig was built before this edit, so the name reaches the quotes view only if the switch
    // reads the preferences again. The other three arguments stay empty, as Offline work has no
    // account.
    rig.services.prefs.default_sender_name = "Phạm Hoa";  // edited after start-up
    rig.clear();
    rig.shell.request_storage_mode(StorageMode::Offline, true);
    EXPECT_TRUE(rig.views.has("quotes.set_quotes_view_current_user(,Phạm Hoa,,)"));
    EXPECT_TRUE(rig.views.has("inventory.set_inventory_scope_user()"));
    EXPECT_EQ(rig.shell.role(), UserRole::Admin);
}

// A request that needs a confirmation only opens a dialog and remembers its target; the matching
// answer call then drops the request or carries it out. Until that answer the stored mode and the
// attached file stay as they are. Each block builds its own rig, so no pending question leaks into
// the next.
TEST(StorageSwitch, ConfirmationsBeforeLeavingOnline) {
    // Unsynced rows ask first.
    {
        ShellRig rig(online_as(UserRole::Sales));
        rig.services.unsynced = 3;
        rig.clear();
        rig.shell.request_storage_mode(StorageMode::Offline, true);
        EXPECT_EQ(rig.ui.opened, std::vector<ShellDialog>{ShellDialog::UnsyncedRows});
        EXPECT_EQ(rig.shell.state().dialog_unsynced_count, std::optional<std::int64_t>(3));
        EXPECT_FALSE(rig.services.has("save_storage_mode(offline)"));
        rig.shell.unsynced_stay();
        EXPECT_FALSE(rig.services.has("save_storage_mode(offline)"));
        EXPECT_EQ(rig.shell.session().storage_mode, StorageMode::Online);

        // Staying dropped the first request, so the switch has to be asked for again before it can
        // be confirmed.
        rig.shell.request_storage_mode(StorageMode::Offline, true);
        rig.shell.unsynced_switch_anyway();
        EXPECT_EQ(rig.shell.session().storage_mode, StorageMode::Offline);
    }
    // No unsynced rows: no dialog.
    {
        ShellRig rig(online_as(UserRole::Sales));
        rig.services.unsynced = 0;
        rig.clear();
        rig.shell.request_storage_mode(StorageMode::Offline, true);
        EXPECT_TRUE(rig.ui.opened.empty());
        EXPECT_EQ(rig.shell.session().storage_mode, StorageMode::Offline);
    }
    // A count that fails asks too, without a number; the user may still go.
    {
        ShellRig rig(online_as(UserRole::Sales));
        // A count of zero switches without asking, so an error must not be read as zero: the
        // dialog opens with an empty count instead.
        rig.services.unsynced = fail("không đếm được");
        rig.clear();
        rig.shell.request_storage_mode(StorageMode::Offline, true);
        EXPECT_EQ(rig.ui.opened, std::vector<ShellDialog>{ShellDialog::UnsyncedRows});
        EXPECT_EQ(rig.shell.state().dialog_unsynced_count, std::nullopt);
        EXPECT_EQ(rig.shell.session().storage_mode, StorageMode::Online);
        rig.shell.unsynced_switch_anyway();
        EXPECT_EQ(rig.shell.session().storage_mode, StorageMode::Offline);
    }
    // Unsaved settings: the settings' own confirmation first; a running task refuses.
    {
        ShellRig rig(offline_session());
        rig.views.settings_task_running = true;
        rig.clear();
        rig.shell.request_storage_mode(StorageMode::Online, true);
        EXPECT_EQ(rig.ui.texts(ShellNotice::Warning),
                  std::vector<std::string>{"Cài đặt đang xử lý tác vụ cơ sở dữ liệu — vui lòng đợi hoàn tất trước "
                                           "khi chuyển chế độ."});
        // A refusal comes before any service is called, so not even the unsynced count was asked
        // for.
        EXPECT_TRUE(rig.services.log.empty());

        // The task flag is lifted so that this request gets past the refusal and reaches the
        // question about unsaved settings.
        rig.views.settings_task_running = false;
        rig.views.settings_dirty = true;
        rig.clear();
        rig.shell.request_storage_mode(StorageMode::Online, true);
        EXPECT_EQ(rig.ui.opened, std::vector<ShellDialog>{ShellDialog::StorageModeDirty});
        // The target waits in the shell's state while the dialog is open, and the dialog's label
        // is made from it.
        EXPECT_EQ(storage_mode_target_label(rig.shell.state().dialog_target_mode), "Chế độ Online (Supabase Cloud)");
        rig.shell.storage_dirty_cancel();
        EXPECT_TRUE(rig.services.log.empty());
        rig.shell.request_storage_mode(StorageMode::Online, true);
        rig.shell.storage_dirty_confirm();
        EXPECT_EQ(rig.shell.session().storage_mode, StorageMode::Online);
    }
    // The current mode: nothing switches, an unchosen mode is stored.
    {
        // A default session has no chosen mode. Asking for Offline here only stores the choice:
        // the exact log rules out a file switch, and the views hear nothing.
        cloud::CloudSession unchosen;
        ShellRig rig(unchosen);
        rig.clear();
        rig.shell.request_storage_mode(StorageMode::Offline, false);
        EXPECT_EQ(rig.services.log, std::vector<std::string>{"save_storage_mode(offline)"});
        EXPECT_EQ(rig.shell.session().storage_mode, StorageMode::Offline);
        EXPECT_TRUE(rig.views.log.empty());
    }
    {
        // Here the mode is already stored, so unlike the block above not even a save is made, and
        // the open tab stays.
        ShellRig rig(online_signed_out());
        rig.shell.open_shell_tab(kCloudPanelTab);
        rig.clear();
        rig.shell.request_storage_mode(StorageMode::Online, true);
        EXPECT_TRUE(rig.services.log.empty());
        EXPECT_EQ(rig.shell.state().active_tab, kCloudPanelTab);
    }
}

// What apply_new_session does depends on how the new session differs from the current one. Another
// account or role resets the views, a new token alone only refreshes them, and another storage
// mode must first get its file open.
TEST(StorageSwitch, NewSessionsFromTheAccountPanel) {
    // A sign-in: views reset under the new role, listener on, first sync.
    {
        ShellRig rig(online_signed_out());
        rig.clear();
        rig.shell.apply_new_session(online_as(UserRole::Sales, "u-7"));
        // With the cursor cleared, the sync requested below does not resume from a position stored
        // before this sign-in.
        EXPECT_TRUE(rig.services.has("clear_cloud_pull_cursor"));
        EXPECT_TRUE(rig.views.has("quotes.reset_quotes_view"));
        EXPECT_TRUE(rig.views.has("inventory.set_inventory_scope_user(u-7)"));
        EXPECT_EQ(rig.services.listener, true);
        EXPECT_EQ(rig.services.syncs_requested, 1);
        EXPECT_EQ(rig.shell.state().active_tab, kCloudPanelTab);  // the panel stays open
        EXPECT_FALSE(rig.services.has("switch_database(online)"));  // same mode, same file
    }
    // Only the tokens changed: no resets, the listener is set again.
    {
        ShellRig rig(online_as(UserRole::Sales));
        rig.clear();
        cloud::CloudSession refreshed = online_as(UserRole::Sales);
        // User, role and mode stay equal, so this is the smallest change a session can have. The
        // exact log below also rules out a cursor clear and a file switch.
        refreshed.access_token = "new-token";
        rig.shell.apply_new_session(refreshed);
        EXPECT_FALSE(rig.views.has("quotes.reset_quotes_view"));
        EXPECT_TRUE(rig.views.has("quotes.set_quotes_view_role(sales)"));
        EXPECT_TRUE(rig.views.has("settings.reload_settings_data"));
        EXPECT_EQ(rig.services.log, std::vector<std::string>{"set_realtime_listener(true)"});
    }
    // A changed session reloads unsaved settings all the same, and says so.
    {
        ShellRig rig(online_as(UserRole::Sales));
        rig.views.settings_dirty = true;
        rig.clear();
        // The change of role is what makes this a new session; with an equal one, as in the next
        // block, the unsaved form wins.
        rig.shell.apply_new_session(online_as(UserRole::Manager));
        EXPECT_TRUE(rig.views.has("settings.reload_settings_data"));
        EXPECT_EQ(rig.ui.texts(ShellNotice::Warning),
                  std::vector<std::string>{"Đã tải lại Cài đặt theo phiên mới — các thay đổi chưa lưu của phiên "
                                           "trước đã được bỏ qua."});
    }
    // Unchanged with unsaved settings: the form is kept.
    {
        ShellRig rig(online_as(UserRole::Sales));
        rig.views.settings_dirty = true;
        rig.clear();
        rig.shell.apply_new_session(online_as(UserRole::Sales));
        EXPECT_FALSE(rig.views.has("settings.reload_settings_data"));
        EXPECT_TRUE(rig.ui.notices.empty());
    }
    // The mode changed but the other file does not open: the shell keeps its
    // session, the stored mode goes back, no sync starts.
    {
        ShellRig rig(offline_session());
        // Only opening the Online file fails, so storing the Offline mode again still works.
        rig.services.switch_fails = {StorageMode::Online};
        rig.clear();
        rig.shell.apply_new_session(online_as(UserRole::Sales));
        EXPECT_EQ(rig.ui.notices, (std::vector<Notice>{
                                      {ShellNotice::Error, "Không thể chuyển tệp cơ sở dữ liệu: không mở được tệp"}}));
        EXPECT_EQ(rig.shell.session().storage_mode, StorageMode::Offline);
        EXPECT_EQ(rig.shell.role(), UserRole::Admin);
        EXPECT_TRUE(rig.services.has("save_storage_mode(offline)"));
        EXPECT_EQ(rig.services.syncs_requested, 0);
        // Accepts a listener that was never set as well as one switched off; the other checks on
        // it demand an explicit false.
        EXPECT_FALSE(rig.services.listener.value_or(false));
        EXPECT_TRUE(rig.views.log.empty());
    }
}

// reconcile_session_from_disk loads the stored session and compares it with the shell's own. It
// returns true when it took over a difference and false when there was nothing to do. The tests
// put the stored session into session_on_disk beforehand.
TEST(StorageSwitch, SessionReadBackFromDisk) {
    // Unchanged: nothing happens.
    {
        ShellRig rig(online_as(UserRole::Manager));
        rig.clear();
        EXPECT_FALSE(rig.shell.reconcile_session_from_disk());
        EXPECT_TRUE(rig.views.log.empty());
    }
    // A demotion to Sales purges before the views reload.
    {
        ShellRig rig(online_as(UserRole::Manager));
        rig.shell.open_shell_tab(15);
        rig.services.session_on_disk = online_as(UserRole::Sales);
        rig.clear();
        EXPECT_TRUE(rig.shell.reconcile_session_from_disk());
        // The log is compared whole, so a missing, extra or reordered purge fails. The last purge
        // takes the user id of the session.
        EXPECT_EQ(rig.services.log, (std::vector<std::string>{"load_session", "scrub_local_cost_and_vendor_data",
                                                              "purge_purchasing_and_ap_rows",
                                                              "purge_rows_outside_sales_scope(u-1)"}));
        EXPECT_TRUE(rig.views.has("finance.reset_finance_view"));
        EXPECT_EQ(rig.shell.state().active_tab, 0);  // finance is closed to Sales
        EXPECT_EQ(rig.ui.texts(ShellNotice::Info),
                  std::vector<std::string>{"Vai trò tài khoản vừa được cập nhật thành Kinh doanh."});
    }
    // Another account of the same role on the session file: the views take
    // its user (the first run kept the previous one: "Của tôi (0)" and a
    // read-only customer of its own until a restart).
    {
        ShellRig rig(online_as(UserRole::Sales, "u-b"));
        rig.services.session_on_disk = online_as(UserRole::Sales, "u-a");
        rig.clear();
        EXPECT_TRUE(rig.shell.reconcile_session_from_disk());
        // Both sessions are Sales, so a comparison of roles alone would miss the change of
        // account.
        EXPECT_EQ(rig.shell.session().user_id, "u-a");
        EXPECT_TRUE(rig.views.has("customers.set_customers_session_user(u-a,Nguyễn An,an@congty.vn)"))
            << testing::PrintToString(rig.views.log);
        // A token refresh of the same account is no new session.
        rig.clear();
        // Outer spaces in the stored id do not count: " u-a " is still u-a, and the call reports
        // no change.
        rig.services.session_on_disk = online_as(UserRole::Sales, " u-a ");
        EXPECT_FALSE(rig.shell.reconcile_session_from_disk());
    }
    // A revoked sign-in: the panel, no listener, the error.
    {
        ShellRig rig(online_as(UserRole::Sales));
        rig.services.session_on_disk = online_signed_out();
        rig.clear();
        EXPECT_TRUE(rig.shell.reconcile_session_from_disk());
        EXPECT_EQ(rig.shell.state().active_tab, kCloudPanelTab);
        EXPECT_EQ(rig.services.listener, false);
        EXPECT_EQ(rig.ui.texts(ShellNotice::Error),
                  std::vector<std::string>{
                      "Phiên đăng nhập Cloud đã bị thu hồi hoặc hết hiệu lực — vui lòng đăng nhập lại."});
        // No lock notice was waiting, so the user got the general text and nothing was kept for
        // the panel.
        EXPECT_TRUE(rig.services.kept.empty());
        EXPECT_EQ(rig.ui.business_dialog_closes, 1);
    }
    // A lock found by a run: its own words (what the wipe discarded), and
    // every dialog closes with the wiped data.
    {
        ShellRig rig(online_as(UserRole::Sales));
        rig.services.session_on_disk = online_signed_out();
        const std::string locked = "Tài khoản nv@x.vn đã bị khóa bởi Quản lý. Đã tự động đăng xuất và làm sạch bộ "
                                   "đệm trực tuyến. 3 thay đổi cục bộ chưa đẩy lên Cloud đã bị hủy.";
        // A waiting notice replaces the general text of the block above. It is used up by the
        // call, as the last check of this block shows, so a later run cannot show it again.
        rig.services.lock_notice = locked;
        rig.clear();
        EXPECT_TRUE(rig.shell.reconcile_session_from_disk());
        EXPECT_EQ(rig.ui.texts(ShellNotice::Error), std::vector<std::string>{locked});
        // Kept for the cloud panel's list as well: the count of discarded
        // changes is read later, when the window comes to the front.
        EXPECT_EQ(rig.services.kept, (std::vector<std::pair<std::string, bool>>{{locked, true}}));
        EXPECT_EQ(rig.ui.business_dialog_closes, 1);
        EXPECT_FALSE(rig.services.lock_notice);
    }
    // A role change keeps the dialogs.
    {
        ShellRig rig(online_as(UserRole::Manager));
        rig.services.session_on_disk = online_as(UserRole::Purchasing);
        rig.clear();
        EXPECT_TRUE(rig.shell.reconcile_session_from_disk());
        EXPECT_EQ(rig.ui.business_dialog_closes, 0);
    }
    // A mode written behind the shell's back does not move it off its file.
    {
        ShellRig rig(online_as(UserRole::Sales));
        // The stored session differs in role and in mode. The role is taken over and the mode is
        // not, because the shell still has the Online file attached and its session must describe
        // that file.
        cloud::CloudSession other = online_as(UserRole::Manager);
        other.storage_mode = StorageMode::Offline;
        rig.services.session_on_disk = other;
        EXPECT_TRUE(rig.shell.reconcile_session_from_disk());
        EXPECT_EQ(rig.shell.session().storage_mode, StorageMode::Online);
        EXPECT_EQ(rig.shell.role(), UserRole::Manager);
    }
}

// Here the sign-out arrives through apply_new_session instead of from disk. It closes the dialogs
// in the same way, but the notice is discarded unshown, or the next look at the disk would repeat
// what the user has already read.
TEST(StorageSwitch, ASignOutHandedOverByThePanelClosesTheDialogsAndDropsTheLockNotice) {
    ShellRig rig(online_as(UserRole::Sales));
    rig.services.lock_notice = "Tài khoản đã bị khóa";  // the panel has shown it
    rig.clear();
    rig.shell.apply_new_session(online_signed_out());
    EXPECT_EQ(rig.ui.business_dialog_closes, 1);
    EXPECT_FALSE(rig.services.lock_notice);
    // Signing in closes nothing.
    rig.clear();
    rig.shell.apply_new_session(online_as(UserRole::Sales));
    EXPECT_EQ(rig.ui.business_dialog_closes, 0);
}

// Each toggle flips the theme first and reports second: a failed save turns the Info notice into a
// Warning with the reason but does not take the theme back.
TEST(StorageSwitch, ThemeToggle) {
    ShellRig rig(offline_session());
    rig.clear();
    rig.shell.toggle_theme();
    EXPECT_TRUE(rig.services.dark);
    EXPECT_EQ(rig.ui.notices, (std::vector<Notice>{{ShellNotice::Info, "Đã chuyển sang giao diện Tối"}}));
    rig.services.theme_save_fails = true;
    rig.clear();
    rig.shell.toggle_theme();
    EXPECT_FALSE(rig.services.dark);  // switched all the same
    EXPECT_EQ(rig.ui.notices,
              (std::vector<Notice>{{ShellNotice::Warning,
                                    "Đã chuyển sang giao diện Sáng (chưa lưu được tùy chọn: Không tìm thấy thư mục dữ "
                                    "liệu ứng dụng)"}}));
}

// The count runs outside the controller: a request hands out an id, and the answer comes back
// through apply_unsynced_count with that id. An answer counts only while its id is the one awaited
// and the shell is still in the mode it was asked in, and it counts once.
TEST(StorageSwitch, TheUnsyncedCountIsAwaitedOnceAndDroppedWhenStale) {
    ShellRig rig(online_as(UserRole::Manager));
    // Without an answer function the request stays open. In the tests above the count is answered
    // within the request, which is why their dialogs are there at once.
    rig.ui.answer_unsynced_count = nullptr;  // the count is still running
    rig.services.unsynced = 2;
    rig.clear();
    rig.shell.request_storage_mode(StorageMode::Offline, true);
    rig.shell.request_storage_mode(StorageMode::Offline, true);
    ASSERT_EQ(rig.ui.unsynced_count_requests.size(), 1u) << "a second request waits for the first count";
    EXPECT_FALSE(rig.services.has("count_unsynced_rows")) << "the controller does not count on its own thread";
    EXPECT_TRUE(rig.ui.opened.empty());
    const std::uint64_t first = rig.ui.unsynced_count_requests[0];
    // An id that was never handed out, so the answer must be ignored and the real request must
    // stay open for the next call.
    rig.shell.apply_unsynced_count(first + 7, Result<std::int64_t>(2));
    EXPECT_TRUE(rig.ui.opened.empty()) << "an answer to no request";
    rig.shell.apply_unsynced_count(first, Result<std::int64_t>(2));
    EXPECT_EQ(rig.ui.opened, std::vector<ShellDialog>{ShellDialog::UnsyncedRows});
    // The first answer used up the id, so repeating it must not open the dialog again.
    rig.shell.apply_unsynced_count(first, Result<std::int64_t>(2));
    EXPECT_EQ(rig.ui.opened.size(), 1u) << "one answer opens one dialog";
    // Answers the open question, so the second part starts with no dialog and no request pending.
    rig.shell.unsynced_stay();

    // The mode changes while a count runs (a session event takes the shell
    // Offline): the late count decides nothing.
    rig.clear();
    rig.shell.request_storage_mode(StorageMode::Offline, true);
    ASSERT_EQ(rig.ui.unsynced_count_requests.size(), 1u);
    const std::uint64_t late = rig.ui.unsynced_count_requests[0];
    // A copy of the current session with only the mode changed, so the change of mode alone has to
    // make the count stale.
    cloud::CloudSession offline = rig.shell.session();
    offline.storage_mode = StorageMode::Offline;
    rig.shell.apply_new_session(offline);
    ASSERT_EQ(rig.shell.session().storage_mode, StorageMode::Offline);
    // Clears what the change of session recorded, so anything found below comes from the late
    // answer.
    rig.ui.opened.clear();
    rig.services.log.clear();
    // Five unsynced rows would open the dialog if the request still counted; now they lead neither
    // to a question nor to a save.
    rig.shell.apply_unsynced_count(late, Result<std::int64_t>(5));
    EXPECT_TRUE(rig.ui.opened.empty());
    EXPECT_FALSE(rig.services.has("save_storage_mode(offline)"));
}

// The services of the running program on a real data folder.
class DefaultServicesTest : public ::testing::Test {
protected:
    // Declared before the database, so the folder outlives the open file: members are destroyed in
    // reverse order.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
};

TEST_F(DefaultServicesTest, StorageModeDatabaseAndCursor) {
    // The services work on the same shared database as the fixture, so a switch made through them
    // shows up in the test's own handle.
    DefaultShellServices services(database);
    // First launch, then Offline chosen: the file remembers it and the chooser is gone.
    EXPECT_TRUE(should_show_first_launch(services.load_session()));
    ASSERT_TRUE(services.save_storage_mode(StorageMode::Offline));
    EXPECT_FALSE(should_show_first_launch(services.load_session()));
    EXPECT_EQ(services.load_session().storage_mode, StorageMode::Offline);

    ASSERT_TRUE(services.switch_database(StorageMode::Online));
    EXPECT_EQ(db::current_database_path(database.path)->filename(), "cloud_online.db");
    ASSERT_TRUE(db::set_app_meta_value(database, "cloud_last_pull_cursor", "2025-01-01T00:00:00Z"));
    ASSERT_TRUE(db::set_app_meta_value(database, "cloud_pull_cursor_scope", "u-1"));
    ASSERT_TRUE(db::set_app_meta_value(database, "other_key", "kept"));
    ASSERT_TRUE(services.clear_cloud_pull_cursor());
    // The dereferenced result is empty, which means the read worked and the key is absent. The
    // cursor and its scope go together, while other_key shows that the rest of the metadata stays.
    EXPECT_EQ(*db::get_app_meta_value(database, "cloud_last_pull_cursor"), std::nullopt);
    EXPECT_EQ(*db::get_app_meta_value(database, "cloud_pull_cursor_scope"), std::nullopt);
    EXPECT_EQ(*db::get_app_meta_value(database, "other_key"), std::optional<std::string>("kept"));
    // Switches back through the same services, to show that the move to the Online file can be
    // reversed.
    ASSERT_TRUE(services.switch_database(StorageMode::Offline));
    EXPECT_TRUE(db::is_offline_database_attached(database.path));

    // Until the synchronisation is built the count is unknown (the switch goes on).
    EXPECT_FALSE(services.count_unsynced_rows());
}

// The theme shares a file with the sender profile, so saving it has to carry over what is already
// there. A save that wrote only the theme would lose the name set here.
TEST_F(DefaultServicesTest, ThemeKeepsTheSenderProfile) {
    DefaultShellServices services(database);
    const fs::path prefs = dir.data_dir() / "ui_prefs.json";
    UiPrefs p;
    p.default_sender_name = "Lê Chi";
    ASSERT_TRUE(save_ui_prefs(prefs, p));
    ASSERT_TRUE(services.save_theme_mode(true));
    const UiPrefs back = load_ui_prefs(prefs);
    EXPECT_EQ(back.theme_mode, "dark");
    EXPECT_EQ(back.default_sender_name, "Lê Chi");

    // A folder that cannot be written to fails with the reason.
    fs::permissions(dir.data_dir(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root is not bound by directory permissions and may write here anyway, so the failure is
    // expected of other users only.
    const bool root_user = ::geteuid() == 0;
    auto st = services.save_theme_mode(false);
    // Write access comes back before the result is checked, so the temporary folder can be removed
    // whatever the outcome.
    fs::permissions(dir.data_dir(), fs::perms::owner_all);
    if (!root_user) {
        EXPECT_FALSE(st);
    }
}

// A start that succeeds is remembered and one that fails is not, so callers may ask for the worker
// as often as they like. The second half checks that a change signal reaches the listener and
// moves the generation on.
TEST(RealtimeHub, WorkerStartsOncePerProcess) {
    RealtimeHub& hub = RealtimeHub::instance();
    // The hub lives as long as the process, so whatever an earlier test left in it has to go
    // first.
    hub.reset_for_tests();
    EXPECT_FALSE(hub.ensure_worker_started());  // no network client installed
    EXPECT_FALSE(hub.running());
    int starts = 0;
    bool succeed = false;
    // Takes the place of the real thread start. It reads succeed by reference, so the test can
    // change the outcome between calls without installing a new starter.
    hub.set_thread_starter([&] {
        ++starts;
        return succeed;
    });
    EXPECT_FALSE(hub.ensure_worker_started());
    EXPECT_FALSE(hub.running());  // a failed start can be tried again
    succeed = true;
    EXPECT_TRUE(hub.ensure_worker_started());
    EXPECT_TRUE(hub.ensure_worker_started());
    // One failed start and one that worked; the last call found the worker running and started
    // nothing.
    EXPECT_EQ(starts, 2);
    const auto generation = hub.generation();
    int signals = 0;
    hub.set_listener([&] { ++signals; });
    hub.deliver_change_signal();
    // An empty function removes the listener, and delivering a signal without one must still work.
    hub.set_listener({});
    hub.deliver_change_signal();
    EXPECT_EQ(signals, 1);
    // Both signals raise the generation though only one met a listener, so code that compares
    // generations notices a change that nobody listened for.
    EXPECT_EQ(hub.generation(), generation + 2);
    // The starter refers to locals of this test and the hub outlives them, so the hub is reset
    // before they go out of scope.
    hub.reset_for_tests();
}

}  // namespace
}  // namespace zarem::app
