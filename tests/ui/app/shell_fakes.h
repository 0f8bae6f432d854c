/*
 * Lets a test drive a real ShellController with recorders in place of its views, services and
 * window, then read back what the controller asked for. ShellRig stores a session in FakeServices
 * and starts the controller; the test then sets fields of the fakes to steer their answers, acts
 * on the shell and compares logs, lists and counters. The module views share one log, so the order
 * of calls across views can be checked, while services and window keep records of their own. The
 * ports handed to the controller point into the rig, so the rig has to stay where it was built for
 * as long as the shell is used.
 */
#pragma once
// Recording fakes of the shell's three sides: the views behind their ports, the
// services (session file, database switch, cloud state, preferences) and
// the window. Each records what it was asked, in order, as short texts.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/module_view_factory.h"
#include "ui/app/shell_controller.h"

namespace zarem::app::test_fakes {

// Writes an absent id as "-", which keeps it apart from an id of zero: nullopt gives "-", 0 gives
// "0" and 12 gives "12".
inline std::string opt(std::optional<std::int64_t> v) { return v ? std::to_string(*v) : std::string("-"); }

// Declared ahead because the two classes need each other: a view refers to its owner, and the
// owner holds its views by value. The bodies that touch the owner's log therefore stand below both
// classes.
class RecordingViews;

// One view behind the common port; it writes what it was asked into the
// shared log under the view's own names for it.
class RecordingView : public ModuleViewPort {
public:
    RecordingView(RecordingViews& owner, ModuleView view) : owner_(owner), view_(view) {}
    void reload_view() override;
    void reset_view() override;
    void apply_session(const ModuleSession& s) override;
    void navigate(const Navigation& n) override;
    void focus_search() override;

private:
    // Not owned. The view is itself an element of this owner, so the reference lasts as long as
    // the view does; in a copied RecordingViews, however, the copied views would go on writing to
    // the log of the object they were copied from.
    RecordingViews& owner_;
    ModuleView view_;
};

// Calls through the common port arrive at an element of views_, while the calls peculiar to
// quotes, cloud panel and settings arrive at this object directly. Both ways append to the same
// log, so their order relative to each other is kept.
class RecordingViews : public QuotesPort, public CloudPanelPort, public SettingsPort {
public:
    std::vector<std::string> log;
    // Set by a test to play unsaved edits. A reload of the settings view clears it; a save does
    // not.
    bool settings_dirty = false;
    // Turned on when a save starts. Nothing here turns it off again, so a test that plays the end
    // of the save has to set it to false itself.
    bool settings_task_running = false;
    // "Lưu & Rời đi": whether asking to save starts a save.
    bool save_starts = true;
    // Follows the role of the last session applied to the quotes view. A test may also set it
    // directly, to have the view answer with another role than the session's.
    UserRole quotes_role = UserRole::Admin;

