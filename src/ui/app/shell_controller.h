#pragma once
// The application shell without its widgets: which module and tab is open,
// the access gate of the signed-in role, deep links (routes), the guard of
// unsaved settings, the sidebar's layout flags, the storage-mode switch and
// session changes, and the periodic status refresh. It talks to the views
// through their ports (shell_actions.h), to the window through `ShellUi`
// and to the cloud, the database file and the preferences through
// `ShellServices`; tests give recording fakes of all three.
//
// Everything here runs on the UI thread.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/session.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "models/result.h"
#include "models/storage_mode.h"
#include "ui/app/shell_actions.h"
#include "utils/ui_prefs.h"

namespace zarem::app {

inline constexpr ShellTab kDashboardTab = 0;
inline constexpr ShellTab kQuoteListShellTab = 1;
inline constexpr ShellTab kBuilderShellTab = 2;
inline constexpr std::uint8_t kSettingsSection = 8;
inline constexpr std::uint8_t kCloudPanelSection = 7;
// The sales-order status filter of the orders that await their deposit.
inline constexpr std::string_view kAwaitingDepositStatus = "awaiting_deposit";
inline constexpr const char* kSignedOutScopeKey = "__online_signed_out__";

// ---------------------------------------------------------------------------
// Routes: the deep links that views, the dashboard and the quick jump send.

struct ShellRoute {
    enum class Kind : std::uint8_t {
        Dashboard = 0,
        OpenQuote = 1,            // id: quotation
        NewQuoteForCustomer = 2,  // id: customer (optional)
        QuoteList = 3,            // search, preset (a status code, 255 none)
        ExpiringQuotes = 4,
        SalesOrders = 5,          // search, status filter, id: order whose detail opens
        NewDirectSalesOrder = 6,  // id: customer (optional)
        PriceRequest = 7,         // search
        SourcingInbox = 8,        // search
        Backorders = 9,           // search
        PurchaseOrder = 10,       // search, id
        Supplier = 11,            // search, id
        Stock = 12,               // search, flag
        StockLedger = 13,         // search
        DeliveryNote = 14,        // search, secondary_id: sales order, id: delivery note
        RmaTicket = 15,           // search, id
        CashBook = 16,            // search
        Receivables = 17,         // search, id: customer, flag
        Payables = 18,            // search, id: supplier, flag
        EInvoices = 19,           // search, flag
        Catalog = 20,             // search
        Customers = 21,           // search, flag: receivables filter, id: customer
        CloudPanel = 22,
        CompanyProfile = 23,
    };
    Kind kind = Kind::Dashboard;
    std::string search;
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> secondary_id;
    std::optional<std::string> status_filter;
    std::uint8_t preset = 255;
    bool flag = false;

    static ShellRoute of(Kind kind, std::string search = {}, std::optional<std::int64_t> id = {}) {
        ShellRoute r;
        r.kind = kind;
        r.search = std::move(search);
        r.id = id;
        return r;
    }
    bool operator==(const ShellRoute&) const = default;
};
inline constexpr std::size_t kShellRouteKindCount = 24;

// The tab a route opens (route 7 depends on the role: see `open_shell_route`).
ShellTab shell_route_tab(ShellRoute::Kind kind);

// What the unsaved-settings guard holds while its dialog is open.
struct PendingShellNavigation {
    enum class Kind : std::uint8_t { OpenTab, NewQuote, Route };
    Kind kind = Kind::OpenTab;
    ShellTab tab = 0;
    ShellRoute route;
    bool operator==(const PendingShellNavigation&) const = default;
};

// The shell's own dialogs (at most one at a time).
enum class ShellDialog : std::uint8_t {
    None = 0,
    UnsavedSettings,   // leaving the settings with unsaved changes
    StorageModeDirty,  // switching the storage mode with unsaved settings
    UnsyncedRows,      // leaving Online with rows not yet on the cloud
};

enum class ShellNotice : std::uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

// ---------------------------------------------------------------------------
// Events of the views

struct DashboardEvent {
    enum class Kind : std::uint8_t {
        OpenQuote,        // id
        NewQuote,
        QuoteList,
        SalesOrders,      // flag: only the orders awaiting their deposit
        PendingQuotes,    // the quotation list with preset 1
        ExpiringQuotes,
        ProcurementTab,   // index 0..3; for 2 an id above 0 opens that order, searched by `search`
        Catalog,
        WarehouseLink,    // index 0..3, flag for the stock list
        FinanceTab,       // index 0..3; flag: overdue only (1, 2), uninvoiced only (3)
        Customers,        // flag: receivables filter on
    };
    Kind kind = Kind::NewQuote;
    std::int64_t id = 0;
    std::uint8_t index = 0;
    bool flag = false;
    std::string search;
    bool operator==(const DashboardEvent&) const = default;
};

struct CloudPanelEvent {
    enum class Kind : std::uint8_t {
        OpenPanel,
        DataReloaded,
        CountsChanged,
        SwitchStorageMode,  // the panel's mode buttons (with confirmation)
        SyncFinished,
        ModeRequest,        // a mode asked for by a session event
        NewSession,         // sign-in, sign-out, profile change
    };
    Kind kind = Kind::OpenPanel;
    StorageMode mode = StorageMode::Offline;
    cloud::CloudSession session;
};

enum class SettingsEvent : std::uint8_t {
    SwitchToOffline = 0,  // the user picked a storage-mode card
    SwitchToOnline = 1,
    BrandingChanged = 2,  // company name or logo saved
    ResetAll = 3,         // a database was restored or merged: every view resets
    OpenCloudPanel = 5,
};

// ---------------------------------------------------------------------------
// Synchronisation status as the shell keeps it

// What the cloud panel's list keeps of a failed synchronisation run.
std::string failed_sync_notice_text(const std::string& error);

struct ShellSyncStatus {
    bool has_summary = false;
    cloud::CloudSyncSummary summary;
    std::string last_success_at;
    std::optional<std::string> last_error;
    std::uint64_t completed_runs = 0;
    bool running = false;   // first run flag
    bool pending = false;   // second run flag
    std::uint8_t last_outcome = 0;
    std::uint8_t last_push_outcome = 0;
    bool operator==(const ShellSyncStatus&) const = default;
};

// ---------------------------------------------------------------------------
// The Realtime worker's shared state, process-wide. The network client
// installs the thread that serves the channel; until then no thread starts
// and the state only records the listener.

class RealtimeHub {
public:
    using Listener = std::function<void()>;
    // Starts the worker thread; false when it could not be started.
    using ThreadStarter = std::function<bool()>;

