#pragma once
// Recording fakes of the shell's three sides: the nine view ports, the
// services (session file, database switch, cloud state, preferences) and
// the window. Each records what it was asked, in order, as short texts.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/shell_controller.h"

namespace zarem::app::test_fakes {

inline std::string opt(std::optional<std::int64_t> v) { return v ? std::to_string(*v) : std::string("-"); }

class RecordingViews : public DashboardPort,
                       public QuotesPort,
                       public ProcurementPort,
                       public FinancePort,
                       public CatalogPort,
                       public InventoryPort,
                       public CustomersPort,
                       public CloudPanelPort,
                       public SettingsPort {
public:
    std::vector<std::string> log;
    bool settings_dirty = false;
    bool settings_task_running = false;
    // "Lưu & Rời đi": whether asking to save starts a save.
    bool save_starts = true;
    UserRole quotes_role = UserRole::Admin;

    ModuleViews ports() {
        return {this, this, this, this, this, this, this, this, this};
    }
    void clear() { log.clear(); }
    bool has(const std::string& call) const { return std::find(log.begin(), log.end(), call) != log.end(); }
    // The calls that start with `prefix` ("quotes.", "settings.reload").
    std::vector<std::string> with_prefix(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : log)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    void reload_dashboard_data() override { log.push_back("dashboard.reload_dashboard_data"); }
    void refresh_dashboard() override { log.push_back("dashboard.refresh_dashboard"); }
    void set_dashboard_user_role(UserRole r) override {
        log.push_back(fmt::format("dashboard.set_dashboard_user_role({})", user_role_code(r)));
    }
    void set_dashboard_user_id(const std::string& k) override {
        log.push_back(fmt::format("dashboard.set_dashboard_user_id({})", k));
    }

    void set_quotes_view_tab(std::uint8_t t) override { log.push_back(fmt::format("quotes.set_quotes_view_tab({})", t)); }
    void reload_quotes_view_data() override { log.push_back("quotes.reload_quotes_view_data"); }
    void open_quote_in_builder(std::int64_t id) override {
        log.push_back(fmt::format("quotes.open_quote_in_builder({})", id));
    }
    void request_quote_builder_open(std::optional<std::int64_t> id) override {
        log.push_back(fmt::format("quotes.request_quote_builder_open({})", opt(id)));
    }
    void start_new_quote() override { log.push_back("quotes.start_new_quote"); }
    void show_quote_list(std::uint8_t code, const std::string& s) override {
        log.push_back(fmt::format("quotes.show_quote_list({},{})", code, s));
    }
    void show_expiring_quotes() override { log.push_back("quotes.show_expiring_quotes"); }
    void apply_quote_list_preset(std::uint8_t code) override {
        log.push_back(fmt::format("quotes.apply_quote_list_preset({})", code));
    }
    void show_sales_orders(const std::string& s, const std::optional<std::string>& st,
                           std::optional<std::int64_t> id) override {
        log.push_back(fmt::format("quotes.show_sales_orders({},{},{})", s, st.value_or("-"), opt(id)));
    }
    void reload_sales_order_list() override { log.push_back("quotes.reload_sales_order_list"); }
    void open_blank_standalone_so_dialog(std::optional<std::int64_t> id) override {
        log.push_back(fmt::format("quotes.open_blank_standalone_so_dialog({})", opt(id)));
    }
    void show_sourcing_requests(const std::string& s) override {
        log.push_back(fmt::format("quotes.show_sourcing_requests({})", s));
    }
    void reload_sourcing_request_list() override { log.push_back("quotes.reload_sourcing_request_list"); }
    void set_quotes_view_role(UserRole r) override {
        quotes_role = r;
        log.push_back(fmt::format("quotes.set_quotes_view_role({})", user_role_code(r)));
    }
    void set_quotes_view_current_user(const std::string& id, const std::string& n, const std::string& e,
                                      const std::string& p) override {
        log.push_back(fmt::format("quotes.set_quotes_view_current_user({},{},{},{})", id, n, e, p));
    }
    void reset_quotes_view() override { log.push_back("quotes.reset_quotes_view"); }
    UserRole quotes_view_role() const override { return quotes_role; }
    void focus_quotes_search() override { log.push_back("quotes.focus_quotes_search"); }
    void save_open_quote_status() override { log.push_back("quotes.save_open_quote_status"); }

    void set_procurement_tab(std::uint8_t t) override {
        log.push_back(fmt::format("procurement.set_procurement_tab({})", t));
    }
    void reload_procurement_data() override { log.push_back("procurement.reload_procurement_data"); }
    void navigate_procurement_view(std::uint8_t t, const std::string& s, std::optional<std::int64_t> id) override {
        log.push_back(fmt::format("procurement.navigate_procurement_view({},{},{})", t, s, opt(id)));
    }
    void reset_procurement_filters() override { log.push_back("procurement.reset_procurement_filters"); }
    void apply_procurement_user_role(UserRole r) override {
        log.push_back(fmt::format("procurement.apply_procurement_user_role({})", user_role_code(r)));
    }
    void focus_procurement_search() override { log.push_back("procurement.focus_procurement_search"); }

    void set_finance_tab(std::uint8_t t) override { log.push_back(fmt::format("finance.set_finance_tab({})", t)); }
    void open_finance_tab_for_partner(std::uint8_t t, const std::string& s, std::optional<std::int64_t> id,
                                      bool f) override {
        log.push_back(fmt::format("finance.open_finance_tab_for_partner({},{},{},{})", t, s, opt(id), f));
    }
    void reload_finance_data() override { log.push_back("finance.reload_finance_data"); }
    void reset_finance_view() override { log.push_back("finance.reset_finance_view"); }
    void set_finance_user_role(UserRole r) override {
        log.push_back(fmt::format("finance.set_finance_user_role({})", user_role_code(r)));
    }
    void set_finance_session_texts(const std::string& id, const std::string& n, const std::string& e) override {
        log.push_back(fmt::format("finance.set_finance_session_texts({},{},{})", id, n, e));
    }
    void focus_finance_search() override { log.push_back("finance.focus_finance_search"); }

    void reload_catalog_items() override { log.push_back("catalog.reload_catalog_items"); }
    void reset_catalog_filters() override { log.push_back("catalog.reset_catalog_filters"); }
    void apply_catalog_user_role(UserRole r) override {
        log.push_back(fmt::format("catalog.apply_catalog_user_role({})", user_role_code(r)));
    }
    void show_catalog_search(const std::string& s) override {
        log.push_back(fmt::format("catalog.show_catalog_search({})", s));
    }
    void focus_catalog_search() override { log.push_back("catalog.focus_catalog_search"); }

    void switch_inventory_tab(std::uint8_t t) override {
        log.push_back(fmt::format("inventory.switch_inventory_tab({})", t));
    }
    void navigate_inventory_view(std::uint8_t t, const std::string& s, std::optional<std::int64_t> a,
                                 std::optional<std::int64_t> b, bool f) override {
        log.push_back(fmt::format("inventory.navigate_inventory_view({},{},{},{},{})", t, s, opt(a), opt(b), f));
    }
    void reload_inventory_view() override { log.push_back("inventory.reload_inventory_view"); }
    void reset_and_reload_inventory_view() override { log.push_back("inventory.reset_and_reload_inventory_view"); }
    void set_inventory_view_role(UserRole r) override {
        log.push_back(fmt::format("inventory.set_inventory_view_role({})", user_role_code(r)));
    }
    void set_inventory_scope_user(const std::string& k) override {
        log.push_back(fmt::format("inventory.set_inventory_scope_user({})", k));
    }
    void focus_inventory_search() override { log.push_back("inventory.focus_inventory_search"); }

    void reload_customer_list() override { log.push_back("customers.reload_customer_list"); }
    void reset_customer_filters() override { log.push_back("customers.reset_customer_filters"); }
    void set_customer_ar_filter(bool on) override {
        log.push_back(fmt::format("customers.set_customer_ar_filter({})", on));
    }
    void apply_customers_user_role(UserRole r) override {
        log.push_back(fmt::format("customers.apply_customers_user_role({})", user_role_code(r)));
    }
    void set_customers_session_user(const std::string& k, const std::string& n, const std::string& e) override {
        log.push_back(fmt::format("customers.set_customers_session_user({},{},{})", k, n, e));
    }
    void show_customers(const std::string& s, bool ar, std::optional<std::int64_t> id) override {
        log.push_back(fmt::format("customers.show_customers({},{},{})", s, ar, opt(id)));
    }
    void focus_customers_search() override { log.push_back("customers.focus_customers_search"); }

    void refresh_cloud_panel_on_open() override { log.push_back("cloud.refresh_cloud_panel_on_open"); }
    void apply_session_to_cloud_panel(const cloud::CloudSession& s) override {
        log.push_back(fmt::format("cloud.apply_session_to_cloud_panel({})", s.user_id));
    }
    void refresh_cloud_sync_status() override { log.push_back("cloud.refresh_cloud_sync_status"); }
    void load_cloud_staff_list() override { log.push_back("cloud.load_cloud_staff_list"); }
    void redraw_cloud_panel() override { log.push_back("cloud.redraw_cloud_panel"); }

    void reload_settings_data() override {
        settings_dirty = false;  // the stored settings replace the edits
        log.push_back("settings.reload_settings_data");
    }
    void refresh_database_file_info() override { log.push_back("settings.refresh_database_file_info"); }
    void set_settings_user_role(UserRole r) override {
        log.push_back(fmt::format("settings.set_settings_user_role({})", user_role_code(r)));
    }
    void set_settings_session_state(std::uint8_t m, std::uint8_t s, const std::string& e) override {
        log.push_back(fmt::format("settings.set_settings_session_state({},{},{})", m, s, e));
    }
    void save_settings_if_allowed() override {
        log.push_back("settings.save_settings_if_allowed");
        if (save_starts) settings_task_running = true;
    }
    bool settings_have_unsaved_changes() const override { return settings_dirty; }
    bool settings_database_task_running() const override { return settings_task_running; }
};

class FakeServices : public ShellServices {
public:
    cloud::CloudSession session_on_disk;
    std::vector<std::string> log;
    std::set<StorageMode> switch_fails;      // switch_database fails for these modes
    std::set<StorageMode> save_fails;        // save_storage_mode fails for these modes
    Result<std::int64_t> unsynced = 0;
    ShellSyncStatus status;
    std::uint64_t runs = 0;
    bool realtime = false;
    bool dark = false;
    bool theme_save_fails = false;
    UiPrefs prefs;
    std::optional<bool> listener;  // last set_realtime_listener
    int syncs_requested = 0;