    // The returned pointers lead into this object, which must outlive whoever uses them and must
    // not move. Entry i of views_ is stored under the ModuleView numbered i, so each port is right
    // only while that array keeps the order of the enum.
    ModuleViews ports() {
        ModuleViews p;
        for (std::size_t i = 0; i < kModuleViewCount; ++i) p.at(static_cast<ModuleView>(i)) = &views_[i];
        p.quotes_port = this;
        p.cloud_panel_port = this;
        p.settings_port = this;
        return p;
    }
    // Empties the log alone; the dirty, running and role fields keep their values, so a test can
    // clear between two steps without losing the state it set up.
    void clear() { log.clear(); }
    // Compares whole entries, arguments included: after open_quote_in_builder(5) the text
    // "quotes.open_quote_in_builder(5)" is found, but the bare name is not.
    bool has(const std::string& call) const { return std::find(log.begin(), log.end(), call) != log.end(); }
    // The calls that start with `prefix` ("quotes.", "settings.reload").
    std::vector<std::string> with_prefix(const std::string& prefix) const {
        std::vector<std::string> out;
        // Searching with rfind from position 0 accepts a match at the very start and nowhere else.
        // The prefix "settings.re" thus picks "settings.reload_settings_data" and
        // "settings.refresh_database_file_info", while "reload" picks neither.
        for (const auto& c : log)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    void open_quote_in_builder(std::int64_t id) override {
        log.push_back(fmt::format("quotes.open_quote_in_builder({})", id));
    }
    void request_quote_builder_open(std::optional<std::int64_t> id) override {
        log.push_back(fmt::format("quotes.request_quote_builder_open({})", opt(id)));
    }
    void start_new_quote() override { log.push_back("quotes.start_new_quote"); }
    // The code is a byte, which fmt writes as a number and not as a character: code 2 with the
    // text "abc" gives "quotes.show_quote_list(2,abc)".
    void show_quote_list(std::uint8_t code, const std::string& s) override {
        log.push_back(fmt::format("quotes.show_quote_list({},{})", code, s));
    }
    void show_expiring_quotes() override { log.push_back("quotes.show_expiring_quotes"); }
    void apply_quote_list_preset(std::uint8_t code) override {
        log.push_back(fmt::format("quotes.apply_quote_list_preset({})", code));
    }
    void reload_sales_order_list() override { log.push_back("quotes.reload_sales_order_list"); }
    void open_blank_standalone_so_dialog(std::optional<std::int64_t> id) override {
        log.push_back(fmt::format("quotes.open_blank_standalone_so_dialog({})", opt(id)));
    }
    void reload_sourcing_request_list() override { log.push_back("quotes.reload_sourcing_request_list"); }
    // Questions about state, here and in the settings port, leave no entry in the log, so a test
    // that compares the whole log need not allow for how often the shell asks.
    UserRole quotes_view_role() const override { return quotes_role; }
    void save_open_quote_status() override { log.push_back("quotes.save_open_quote_status"); }

    void apply_session_to_cloud_panel(const cloud::CloudSession& s) override {
        log.push_back(fmt::format("cloud.apply_session_to_cloud_panel({})", s.user_id));
    }
    void refresh_cloud_sync_status() override { log.push_back("cloud.refresh_cloud_sync_status"); }
    void load_cloud_staff_list() override { log.push_back("cloud.load_cloud_staff_list"); }
    void redraw_cloud_panel() override { log.push_back("cloud.redraw_cloud_panel"); }

    void refresh_database_file_info() override { log.push_back("settings.refresh_database_file_info"); }
    void save_settings_if_allowed() override {
        log.push_back("settings.save_settings_if_allowed");
        // The request is logged whether or not a save starts, so with save_starts false a test
        // sees the entry while no task is reported running.
        if (save_starts) settings_task_running = true;
    }
    bool settings_have_unsaved_changes() const override { return settings_dirty; }
    bool settings_database_task_running() const override { return settings_task_running; }

private:
    // The order must be that of ModuleView, because ports() pairs the entries by position;
    // swapping two would make a port log under another view's name. Building the views only binds
    // a reference to the owner, which is allowed while the owner is still under construction.
    std::array<RecordingView, kModuleViewCount> views_{{
        {*this, ModuleView::Dashboard}, {*this, ModuleView::Quotes},    {*this, ModuleView::Procurement},
        {*this, ModuleView::Finance},   {*this, ModuleView::Catalog},   {*this, ModuleView::Inventory},
        {*this, ModuleView::Customers}, {*this, ModuleView::CloudPanel}, {*this, ModuleView::Settings},
    }};
};

// The name is pushed without a null check, so each view needs a real entry in this table, unlike
// in the tables of reset_view and focus_search. Names are found by the view's index and have to
// follow the same order as the views.
inline void RecordingView::reload_view() {
    static constexpr std::array<const char*, kModuleViewCount> kNames{
        "dashboard.reload_dashboard_data", "quotes.reload_quotes_view_data", "procurement.reload_procurement_data",
        "finance.reload_finance_data",     "catalog.reload_catalog_items",   "inventory.reload_inventory_view",
        "customers.reload_customer_list",  "cloud.refresh_cloud_panel_on_open", "settings.reload_settings_data"};
    if (view_ == ModuleView::Settings) owner_.settings_dirty = false;  // the stored settings replace the edits
    owner_.log.push_back(kNames[module_view_index(view_)]);
}

// A null name means that nothing is logged: the cloud panel and the settings, the last two
// entries, leave no trace of a reset.
inline void RecordingView::reset_view() {
    static constexpr std::array<const char*, kModuleViewCount> kNames{
        "dashboard.refresh_dashboard",     "quotes.reset_quotes_view",    "procurement.reset_procurement_filters",
        "finance.reset_finance_view",      "catalog.reset_catalog_filters", "inventory.reset_and_reload_inventory_view",
        "customers.reset_customer_filters", nullptr,                       nullptr};
    if (const char* name = kNames[module_view_index(view_)]) owner_.log.push_back(name);
}

// Writes one entry for each setter the view stands for, so a single call may add two. Some take
// s.scope_key and others the identity's user_id; the two are separate fields, and a test that
// gives them different values can tell which one reached a view.
inline void RecordingView::apply_session(const ModuleSession& s) {
    auto& log = owner_.log;
    const auto role = user_role_code(s.role);
    const auto& id = s.identity;
    switch (view_) {
        case ModuleView::Dashboard:
            log.push_back(fmt::format("dashboard.set_dashboard_user_role({})", role));
            log.push_back(fmt::format("dashboard.set_dashboard_user_id({})", s.scope_key));
            break;
        case ModuleView::Quotes:
            // Kept besides the log because quotes_view_role() answers from it: after a session
            // with role Sales is applied, the shell reads Sales back.
            owner_.quotes_role = s.role;
            log.push_back(fmt::format("quotes.set_quotes_view_role({})", role));
            log.push_back(fmt::format("quotes.set_quotes_view_current_user({},{},{},{})", id.user_id, id.full_name,
                                      id.email, id.phone));
            break;
        case ModuleView::Procurement:
            log.push_back(fmt::format("procurement.apply_procurement_user_role({})", role));
            break;
        case ModuleView::Finance:
            log.push_back(fmt::format("finance.set_finance_user_role({})", role));
            log.push_back(fmt::format("finance.set_finance_session_texts({},{},{})", id.user_id, id.full_name, id.email));
            break;
        case ModuleView::Catalog: log.push_back(fmt::format("catalog.apply_catalog_user_role({})", role)); break;
        case ModuleView::Inventory:
            log.push_back(fmt::format("inventory.set_inventory_view_role({})", role));
            log.push_back(fmt::format("inventory.set_inventory_scope_user({})", s.scope_key));
            break;
        case ModuleView::Customers:
            log.push_back(fmt::format("customers.apply_customers_user_role({})", role));
            log.push_back(fmt::format("customers.set_customers_session_user({},{},{})", s.scope_key, id.full_name,
                                      id.email));
            break;
        // Logs nothing here; the panel's session is recorded by apply_session_to_cloud_panel,
        // which comes through the cloud port.
        case ModuleView::CloudPanel: break;
        case ModuleView::Settings:
            log.push_back(fmt::format("settings.set_settings_user_role({})", role));
            log.push_back(fmt::format("settings.set_settings_session_state({},{},{})", storage_mode_byte(s.storage_mode),
                                      s.signed_in ? 1 : 0, s.account_email));
            break;
    }
}

// Turns one Navigation into the call a view would get for it. In Procurement, Finance and
// Inventory a search selects the fuller call with its record id; without one only the tab is
// logged, and a record id or flag set in the Navigation does not show. What counts is whether a
// search is present, not what it says.
inline void RecordingView::navigate(const Navigation& n) {
    auto& log = owner_.log;
    switch (view_) {
        case ModuleView::Quotes: {
            const auto tab = navigation_tab<QuotesTab>(n);
            // The flag becomes a word: search "SO-1" with the flag set and record 4 gives
            // "quotes.show_sales_orders(SO-1,awaiting_deposit,4)", and "-" stands in the middle
            // when the flag is off. A search on a tab other than these two falls through to the
            // plain tab call and is not logged.
            if (n.search && tab == QuotesTab::SalesOrders)
                log.push_back(fmt::format("quotes.show_sales_orders({},{},{})", *n.search,
                                          n.flag ? "awaiting_deposit" : "-", opt(n.record_id)));
            else if (n.search && tab == QuotesTab::Sourcing)
                log.push_back(fmt::format("quotes.show_sourcing_requests({})", *n.search));
            else
                log.push_back(fmt::format("quotes.set_quotes_view_tab({})", static_cast<int>(tab)));
            break;
        }
        case ModuleView::Procurement: {
            const int tab = static_cast<int>(navigation_tab<ProcurementTab>(n));
            if (n.search)
                log.push_back(fmt::format("procurement.navigate_procurement_view({},{},{})", tab, *n.search,
                                          opt(n.record_id)));
            else
                log.push_back(fmt::format("procurement.set_procurement_tab({})", tab));
            break;
        }
        case ModuleView::Finance: {
            const int tab = static_cast<int>(navigation_tab<FinanceTab>(n));
            if (n.search)
                log.push_back(fmt::format("finance.open_finance_tab_for_partner({},{},{},{})", tab, *n.search,
                                          opt(n.record_id), n.flag));
            else
                log.push_back(fmt::format("finance.set_finance_tab({})", tab));
            break;
        }
        case ModuleView::Inventory: {
            const auto tab = navigation_tab<InventoryTab>(n);
            // For delivery notes the two ids change places, so that the note's own id always lands
            // in the fourth position. With record 7 and parent 3, the third and fourth values are
            // 3 and 7 on the delivery notes tab, but 7 and 3 on any other.
            const bool note = tab == InventoryTab::DeliveryNotes;
            if (n.search)
                log.push_back(fmt::format("inventory.navigate_inventory_view({},{},{},{},{})", static_cast<int>(tab),
                                          *n.search, opt(note ? n.parent_id : n.record_id),
                                          opt(note ? n.record_id : n.parent_id), n.flag));
            else
                log.push_back(fmt::format("inventory.switch_inventory_tab({})", static_cast<int>(tab)));
            break;
        }
        case ModuleView::Catalog:
            // Without a search this is the same text a reload writes, so the log alone cannot tell
            // a plain navigation from reload_view.
            log.push_back(n.search ? fmt::format("catalog.show_catalog_search({})", *n.search)
                                   : std::string("catalog.reload_catalog_items"));
            break;
        case ModuleView::Customers:
            // The flag is logged either way: with a search it stands between the text and the
            // record id, without one it is the only argument.
            log.push_back(n.search ? fmt::format("customers.show_customers({},{},{})", *n.search, n.flag,
                                                 opt(n.record_id))
                                   : fmt::format("customers.set_customer_ar_filter({})", n.flag));
            break;
        case ModuleView::Dashboard: log.push_back("dashboard.reload_dashboard_data"); break;
        case ModuleView::CloudPanel: log.push_back("cloud.refresh_cloud_panel_on_open"); break;
        // Navigation to the settings leaves no entry, so a test has to look at the shell's state
        // or at other calls to see it.
        case ModuleView::Settings: break;
    }
}

inline void RecordingView::focus_search() {
    // The dashboard, the cloud panel and the settings have no search to focus and log nothing.
    static constexpr std::array<const char*, kModuleViewCount> kNames{
        nullptr,
        "quotes.focus_quotes_search",
        "procurement.focus_procurement_search",
        "finance.focus_finance_search",
        "catalog.focus_catalog_search",
        "inventory.focus_inventory_search",
        "customers.focus_customers_search",
        nullptr,
        nullptr};
    if (const char* name = kNames[module_view_index(view_)]) owner_.log.push_back(name);
}

// Answers come from the public fields, which a test may change at any moment between two calls.
// Methods that do something mostly log before they answer, so an attempt that fails is on record
// too.
class FakeServices : public ShellServices {
public:
    cloud::CloudSession session_on_disk;
    std::vector<std::string> log;
    // Failure is chosen per mode, so a test can let the switch to one mode fail while the way back
    // to the other still works.
    std::set<StorageMode> switch_fails;      // switch_database fails for these modes
    std::set<StorageMode> save_fails;        // save_storage_mode fails for these modes
    // Holds a Result and not a plain number, so a test can also put a failure here and see what
    // the shell does when the count cannot be had.
    Result<std::int64_t> unsynced = 0;
    ShellSyncStatus status;
    std::uint64_t runs = 0;
    bool realtime = false;
    bool dark = false;
    bool theme_save_fails = false;
    UiPrefs prefs;
    std::optional<bool> listener;  // last set_realtime_listener
    // Counted beside the log entry; emptying the log does not set it back, so after
    // ShellRig::clear() it still holds the total since the rig was built.
    int syncs_requested = 0;