    static RealtimeHub& instance();

    // Replaces the listener (empty: change signals are no longer delivered),
    // advances the generation and wakes the worker.
    void set_listener(Listener listener);
    // Starts the worker once per process. A failed start clears the running
    // mark again, so a later shell can try.
    bool ensure_worker_started();
    void set_thread_starter(ThreadStarter starter);

    bool running() const;
    bool connected() const;
    void set_connected(bool on);
    bool has_listener() const;
    std::uint64_t generation() const;
    // Runs the current listener (the worker calls it on a change signal).
    void deliver_change_signal() const;
    // Back to the first state (tests).
    void reset_for_tests();

private:
    mutable std::mutex mutex_;
    Listener listener_;
    ThreadStarter starter_;
    std::uint64_t generation_ = 0;
    bool running_ = false;
    bool connected_ = false;
};

// ---------------------------------------------------------------------------
// What the shell needs besides the views

class ShellServices {
public:
    virtual ~ShellServices() = default;
    virtual cloud::CloudSession load_session() = 0;
    // Stores the mode in the session file (the rest of the stored session as it stands).
    virtual Status save_storage_mode(StorageMode mode) = 0;
    virtual Status switch_database(StorageMode mode) = 0;
    virtual Result<std::int64_t> count_unsynced_rows() = 0;
    // The same count as a closure that runs on a worker thread and holds
    // nothing of the services (it may outlive them).
    virtual std::function<Result<std::int64_t>()> unsynced_row_counter() {
        return [this] { return count_unsynced_rows(); };
    }
    virtual Status clear_cloud_pull_cursor() = 0;
    virtual Status scrub_local_cost_and_vendor_data() = 0;
    virtual Status purge_purchasing_and_ap_rows() = 0;
    virtual Status purge_rows_outside_sales_scope(const std::string& user_id) = 0;
    virtual void schedule_cloud_auto_sync() = 0;
    virtual ShellSyncStatus read_cloud_sync_status() = 0;
    // The process-wide count of completed synchronisation runs.
    virtual std::uint64_t completed_sync_runs() = 0;
    virtual bool realtime_connected() = 0;
    virtual void set_realtime_listener(bool listening) = 0;
    virtual void ensure_realtime_worker() = 0;
    // Defaults when the file or its folder cannot be read.
    virtual UiPrefs load_ui_prefs() = 0;
    // Reads the preferences, sets the theme mode and writes them back.
    virtual Status save_theme_mode(bool dark) = 0;
    virtual bool is_dark_theme() = 0;
    virtual void apply_theme(bool dark) = 0;
    // Document codes automatic runs changed since the last call (taken).
    virtual std::vector<cloud::RenumberedDocumentCode> take_unannounced_renumberings() { return {}; }
    // Rows an automatic run set aside, when not shown before (taken).
    virtual SetAsideRows take_unannounced_set_aside_rows() { return {}; }
    // A run found the account locked, signed it out and wiped its cache:
    // what to tell the user (taken).
    virtual std::optional<std::string> take_account_lock_notice() { return std::nullopt; }
    // Edits runs could not keep because another user's save came first,
    // each with the user who made it (taken).
    virtual std::vector<cloud::UnkeptEditNotice> take_unkept_edit_notices() { return {}; }
    // Keeps a notice in the cloud panel's list until the user dismisses it
    // (the data folder's file); its toast alone is gone in seconds. Kept for
    // `user_id`, only that user reads it; an empty id is a notice about the
    // installation, read by anyone.
    virtual void keep_cloud_notice(const std::string& text, bool error, const std::string& user_id) {
        (void)text;
        (void)error;
        (void)user_id;
    }
    // A run got through: the kept failures of runs (their texts begin with
    // `failure_prefix`) for `user_id` are marked resolved.
    virtual void settle_cloud_failure_notices(const std::string& failure_prefix, const std::string& user_id) {
        (void)failure_prefix;
        (void)user_id;
    }
};

// What the shell asks of its window.
class ShellUi {
public:
    virtual ~ShellUi() = default;
    virtual void notify(ShellNotice kind, const std::string& text) = 0;
    // Shows the dialog the controller's state describes (`dialog()`).
    virtual void open_dialog(ShellDialog dialog) = 0;
    virtual void close_dialog() = 0;
    virtual void open_quick_jump() = 0;
    // The sidebar counts (zeros at once when `signed_out`).
    virtual void start_nav_count_load(UserRole role, const std::string& scope_key, bool signed_out) = 0;
    // Counts the unsynced rows off the UI thread (the count waits for the
    // connection lock, which a sync run's merge holds for a whole
    // transaction) and hands the result to `apply_unsynced_count(request, …)`.
    virtual void start_unsynced_count(std::uint64_t request) = 0;
    // A new index load for an open quick-jump dialog.
    virtual void reload_quick_jump_index() = 0;
    virtual void reload_branding() = 0;
    virtual void rerender() = 0;
    // The sign-in was lost and the local copy wiped: every open dialog goes,
    // none keeps showing business data that is no longer there.
    virtual void close_business_dialogs() {}
};

// ---------------------------------------------------------------------------
// Pure rules

// The key of a session's data: the user id Online and signed in,
// "__online_signed_out__" Online without a sign-in, empty Offline.
std::string session_scope_key(const cloud::CloudSession& session, std::string_view user_id);
bool is_online_signed_out(const cloud::CloudSession& session);
// 0 Offline, 1 Online, 2 not chosen yet.
std::uint8_t storage_mode_byte(std::optional<StorageMode> mode);
std::uint8_t storage_mode_byte(const cloud::CloudSession& session);
StorageMode effective_storage_mode(const cloud::CloudSession& session);
SenderIdentity sender_identity(const cloud::CloudSession& session, const UiPrefs& prefs);

// The nearest tab the role may open.
ShellTab fallback_shell_tab(ShellTab tab, UserRole role);
// The same after a session change: the builder falls back to the list first.
ShellTab fallback_shell_tab_after_session_change(ShellTab tab, UserRole role);
// Which sidebar groups start open (sales, procurement, warehouse, finance, directory).
std::array<bool, kSidebarGroupCount> default_group_expansion(UserRole role);
// The tab each group opens first.
std::array<ShellTab, kSidebarGroupCount> default_group_last_tabs(UserRole role);
// Adds 1, or 2 at the maximum, so that a bumped counter never reads 0.
std::uint64_t bump_epoch(std::uint64_t value);
// The layout flag with hysteresis: set below 1160 px, cleared above 1200 px.
bool compact_layout_for_width(bool current, int viewport_width);
// "Chế độ Online (Supabase Cloud)" / "Chế độ Offline (Cục bộ .db)".
std::string_view storage_mode_target_label(StorageMode mode);

// ---------------------------------------------------------------------------
// The shell's state

struct ShellState {
    ShellSyncStatus sync_status;
    cloud::CloudSession session;
    std::uint64_t last_sync_seq = 0;
    std::array<bool, kSidebarGroupCount> group_expanded{};
    bool sidebar_collapsed = false;
    bool sidebar_collapsed_previous = false;
    bool compact_layout = false;
    bool realtime_connected = false;
    // Set once the first completed run after a sign-in reloaded every view.
    bool sync_seen = false;
    ShellTab active_tab = 0;
    std::uint8_t active_section = 0;
    std::array<ShellTab, kSidebarGroupCount> group_last_tab{1, 5, 9, 13, 17};
    std::uint64_t tab_epoch = 0;
    std::uint64_t sidebar_epoch = 0;
    std::uint64_t nav_generation = 0;
    std::uint64_t quick_jump_generation = 0;
    // Dialog and what it holds.
    ShellDialog dialog = ShellDialog::None;
    std::optional<PendingShellNavigation> pending_navigation;
    StorageMode dialog_target_mode = StorageMode::Offline;
    // None: the count failed, and the dialog says so.
    std::optional<std::int64_t> dialog_unsynced_count;
    // The count a switch to Offline waits for (0: none); a second request
    // meanwhile is ignored.
    std::uint64_t unsynced_count_request = 0;
    std::uint64_t unsynced_count_requests = 0;
};

class ShellController {
public:
    ShellController(ShellServices& services, ShellUi& ui, ModuleViews views);