    bool has(const std::string& call) const { return std::find(log.begin(), log.end(), call) != log.end(); }

    cloud::CloudSession load_session() override {
        log.push_back("load_session");
        return session_on_disk;
    }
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
        return std::exchange(renumberings, {});
    }
    std::optional<std::string> take_account_lock_notice() override { return std::exchange(lock_notice, std::nullopt); }
};

struct Notice {
    ShellNotice kind;
    std::string text;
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

    void clear() {
        notices.clear();
        opened.clear();
        closed = 0;
        quick_jumps = index_reloads = branding_reloads = renders = 0;
        count_loads.clear();
        unsynced_count_requests.clear();
        business_dialog_closes = 0;
    }
    std::vector<std::string> texts(ShellNotice kind) const {
        std::vector<std::string> out;
        for (const auto& n : notices)
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }

    void notify(ShellNotice kind, const std::string& text) override { notices.push_back({kind, text}); }
    void open_dialog(ShellDialog d) override { opened.push_back(d); }
    void close_dialog() override { ++closed; }
    void open_quick_jump() override { ++quick_jumps; }
    void start_nav_count_load(UserRole r, const std::string& k, bool s) override { count_loads.push_back({r, k, s}); }
    void start_unsynced_count(std::uint64_t request) override {
        unsynced_count_requests.push_back(request);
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
inline cloud::CloudSession online_signed_out() {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    s.cloud_bound = true;
    return s;
}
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
    ShellController shell{services, ui, views.ports()};

    explicit ShellRig(cloud::CloudSession session, int width = 1280) {
        ui.answer_unsynced_count = [this](std::uint64_t request) {
            shell.apply_unsynced_count(request, services.count_unsynced_rows());
        };
        services.session_on_disk = std::move(session);
        shell.start(width);
    }
    void clear() {
        views.clear();
        services.log.clear();
        ui.clear();
    }
};

}  // namespace zarem::app::test_fakes