    bool has(const std::string& call) const { return std::find(log.begin(), log.end(), call) != log.end(); }

    cloud::CloudSession load_session() override {
        log.push_back("load_session");
        return session_on_disk;
    }
    // The stored session takes the new mode only on success. After a failure load_session still
    // returns the old mode, as a file that could not be written would.
    Status save_storage_mode(StorageMode m) override {
        log.push_back(fmt::format("save_storage_mode({})", storage_mode_text(m)));
        if (save_fails.contains(m)) return fail("đĩa đầy");
        session_on_disk.storage_mode = m;
        return {};
    }
    Status switch_database(StorageMode m) override {
        log.push_back(fmt::format("switch_database({})", storage_mode_text(m)));
        if (switch_fails.contains(m)) return fail("không mở được tệp");
        return {};
    }
    Result<std::int64_t> count_unsynced_rows() override {
        log.push_back("count_unsynced_rows");
        return unsynced;
    }
    Status clear_cloud_pull_cursor() override {
        log.push_back("clear_cloud_pull_cursor");
        return {};
    }
    // Fails on each call, so a shell that stopped at this failure would be seen to leave out the
    // steps due after it.
    Status scrub_local_cost_and_vendor_data() override {
        log.push_back("scrub_local_cost_and_vendor_data");
        return fail("bị khóa");  // failures are ignored
    }
    Status purge_purchasing_and_ap_rows() override {
        log.push_back("purge_purchasing_and_ap_rows");
        return {};
    }
    Status purge_rows_outside_sales_scope(const std::string& id) override {
        log.push_back(fmt::format("purge_rows_outside_sales_scope({})", id));
        return {};
    }
    // Only notes the request. No sync runs, and `runs` and `status` stay as they are until a test
    // changes them to play a finished run.
    void schedule_cloud_auto_sync() override {
        ++syncs_requested;
        log.push_back("schedule_cloud_auto_sync");
    }
    ShellSyncStatus read_cloud_sync_status() override { return status; }
    std::uint64_t completed_sync_runs() override { return runs; }
    bool realtime_connected() override { return realtime; }
    void set_realtime_listener(bool on) override {
        listener = on;
        log.push_back(fmt::format("set_realtime_listener({})", on));
    }
    void ensure_realtime_worker() override { log.push_back("ensure_realtime_worker"); }
    UiPrefs load_ui_prefs() override { return prefs; }
    // Saving does not touch `dark`; that changes through apply_theme alone. A test can therefore
    // see a failed save and the theme in use separately.
    Status save_theme_mode(bool d) override {
        log.push_back(fmt::format("save_theme_mode({})", d ? "dark" : "light"));
        if (theme_save_fails) return fail("Không tìm thấy thư mục dữ liệu ứng dụng");
        return {};
    }
    bool is_dark_theme() override { return dark; }
    void apply_theme(bool d) override { dark = d; }
    std::vector<cloud::RenumberedDocumentCode> renumberings;  // taken once
    std::optional<std::string> lock_notice;                  // taken once
    std::vector<cloud::RenumberedDocumentCode> take_unannounced_renumberings() override {
        // Hands the list over and leaves an empty one behind, so a second call returns nothing
        // until a test fills it again. The other take_ methods work the same way.
        return std::exchange(renumberings, {});
    }
    SetAsideRows set_aside;  // taken once
    SetAsideRows take_unannounced_set_aside_rows() override { return std::exchange(set_aside, {}); }
    std::optional<std::string> take_account_lock_notice() override { return std::exchange(lock_notice, std::nullopt); }
    std::vector<cloud::UnkeptEditNotice> unkept_edits;  // taken once
    std::vector<cloud::UnkeptEditNotice> take_unkept_edit_notices() override { return std::exchange(unkept_edits, {}); }
    // The notices kept for the cloud panel's list: (text, error).
    std::vector<std::pair<std::string, bool>> kept;
    std::vector<std::string> kept_for;  // the user each was kept for
    // The users whose kept failures a run that got through settled.
    std::vector<std::string> settled_for;
    void settle_cloud_failure_notices(const std::string& failure_prefix, const std::string& user_id) override {
        // A wrong prefix fails the running test without stopping it, and the user is recorded all
        // the same.
        EXPECT_EQ(failure_prefix, "Đồng bộ Cloud thất bại: ");
        settled_for.push_back(user_id);
    }
    // Both lists grow together, so kept[i] was kept for kept_for[i]; a test that empties one has
    // to empty the other.
    void keep_cloud_notice(const std::string& text, bool error, const std::string& user_id) override {
        kept.emplace_back(text, error);
        kept_for.push_back(user_id);
    }
};

struct Notice {
    ShellNotice kind;
    std::string text;
    // Compares kind and text, so a test can hold the whole list of notices against an expected
    // one.
    bool operator==(const Notice&) const = default;
};

class FakeUi : public ShellUi {
public:
    std::vector<Notice> notices;
    std::vector<ShellDialog> opened;
    int closed = 0;
    int business_dialog_closes = 0;
    int quick_jumps = 0;
    int index_reloads = 0;
    int branding_reloads = 0;
    int renders = 0;
    struct CountLoad {
        UserRole role;
        std::string key;
        bool signed_out;
    };
    std::vector<CountLoad> count_loads;
    // The unsynced counts asked for; `answer_unsynced_count` (set by the rig)
    // answers at once, as a finished background count would; empty, the
    // test answers later itself.
    std::vector<std::uint64_t> unsynced_count_requests;
    std::function<void(std::uint64_t)> answer_unsynced_count;