    // Construction of the shell: session and preferences, the first loads of
    // the views, role and identity pushed, layout, the starting tab, the
    // Realtime worker and, Online and signed in, the first synchronisation.
    void start(int viewport_width);

    const ShellState& state() const { return state_; }
    const cloud::CloudSession& session() const { return state_.session; }
    UserRole role() const;
    ShellPermissions permissions() const;
    bool signed_out() const { return is_online_signed_out(state_.session); }
    bool first_launch() const;
    const ModuleViews& views() const { return views_; }
    std::string scope_key() const;
    SenderIdentity identity() const;

    // --- Navigation
    void open_shell_tab(ShellTab tab);
    void open_shell_section(std::uint8_t section);
    void open_sidebar_group(std::uint8_t group);
    // An expanded group's header: open when closed (and navigate), close when open.
    void click_sidebar_group(std::uint8_t group);
    void start_new_quote_from_shell();
    void open_route_guarded(const ShellRoute& route);
    void open_shell_route(const ShellRoute& route);
    void switch_shell_tab(ShellTab tab);
    void set_active_tab_quietly(ShellTab tab);
    void open_builder_for_new_quote();
    void reload_active_section();
    // The data changed under every view at once (the start-up stock-link
    // repair): each reloads what it shows, keeping its place and filters.
    void reload_every_view() { reload_everything(); }
    void refresh_nav_counts();
    void reload_quick_jump_index();
    void open_quick_jump();

