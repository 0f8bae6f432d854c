#pragma once
// The storage-mode switch and session changes of the shell live in
// storage_switch.cpp as members of ShellController; this header gives the
// services the running program hands the controller: the cloud session
// file, the one shared database connection, the automatic-sync requests,
// the Realtime state, the UI preferences and the theme.
#include <functional>
#include <memory>

#include "db/connection.h"
#include "ui/app/shell_controller.h"

namespace zarem::app {

// The synchronisation's local side as the shell uses it; an empty hook
// gives the stated default (tests leave some empty).
struct CloudSyncHooks {
    // Default: an error (the switch then asks, saying the count is unknown).
    std::function<Result<std::int64_t>(const db::SharedDatabase&)> count_unsynced_rows;
    // Default: nothing to purge.
    std::function<Status(const db::SharedDatabase&)> purge_purchasing_and_ap_rows;
    std::function<Status(const db::SharedDatabase&, const std::string&)> purge_rows_outside_sales_scope;
    // Default: no run ever completed, no status.
    std::function<ShellSyncStatus()> read_cloud_sync_status;
    std::function<std::uint64_t()> completed_sync_runs;
    // Default: nothing to announce.
    std::function<std::vector<cloud::RenumberedDocumentCode>()> take_unannounced_renumberings;
    std::function<SetAsideRows()> take_unannounced_set_aside_rows;
    std::function<std::optional<std::string>()> take_account_lock_notice;
    std::function<std::vector<cloud::UnkeptEditNotice>()> take_unkept_edit_notices;
};

// Every hook as the running program gives it to the shell: the status and
// run count of the automatic synchronisation, the unsynced count and the
// two purges over the shell's database. The one place that fills them.
CloudSyncHooks cloud_sync_status_hooks();

inline constexpr const char* kUnsyncedCountMissingMessage = "Chưa đếm được thay đổi chưa đồng bộ";

class DefaultShellServices : public ShellServices {
public:
    explicit DefaultShellServices(db::SharedDatabase database, CloudSyncHooks hooks = {});

    // Delivered on the UI thread when the Realtime worker reports a change.
    void set_realtime_callback(std::function<void()> callback) { realtime_callback_ = std::move(callback); }

    cloud::CloudSession load_session() override;
    Status save_storage_mode(StorageMode mode) override;
    Status switch_database(StorageMode mode) override;
    Result<std::int64_t> count_unsynced_rows() override;
    std::function<Result<std::int64_t>()> unsynced_row_counter() override;
    Status clear_cloud_pull_cursor() override;
    Status scrub_local_cost_and_vendor_data() override;
    Status purge_purchasing_and_ap_rows() override;
    Status purge_rows_outside_sales_scope(const std::string& user_id) override;
    void schedule_cloud_auto_sync() override;
    ShellSyncStatus read_cloud_sync_status() override;
    std::uint64_t completed_sync_runs() override;
    std::vector<cloud::RenumberedDocumentCode> take_unannounced_renumberings() override;
    SetAsideRows take_unannounced_set_aside_rows() override;
    std::optional<std::string> take_account_lock_notice() override;
    std::vector<cloud::UnkeptEditNotice> take_unkept_edit_notices() override;
    void keep_cloud_notice(const std::string& text, bool error, const std::string& user_id) override;
    void settle_cloud_failure_notices(const std::string& failure_prefix, const std::string& user_id) override;
    bool realtime_connected() override;
    void set_realtime_listener(bool listening) override;
    void ensure_realtime_worker() override;
    UiPrefs load_ui_prefs() override;
    Status save_theme_mode(bool dark) override;
    bool is_dark_theme() override;
    void apply_theme(bool dark) override;

private:
    db::SharedDatabase database_;
    CloudSyncHooks hooks_;
    std::function<void()> realtime_callback_;
    // Lets a listener outlive the services without reaching them.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zarem::app
