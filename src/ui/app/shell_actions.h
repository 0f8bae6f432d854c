#pragma once
// What the shell asks of the nine module views, and the fixed sequences in
// which it asks. Every view sits behind one port (reload, reset, the
// session, navigation, the search focus); the quotations, the account panel
// and the settings also behind a small port of what only they do. The
// module views plug in by implementing them; until a view exists, a
// placeholder stands in.
//
// The shell never reaches into a view: every situation (start-up, a session
// change, a new session from the account panel, a reset of every view, a
// reload after a synchronisation, a tab switch, a deep link, F5, the new
// quotation command, Ctrl+F and Ctrl+S) is one function below that calls the
// ports in the order the situation needs. Steps never fail: the views report
// their own errors.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cloud/session.h"
#include "models/codes.h"

namespace zarem::app {

// Navigation tabs 0..20 and sections 0..8 (see models/permissions.h).
using ShellTab = std::uint8_t;

// The views in the order the shell creates them; the number is the view's
// section.
enum class ModuleView : std::uint8_t {
    Dashboard = 0,
    Quotes = 1,
    Procurement = 2,
    Finance = 3,
    Catalog = 4,
    Inventory = 5,
    Customers = 6,
    CloudPanel = 7,
    Settings = 8,
};
inline constexpr std::size_t kModuleViewCount = 9;

// ---------------------------------------------------------------------------
// What the shell hands to the views

// The tabs of the views that have tabs, in the order their sidebar rows stand.
enum class QuotesTab : std::uint8_t { QuoteList = 0, Builder = 1, SalesOrders = 2, Sourcing = 3 };
enum class ProcurementTab : std::uint8_t { Sourcing = 0, Backorders = 1, PurchaseOrders = 2, Suppliers = 3 };
enum class InventoryTab : std::uint8_t { Stock = 0, Ledger = 1, DeliveryNotes = 2, Returns = 3 };
enum class FinanceTab : std::uint8_t { CashBook = 0, Receivables = 1, Payables = 2, EInvoices = 3 };

// Where a view is asked to go: a tab becoming current, or a deep link.
struct Navigation {
    // The tab of a view with tabs; none for a view of one screen.
    std::variant<std::monostate, QuotesTab, ProcurementTab, InventoryTab, FinanceTab> tab{};
    // Set: a deep link; the view's filters give way to this search text and
    // it reloads. Unset: the view keeps its search text (a tab switch).
    std::optional<std::string> search{};
    // The record the link opens, and the record it belongs to (the sales
    // order of a delivery note).
    std::optional<std::int64_t> record_id{};
    std::optional<std::int64_t> parent_id{};
    // The link's one switch: low stock only, overdue only, uninvoiced only,
    // orders awaiting their deposit, receivables customers, a new delivery note.
    bool flag = false;
};

// The tab `n` names for a view whose tabs are `Tab`: its first when `n` names none.
template <class Tab>
Tab navigation_tab(const Navigation& n) {
    const Tab* tab = std::get_if<Tab>(&n.tab);
    return tab ? *tab : Tab{};
}

// Who works: the user id (empty unless Online and signed in), full name,
// e-mail and phone; without a sign-in the names come from the sender
// profile of the UI preferences.
struct SenderIdentity {
    std::string user_id;
    std::string full_name;
    std::string email;
    std::string phone;
    bool operator==(const SenderIdentity&) const = default;
};

// The session as every view takes it.
struct ModuleSession {
    UserRole role = UserRole::Admin;
    // The session scope key: the user id Online and signed in,
    // "__online_signed_out__" Online without a sign-in, empty Offline. It
    // scopes loads; new records take `identity.user_id` as their creator.
    std::string scope_key;
    SenderIdentity identity;
    // The storage as chosen (none: not chosen yet), whether a cloud account
    // is signed in, and its e-mail.
    std::optional<StorageMode> storage_mode;
    bool signed_in = false;
    std::string account_email;
};

// ---------------------------------------------------------------------------
// Ports

// What the shell asks of every module view. Each view takes what it needs
// and leaves the rest: a view without filters has nothing to reset, a view
// without a search box nothing to focus.
class ModuleViewPort {
public:
    virtual ~ModuleViewPort() = default;
    // Reads the view's data again, keeping its filters.
    virtual void reload_view() = 0;
    // Back to the view's first state: filters cleared, data read again.
    virtual void reset_view() {}
    // Role, scope and identity of the session.
    virtual void apply_session(const ModuleSession& session) = 0;
    // The view shown where `navigation` says.
    virtual void navigate(const Navigation& navigation) = 0;
    // Ctrl+F: the current tab's search input.
    virtual void focus_search() {}
};

// The quotations' own operations.
class QuotesPort {
public:
    virtual ~QuotesPort() = default;
    virtual void open_quote_in_builder(std::int64_t quote_id) = 0;
    // The builder opened for a new quotation of a customer (none: no customer).
    virtual void request_quote_builder_open(std::optional<std::int64_t> customer_id) = 0;
    virtual void start_new_quote() = 0;
    // The quotation list tab with a preset (a shell status code, 255 none)
    // and a search text, filtered and reloaded.
    virtual void show_quote_list(std::uint8_t status_code, const std::string& search) = 0;
    // The quotation list with the fixed preset of quotations about to expire.
    virtual void show_expiring_quotes() = 0;
    virtual void apply_quote_list_preset(std::uint8_t status_code) = 0;
    virtual void reload_sales_order_list() = 0;
    virtual void open_blank_standalone_so_dialog(std::optional<std::int64_t> customer_id) = 0;
    virtual void reload_sourcing_request_list() = 0;
    // The role the view holds (the builder request checks it).
    virtual UserRole quotes_view_role() const = 0;
    // Ctrl+S: saves the open quotation under its status (builder tab, editable,
    // no status change running; the view checks).
    virtual void save_open_quote_status() = 0;
};

// The account panel's own operations.
class CloudPanelPort {
public:
    virtual ~CloudPanelPort() = default;
    virtual void apply_session_to_cloud_panel(const cloud::CloudSession& session) = 0;
    virtual void refresh_cloud_sync_status() = 0;
    virtual void load_cloud_staff_list() = 0;
    virtual void redraw_cloud_panel() = 0;
};

// The settings' own operations.
class SettingsPort {
public:
    virtual ~SettingsPort() = default;
    virtual void refresh_database_file_info() = 0;
    virtual void save_settings_if_allowed() = 0;
    virtual bool settings_have_unsaved_changes() const = 0;
    virtual bool settings_database_task_running() const = 0;
};

// The nine views, each behind the common port, and the three with
// operations of their own behind those too (none may be null).
struct ModuleViews {
    ModuleViewPort* dashboard = nullptr;
    ModuleViewPort* quotes = nullptr;
    ModuleViewPort* procurement = nullptr;
    ModuleViewPort* finance = nullptr;
    ModuleViewPort* catalog = nullptr;
    ModuleViewPort* inventory = nullptr;
    ModuleViewPort* customers = nullptr;
    ModuleViewPort* cloud_panel = nullptr;
    ModuleViewPort* settings = nullptr;
    QuotesPort* quotes_port = nullptr;
    CloudPanelPort* cloud_panel_port = nullptr;
    SettingsPort* settings_port = nullptr;