    // Sets back every record but leaves answer_unsynced_count in place, since that is wiring and
    // not a record; dropping it would leave later counts unanswered.
    void clear() {
        notices.clear();
        opened.clear();
        closed = 0;
        quick_jumps = index_reloads = branding_reloads = renders = 0;
        count_loads.clear();
        unsynced_count_requests.clear();
        business_dialog_closes = 0;
    }
    // Keeps the order in which the notices came and repeats duplicates, so a notice shown twice is
    // seen twice.
    std::vector<std::string> texts(ShellNotice kind) const {
        std::vector<std::string> out;
        for (const auto& n : notices)
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }

    void notify(ShellNotice kind, const std::string& text) override { notices.push_back({kind, text}); }
    void open_dialog(ShellDialog d) override { opened.push_back(d); }
    // Opening and closing are recorded apart, and no dialog is tracked as open; a close with
    // nothing opened counts as well.
    void close_dialog() override { ++closed; }
    void open_quick_jump() override { ++quick_jumps; }
    void start_nav_count_load(UserRole r, const std::string& k, bool s) override { count_loads.push_back({r, k, s}); }
    void start_unsynced_count(std::uint64_t request) override {
        unsynced_count_requests.push_back(request);
        // The answer runs inside this call, so the controller gets its count before
        // start_unsynced_count returns. The request is stored first, so that it is already on
        // record when the answer arrives.
        if (answer_unsynced_count) answer_unsynced_count(request);
    }
    void reload_quick_jump_index() override { ++index_reloads; }
    void reload_branding() override { ++branding_reloads; }
    void rerender() override { ++renders; }
    void close_business_dialogs() override { ++business_dialog_closes; }
};

// Sessions of the tests.
inline cloud::CloudSession offline_session() {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    return s;
}
// Online and bound to the cloud like online_as, but with no tokens and no user filled in.
inline cloud::CloudSession online_signed_out() {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    s.cloud_bound = true;
    return s;
}
// Fills in tokens, user and contact texts, so the entries written by apply_session have something
// to show. Tests that need two different users pass their own user_id.
inline cloud::CloudSession online_as(UserRole role, std::string user_id = "u-1") {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    s.cloud_bound = true;
    s.access_token = "token";
    s.refresh_token = "refresh";
    s.user_id = std::move(user_id);
    s.user_email = "an@congty.vn";
    s.full_name = "Nguyễn An";
    s.phone = "0901234567";
    s.role = role;
    return s;
}

// A controller over the three fakes, started on a session.
struct ShellRig {
    RecordingViews views;
    FakeServices services;
    FakeUi ui;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the fakes
    // exist before the controller receives them and outlive it.
    ShellController shell{services, ui, views.ports()};

    explicit ShellRig(cloud::CloudSession session, int width = 1280) {
        // Must be set before start(), or a count asked for while starting would stay unanswered.
        // It captures the rig's address, so the rig must not be copied or moved. To answer late, a
        // test empties this function and calls apply_unsynced_count itself with a number from
        // unsynced_count_requests.
        ui.answer_unsynced_count = [this](std::uint64_t request) {
            shell.apply_unsynced_count(request, services.count_unsynced_rows());
        };
        // Has to precede start() too, as load_session returns whatever is stored here at the
        // moment it is called.
        services.session_on_disk = std::move(session);
        shell.start(width);
    }
    // Forgets the calls made so far, usually those of the start, but not the state: the shell
    // stays where it is, and fields of the services such as `kept`, `listener` and
    // `syncs_requested` keep their values.
    void clear() {
        views.clear();
        services.log.clear();
        ui.clear();
    }
};

}  // namespace zarem::app::test_fakes