    // --- Sidebar layout
    void set_sidebar_collapsed(bool collapsed);
    void toggle_sidebar();
    // The window's viewport width changed.
    void update_viewport_width(int width);

    // --- Dialog answers
    void settings_save_and_leave();
    void settings_discard_and_leave();
    void settings_stay();
    void storage_dirty_confirm();
    void storage_dirty_cancel();
    void unsynced_switch_anyway();
    void unsynced_stay();

    // --- Listeners of the views
    void on_quotes_tab_changed(std::uint8_t quotes_tab);
    void on_route_event(const ShellRoute& route) { open_route_guarded(route); }
    void on_dashboard_event(const DashboardEvent& event);
    void on_cloud_panel_event(const CloudPanelEvent& event);
    void on_settings_event(SettingsEvent event);
    void on_realtime_change();

    // --- Storage mode, sessions and theme
    void request_storage_mode(StorageMode mode, bool from_panel);
    void confirm_storage_mode_switch(StorageMode mode);
    // The window's answer to start_unsynced_count: opens the dialog or
    // switches; a stale answer (another request, or the mode changed
    // meanwhile) is dropped.
    void apply_unsynced_count(std::uint64_t request, const Result<std::int64_t>& count);
    void apply_storage_mode(StorageMode mode);
    void apply_new_session(const cloud::CloudSession& session);
    void apply_sync_finished();
    bool reconcile_session_from_disk();
    void toggle_theme();

    // --- Status refresh, every 250 ms
    // Ticks of quiet after which a signed-in installation asks for a run on
    // its own: with a joined channel (a minute), and without one (15 s).
    static constexpr std::uint32_t kRealtimeQuietPullTicks = 240;
    static constexpr std::uint32_t kPollingPullTicks = 60;
    void apply_cloud_status_tick(const ShellSyncStatus& status, std::uint64_t completed_runs,
                                 bool realtime_connected, std::uint32_t& tick);

private:
    void warn(const std::string& text) { ui_.notify(ShellNotice::Warning, text); }
    bool settings_dirty() const { return views_.settings_port->settings_have_unsaved_changes(); }
    void open_unsaved_settings_dialog(PendingShellNavigation pending);
    void carry_out(const PendingShellNavigation& pending);
    void close_dialog();
    SessionPush session_push() const;
    void after_storage_change(StorageMode mode);
    void apply_target_tab(ShellTab target);
    void reset_sidebar_groups(ShellTab target);
    void reload_everything();
    StepWarning warner();

    ShellServices& services_;
    ShellUi& ui_;
    ModuleViews views_;
    ShellState state_;
    UiPrefs prefs_;
};

}  // namespace zarem::app