    // The view of a section.
    ModuleViewPort*& at(ModuleView view);
    ModuleViewPort* at(ModuleView view) const { return const_cast<ModuleViews&>(*this).at(view); }
};

// ---------------------------------------------------------------------------
// What the steps hand to the views

struct SessionPush {
    ModuleSession view;
    cloud::CloudSession session;
};

// Warnings some steps show themselves.
using StepWarning = std::function<void(const std::string& text)>;

// ---------------------------------------------------------------------------
// Steps per situation

// Start-up: dashboard, quotes, finance, catalog, inventory, customers,
// settings get their role and identity.
void run_startup_role_steps(const ModuleViews& views, const SessionPush& push);

// A changed session (the storage switch and a session re-read from disk):
// every view gets role and identity and is reset, the account panel the
// session, the settings are reloaded.
void run_session_change_steps(const ModuleViews& views, const SessionPush& push);

// A new session reported by the account panel: role and identity
// everywhere; views are reset only when the session really changed; the
// settings reload when it changed or when they hold no unsaved changes (a
// changed session reloads them all the same and warns).
void run_new_session_steps(const ModuleViews& views, const SessionPush& push, bool reset,
                           const StepWarning& warn);

// The settings view's reset notice: every view but the account panel and
// the settings is reset.
void run_reset_all_steps(const ModuleViews& views);

// After a synchronisation that brought changes: every view reloads; the
// settings only without unsaved changes (`warn` set: say so instead).
void run_reload_all_steps(const ModuleViews& views, const StepWarning& warn);

// The one step of a tab becoming current.
void run_tab_step(const ModuleViews& views, ShellTab tab);

// F5 and Ctrl+R: the current section's reload; with unsaved settings the
// settings only warn.
void run_reload_section_step(const ModuleViews& views, std::uint8_t section, const StepWarning& warn);

// The builder request of a deep link: the quotations reload; the builder
// opens only for a role that may edit quotations, else the view warns.
void run_quote_builder_request_step(const ModuleViews& views, std::optional<std::int64_t> customer_id,
                                    const StepWarning& warn);

// Ctrl+F in sections 1 to 6 (false for the other sections).
bool run_focus_search_step(const ModuleViews& views, std::uint8_t section);

// Ctrl+S in sections 1 and 8 (false for the other sections).
bool run_save_step(const ModuleViews& views, std::uint8_t section);

}  // namespace zarem::app
