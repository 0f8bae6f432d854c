#include "ui/app/app_shell.h"

#include "db/reader_pool.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "db/write_listener.h"
#include "ui/app/first_launch.h"
#include "ui/app/main_window.h"
#include "ui/app/quick_jump_dialog.h"
#include "ui/app/shell_loads.h"
#include "ui/app/shortcuts.h"
#include "ui/app/sidebar.h"
#include "ui/app/storage_switch.h"
#include "ui/catalog/catalog_view.h"
#include "ui/cloud_panel/cloud_panel_view.h"
#include "ui/customers/customers_view.h"
#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/finance/finance_view.h"
#include "ui/procurement/procurement_view.h"
#include "ui/inventory/inventory_view.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/dialogs/quote_view_dialogs.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/quote_builder/pickers/picker_openers.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/settings/settings_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/common/header_width.h"

namespace zarem::app {

namespace qb = zarem::ui::quote_builder;

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

struct ViewNames {
    const char* object_name;
    const char* title;
};
// Indexed by the number of the ModuleView, so the rows must keep the enum's order. The titles are
// also compared with tab_label in show_tab_label: a one-screen view hides its second name only
// while both texts are equal.
constexpr std::array<ViewNames, kModuleViewCount> kViewNames{{
    {"dashboard-view", "Tổng quan"},
    {"quotes-view", "Kinh doanh"},
    {"procurement-view", "Mua hàng"},
    {"finance-view", "Tài chính & Kế toán"},
    {"catalog-view", "Vật tư & Hàng hóa"},
    {"inventory-view", "Kho vận"},
    {"customers-view", "Khách hàng"},
    {"cloud-panel-view", "Zarem Cloud & Tài khoản"},
    {"settings-view", "Cài đặt hệ thống"},
}};

// The builder and the cloud panel get their names here; only the remaining tabs are looked up in
// shell_tab_info.
std::string tab_label(ShellTab tab) {
    if (tab == kBuilderShellTab) return "Soạn báo giá";
    if (tab == kCloudPanelTab) return "Zarem Cloud & Tài khoản";
    return std::string(shell_tab_info(tab).label);
}

// A dash stands for no id, so that a missing id and the id 0 read differently in the recorded
// calls.
std::string opt_text(std::optional<std::int64_t> v) { return v ? std::to_string(*v) : std::string("-"); }

// ---------------------------------------------------------------------------
// The quotations view behind its port

class QuotesViewPortAdapter : public ModuleViewPort, public QuotesPort {
public:
    // Only a reference is kept, so the adapter must not be called once the view is gone. The
    // factory that makes it ties its deletion to the view's destroyed signal.
    explicit QuotesViewPortAdapter(qb::QuotesView& view) : view_(view) {}

    void reload_view() override { qb::reload_quotes_view_data(view_); }
    void reset_view() override { qb::reset_quotes_view(view_); }
    void apply_session(const ModuleSession& s) override {
        qb::set_quotes_view_role(view_, s.role);
        // The user id, not the scope key: it is written into new quotations
        // as their creator.
        qb::set_quotes_view_current_user(view_, s.identity.user_id, s.identity.full_name, s.identity.email,
                                         s.identity.phone);
    }
    // Search text is handed to the list of the requested tab, and only the sales orders also take
    // the flag and the record id. Without search text, or on a tab other than these three, the tab
    // is switched and the rest of the navigation is left out.
    void navigate(const Navigation& n) override {
        const QuotesTab tab = navigation_tab<QuotesTab>(n);
        if (n.search && tab == QuotesTab::SalesOrders)
            qb::show_sales_orders_with_search(view_, *n.search, n.flag, n.record_id);
        else if (n.search && tab == QuotesTab::Sourcing)
            qb::show_sourcing_requests_with_search(view_, *n.search);
        else if (n.search && tab == QuotesTab::QuoteList)
            qb::show_quote_list_with_search(view_, 255, *n.search);
        else
            qb::set_quotes_view_tab(view_, static_cast<std::uint8_t>(tab));
    }
    void focus_search() override {
        if (view_.tab == qb::kBuilderTab) {
            // On the builder Ctrl+F picks from the catalog, when the quotation may be edited.
            if (qb::can_edit_builder_quote(view_)) (void)qb::open_catalog_picker(view_);
            return;
        }
        // Any tab other than sales orders and sourcing falls to the quote list's input. The
        // visibility test keeps the focus from moving to a box on a page the user does not see.
        QLineEdit* input = view_.tab == qb::kSalesOrderTab ? view_.sales_orders().search_input()
                           : view_.tab == qb::kSourcingTab ? view_.sourcing_requests().search_input()
                                                           : view_.quote_list().search_input();
        if (input && input->isVisible()) input->setFocus();
    }

    void open_quote_in_builder(std::int64_t quote_id) override { qb::open_quote_in_builder(view_, quote_id); }
    void request_quote_builder_open(std::optional<std::int64_t> customer_id) override {
        // The view's own guard asks before unsaved edits are replaced.
        qb::request_quote_builder_open(view_, qb::builder_request::NewQuoteForCustomer{customer_id});
    }
    void start_new_quote() override { qb::start_new_quote(view_); }
    void show_quote_list(std::uint8_t status_code, const std::string& search) override {
        qb::show_quote_list_with_search(view_, status_code, search);
    }
    void show_expiring_quotes() override { qb::show_expiring_quotes(view_); }
    void apply_quote_list_preset(std::uint8_t status_code) override { qb::apply_quote_list_preset(view_, status_code); }
    void reload_sales_order_list() override { qb::reload_sales_order_list(view_); }
    // The tab is changed before the dialog opens, so that the sales orders are the page behind it
    // and the one the user is left on when it closes.
    void open_blank_standalone_so_dialog(std::optional<std::int64_t> customer_id) override {
        view_.tab = qb::kSalesOrderTab;
        view_.request_redraw();
        qb::open_blank_direct_sales_order(view_, customer_id);
    }
    void reload_sourcing_request_list() override { qb::reload_sourcing_request_list(view_); }
    UserRole quotes_view_role() const override { return view_.role; }
    // A request made outside the builder, on a quotation that may not be edited or while the view
    // is busy is dropped, not kept for later.
    void save_open_quote_status() override {
        if (view_.tab == qb::kBuilderTab && qb::can_edit_builder_quote(view_) && !view_.busy)
            qb::apply_selected_quote_status(view_);
    }

private:
    qb::QuotesView& view_;
};

// The quotations view's navigation requests as shell routes.
ShellRoute route_for_quotes_request(const qb::ShellRequest& r) {
    using K = qb::ShellRequest::Kind;
    using RK = ShellRoute::Kind;
    const std::string code = r.search.value_or(r.code);
    switch (r.kind) {
        case K::OpenQuote: return ShellRoute::of(RK::OpenQuote, {}, r.id);
        case K::NewQuoteForCustomer: return ShellRoute::of(RK::NewQuoteForCustomer, {}, r.id);
        case K::OpenSalesOrder: return ShellRoute::of(RK::SalesOrders, r.code, r.id);
        case K::NewSalesOrderForCustomer: return ShellRoute::of(RK::NewDirectSalesOrder, {}, r.id);
        case K::CreateDeliveryNoteForOrder: {
            // Creating and opening a note share one route kind. Here no note exists yet, so the
            // record id stays empty, the order's id travels in secondary_id and the flag is set:
            // order 12 gives secondary_id 12 and flag true. Opening a note fills the record id
            // instead and leaves the flag alone.
            ShellRoute route = ShellRoute::of(RK::DeliveryNote, r.code);
            route.secondary_id = r.id;
            route.flag = true;
            return route;
        }
        case K::OpenDeliveryNote: {
            ShellRoute route = ShellRoute::of(RK::DeliveryNote, r.code, r.id);
            route.secondary_id = r.secondary_id;
            return route;
        }
        case K::OpenPurchaseOrder: return ShellRoute::of(RK::PurchaseOrder, r.code, r.id);
        case K::OpenRmaTicket: return ShellRoute::of(RK::RmaTicket, r.code, r.id);
        case K::OpenCustomerReceivables: {
            // Asking for the customer's own receivables desk: the customers
            // view shows the customer and opens the desk where the role may.
            if (r.flag_second) {
                ShellRoute route = ShellRoute::of(RK::Customers, r.search.value_or(std::string()), r.id);
                route.flag = r.flag_first;
                return route;
            }
            ShellRoute route = ShellRoute::of(RK::Receivables, r.search.value_or(std::string()), r.id);
            route.flag = r.flag_first;
            return route;
        }
    }
    // Reached when no case matched. The switch has no default branch, which lets the compiler warn
    // about a kind that is added to the enum and not handled here.
    return ShellRoute::of(RK::Dashboard);
}

}  // namespace

// ---------------------------------------------------------------------------
// Placeholder views

PlaceholderModuleView::PlaceholderModuleView(ModuleView view, QWidget* parent) : QWidget(parent), view_(view) {
    // The sheet is set before the children exist, so each is polished once.
    ui::bind_theme_style(this, [] {
        const ui::Theme& t = ui::current_theme();
        return QStringLiteral("QFrame#module-placeholder-card { background: %1; border: 1px solid %2;"
                              " border-radius: 12px; }"
                              "QLabel#module-placeholder-note { font-size: 14px; color: %3; }"
                              "QLabel#module-placeholder-session { font-size: 12px; color: %4; }")
            .arg(t.card.css(), t.border.css(), t.foreground.css(), t.muted_foreground.css());
    });
    const ViewNames& names = kViewNames[static_cast<std::size_t>(view)];
    setObjectName(QString::fromLatin1(names.object_name));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 24, 28, 24);
    outer->setSpacing(16);
    tab_label_ = new QLabel(this);
    // The name is derived from the view's own, as in "finance-view-tab". The label stays empty
    // until a reload or a navigation calls show_tab_label.
    tab_label_->setObjectName(QStringLiteral("%1-tab").arg(QString::fromLatin1(names.object_name)));
    outer->addWidget(ui::panel_title_header(QString::fromUtf8(names.title), QString(), tab_label_, this));

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("module-placeholder-card"));
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(24, 22, 24, 22);
    l->setSpacing(10);
    auto* note = new QLabel(QStringLiteral("Phân hệ này đang được hoàn thiện. Điều hướng, phân quyền, "
                                           "phím tắt và tra cứu nhanh (Ctrl+K) đã sẵn sàng."),
                            card);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("module-placeholder-note"));
    l->addWidget(note);
    session_label_ = new QLabel(card);
    session_label_->setObjectName(QStringLiteral("module-placeholder-session"));
    session_label_->setWordWrap(true);
    l->addWidget(session_label_);

    outer->addWidget(card);
    outer->addStretch(1);

    // Comes last because it writes into session_label_, which must exist by then. The line first
    // shows the default session and role, until the shell hands over its own.
    show_session_line();
}

// Port calls are kept as text in the order they arrive, with their arguments formatted in, so that
// a sequence of shell calls can be read back from the list.
void PlaceholderModuleView::record(std::string call) { calls_.push_back(std::move(call)); }

// The cloud panel's tab has the same text as its title, so the label is left empty; the builder's
// "Soạn báo giá" differs from the title "Kinh doanh" and is shown.
void PlaceholderModuleView::show_tab_label(ShellTab tab) {
    const QString label = qs(tab_label(tab));
    // A one-screen module needs no second name beside its title.
    tab_label_->setText(label == QString::fromUtf8(kViewNames[static_cast<std::size_t>(view_)].title) ? QString()
                                                                                                   : label);
}

// Reads session_ and role_ as they stand. A method that changes either must store the new value
// first and then call this, or the line keeps showing the old one.
void PlaceholderModuleView::show_session_line() {
    const bool online = cloud::is_cloud_online_mode(session_);
    const std::string mode = online ? "Chế độ Online" : "Chế độ Offline";
    session_label_->setText(qs(fmt::format("{} · Vai trò: {}", mode, user_role_label(role_))));
}

namespace {

// What each view calls the common operations, so that a placeholder's
// record reads like the view it stands for: the reload, the reset, the role
// and the identity; the tab switch and the deep link; the first shell tab
// of the view (of its group, for views with tabs).
struct PlaceholderNames {
    const char* reload;
    // Null for the cloud panel and the settings: reset_view then records nothing.
    const char* reset;
    // Null for the cloud panel, whose role comes through apply_session_to_cloud_panel;
    // apply_session returns early on it.
    const char* role;
    // Null where the view is told no identity. The settings row must have a name here, because its
    // branch in apply_session formats it without a test.
    const char* identity;
    const char* tab_switch;
    const char* deep_link;
    // Added to the view's own tab index to get the shell's tab number: the inventory group starts
    // at 9, so its tab 2 is shell tab 11.
    ShellTab first_tab;
    // True for a view that holds several shell tabs. The tab index is then written into recorded
    // navigations, and a reload leaves the tab label as it is.
    bool tabs;
};
// module_view_index picks the row, so the order must follow the ModuleView enum. A row moved by
// itself would make one placeholder record its calls under another view's names.
constexpr std::array<PlaceholderNames, kModuleViewCount> kPlaceholderNames{{
    {"reload_dashboard_data", "refresh_dashboard", "set_dashboard_user_role", "set_dashboard_user_id",
     "reload_dashboard_data", "reload_dashboard_data", 0, false},
    {"reload_quotes_view_data", "reset_quotes_view", "set_quotes_view_role", "set_quotes_view_current_user",
     "set_quotes_view_tab", "show_quotes", 1, true},
    {"reload_procurement_data", "reset_procurement_filters", "apply_procurement_user_role", nullptr,
     "set_procurement_tab", "navigate_procurement_view", 5, true},
    {"reload_finance_data", "reset_finance_view", "set_finance_user_role", "set_finance_session_texts",
     "set_finance_tab", "open_finance_tab_for_partner", 13, true},
    {"reload_catalog_items", "reset_catalog_filters", "apply_catalog_user_role", nullptr, "reload_catalog_items",
     "show_catalog_search", 17, false},
    {"reload_inventory_view", "reset_and_reload_inventory_view", "set_inventory_view_role",
     "set_inventory_scope_user", "switch_inventory_tab", "navigate_inventory_view", 9, true},
    {"reload_customer_list", "reset_customer_filters", "apply_customers_user_role", "set_customers_session_user",
     "set_customer_ar_filter", "show_customers", 18, false},
    {"refresh_cloud_panel_on_open", nullptr, nullptr, nullptr, "refresh_cloud_panel_on_open",
     "refresh_cloud_panel_on_open", kCloudPanelTab, false},
    {"reload_settings_data", nullptr, "set_settings_user_role", "set_settings_session_state", "reload_settings_data",
     "reload_settings_data", kSettingsTab, false},
}};

// The variant holds the tab enum of one view, or nothing, which counts as tab 0 and so leads to
// the view's first shell tab. The choice is made with if constexpr because a monostate cannot be
// cast to a number, and an ordinary if would still compile that cast.
std::uint8_t navigation_tab_index(const Navigation& n) {
    return std::visit(
        [](auto tab) -> std::uint8_t {
            if constexpr (std::is_same_v<decltype(tab), std::monostate>)
                return 0;
            else
                return static_cast<std::uint8_t>(tab);
        },
        n.tab);
}

}  // namespace

void PlaceholderModuleView::reload_view() {
    const PlaceholderNames& names = kPlaceholderNames[module_view_index(view_)];
    record(names.reload);
    // A reload does not move the user, so a view with tabs keeps the label of the tab last opened.
    // A one-screen view has just the one label to show.
    if (!names.tabs) show_tab_label(names.first_tab);
}
void PlaceholderModuleView::reset_view() {
    if (const char* name = kPlaceholderNames[module_view_index(view_)].reset) record(name);
}
void PlaceholderModuleView::apply_session(const ModuleSession& s) {
    const PlaceholderNames& names = kPlaceholderNames[module_view_index(view_)];
    if (!names.role) return;
    role_ = s.role;
    record(fmt::format("{}({})", names.role, user_role_code(s.role)));
    // The settings are told the storage mode, the sign-in state and the account instead of a user
    // id. The mode is also copied into session_, because show_session_line takes the online or
    // offline wording from there; for the other views session_ is left unchanged here.
    if (view_ == ModuleView::Settings) {
        record(fmt::format("{}({},{},{})", names.identity, s.storage_mode ? storage_mode_text(*s.storage_mode) : "-",
                           s.signed_in, s.account_email));
        session_.storage_mode = s.storage_mode;
    } else if (names.identity) {
        // The scope key where the view scopes its loads by it, else the user id.
        const bool scoped = view_ == ModuleView::Dashboard || view_ == ModuleView::Inventory ||
                            view_ == ModuleView::Customers;
        record(fmt::format("{}({})", names.identity, scoped ? s.scope_key : s.identity.user_id));
    }
    show_session_line();
}
void PlaceholderModuleView::navigate(const Navigation& n) {
    const PlaceholderNames& names = kPlaceholderNames[module_view_index(view_)];
    const std::uint8_t tab = navigation_tab_index(n);
    // Without search text this counts as a plain switch: a view with tabs records the tab index,
    // the customers record the flag, and the others record the bare name.
    if (!n.search) {
        if (names.tabs)
            record(fmt::format("{}({})", names.tab_switch, tab));
        else if (view_ == ModuleView::Customers)
            record(fmt::format("{}({})", names.tab_switch, n.flag));
        else
            record(names.tab_switch);
    } else {
        // A search for "DH01" with record 7 and no flag on tab 3 of the quotations is recorded as
        // "show_quotes(3,DH01,7,false)". The catalog has no tabs, so there the same request
        // becomes "show_catalog_search(DH01,7,false)".
        const std::string args = fmt::format("{},{},{}", *n.search, opt_text(n.record_id), n.flag);
        record(names.tabs ? fmt::format("{}({},{})", names.deep_link, tab, args)
                          : fmt::format("{}({})", names.deep_link, args));
    }
    show_tab_label(static_cast<ShellTab>(names.first_tab + tab));
}
void PlaceholderModuleView::focus_search() { record("focus_search"); }
void PlaceholderModuleView::open_quote_in_builder(std::int64_t id) {
    record(fmt::format("open_quote_in_builder({})", id));
    show_tab_label(kBuilderShellTab);
}
void PlaceholderModuleView::request_quote_builder_open(std::optional<std::int64_t> id) {
    record(fmt::format("request_quote_builder_open({})", opt_text(id)));
    show_tab_label(kBuilderShellTab);
}
void PlaceholderModuleView::start_new_quote() {
    record("start_new_quote");
    show_tab_label(kBuilderShellTab);
}
void PlaceholderModuleView::show_quote_list(std::uint8_t code, const std::string& search) {
    record(fmt::format("show_quote_list({},{})", code, search));
    // 1 is the first shell tab of the quotations group, the same number as in kPlaceholderNames.
    show_tab_label(1);
}
void PlaceholderModuleView::show_expiring_quotes() { record("show_expiring_quotes"); show_tab_label(1); }
// Unlike show_quote_list, this only records the call and leaves the tab label as it was.
void PlaceholderModuleView::apply_quote_list_preset(std::uint8_t code) {
    record(fmt::format("apply_quote_list_preset({})", code));
}
void PlaceholderModuleView::reload_sales_order_list() { record("reload_sales_order_list"); }
void PlaceholderModuleView::open_blank_standalone_so_dialog(std::optional<std::int64_t> id) {
    record(fmt::format("open_blank_standalone_so_dialog({})", opt_text(id)));
    show_tab_label(3);
}
void PlaceholderModuleView::reload_sourcing_request_list() { record("reload_sourcing_request_list"); }
void PlaceholderModuleView::save_open_quote_status() { record("save_open_quote_status"); }
// The role is worked out from the session here, whereas apply_session is given one ready made.
// Both fields are stored before the line is written anew.
void PlaceholderModuleView::apply_session_to_cloud_panel(const cloud::CloudSession& session) {
    record("apply_session_to_cloud_panel");
    session_ = session;
    role_ = cloud::effective_cloud_role(session);
    show_session_line();
}
void PlaceholderModuleView::refresh_cloud_sync_status() { record("refresh_cloud_sync_status"); }
void PlaceholderModuleView::load_cloud_staff_list() { record("load_cloud_staff_list"); }
void PlaceholderModuleView::redraw_cloud_panel() { record("redraw_cloud_panel"); }
void PlaceholderModuleView::refresh_database_file_info() { record("refresh_database_file_info"); }
void PlaceholderModuleView::save_settings_if_allowed() { record("save_settings_if_allowed"); }

// ---------------------------------------------------------------------------
// Default views

BuiltModuleView make_placeholder_module_view(ModuleView view, QWidget* parent) {
    auto* w = new PlaceholderModuleView(view, parent);
    // One widget fills the view's own port and all three special ports, whichever view it stands
    // for. make_default_module_views takes a special port only from the view it belongs to, so the
    // extra pointers do not replace another view's.
    BuiltModuleView made{w, {}};
    made.ports.at(view) = w;
    made.ports.quotes_port = w;
    made.ports.cloud_panel_port = w;
    made.ports.settings_port = w;
    return made;
}

// Each slot first gets a placeholder factory, then the slots named below are overwritten with real
// views. The factories keep their own copy of the database handle, because they may run long after
// this function has returned, on the first visit to a section.
ModuleViewFactories default_module_view_factories(const db::SharedDatabase& database) {
    ModuleViewFactories f;
    for (std::size_t i = 0; i < kModuleViewCount; ++i) {
        const auto view = static_cast<ModuleView>(i);
        f[i] = [view](QWidget* parent) { return make_placeholder_module_view(view, parent); };
    }
    f[module_view_index(ModuleView::Quotes)] = [database](QWidget* parent) {
        auto* quotes = new qb::QuotesView(database, parent);
        qb::install_quote_view_dialogs(*quotes);
        // The adapter lives as long as the view.
        auto* adapter = new QuotesViewPortAdapter(*quotes);
        // The destroyed signal is sent from the QObject base's destructor, when the QuotesView
        // part no longer exists. Deleting the adapter at that point is fine because it has no
        // destructor code that uses view_; any clean-up added there must keep to that.
        QObject::connect(quotes, &QObject::destroyed, [adapter] { delete adapter; });
        return BuiltModuleView{quotes, {.quotes = adapter, .quotes_port = adapter}};
    };
    f[module_view_index(ModuleView::Finance)] = [database](QWidget* parent) {
        // Least privilege until the shell hands over the signed-in role: no
        // finance data is read before that.
        auto* finance = new ui::finance::FinanceView(database, UserRole::Sales, parent);
        return BuiltModuleView{finance, {.finance = finance}};
    };
    f[module_view_index(ModuleView::Procurement)] = [database](QWidget* parent) {
        // The stored session's role until the shell hands over its own; the
        // first load starts here.
        auto* procurement = new ui::procurement::ProcurementView(database, std::nullopt, parent);
        return BuiltModuleView{procurement, {.procurement = procurement}};
    };
    f[module_view_index(ModuleView::Inventory)] = [database](QWidget* parent) {
        // Least privilege until the shell hands over the signed-in role.
        auto* inventory = new ui::inventory::InventoryView(database, UserRole::Sales, parent);
        return BuiltModuleView{inventory, {.inventory = inventory}};
    };
    f[module_view_index(ModuleView::Catalog)] = [database](QWidget* parent) {
        auto* catalog = new ui::catalog::CatalogView(database, parent);
        return BuiltModuleView{catalog, {.catalog = catalog}};
    };
    f[module_view_index(ModuleView::Dashboard)] = [database](QWidget* parent) {
        auto* dashboard = new ui::dashboard::DashboardView(database, parent);
        return BuiltModuleView{dashboard, {.dashboard = dashboard}};
    };
    f[module_view_index(ModuleView::Customers)] = [database](QWidget* parent) {
        auto* customers = new ui::customers::CustomersView(database, parent);
        return BuiltModuleView{customers, {.customers = customers}};
    };
    f[module_view_index(ModuleView::CloudPanel)] = [database](QWidget* parent) {
        // The session is loaded when the panel is made, not when the factory is, so a panel built
        // on a later visit starts from what is stored at that moment.
        auto* panel = new ui::cloud_panel::CloudPanelView(database, cloud::load_cloud_session(), parent);
        return BuiltModuleView{panel, {.cloud_panel = panel, .cloud_panel_port = panel}};
    };
    f[module_view_index(ModuleView::Settings)] = [database](QWidget* parent) {
        auto* settings = new ui::settings::SettingsView(database, parent);
        return BuiltModuleView{settings, {.settings = settings, .settings_port = settings}};
    };
    return f;
}

ModuleViewSet make_default_module_views(QWidget* parent, const db::SharedDatabase& database) {
    ModuleViewSet set;
    const ModuleViewFactories factories = default_module_view_factories(database);
    for (std::size_t i = 0; i < kModuleViewCount; ++i) {
        const BuiltModuleView made = factories[i](parent);
        set.widgets[i] = made.widget;
        const auto view = static_cast<ModuleView>(i);
        // Only this view's own entry is copied, then the special port that goes with it. Taking
        // over the whole port set on each turn would wipe out the entries gathered before.
        set.ports.at(view) = made.ports.at(view);
        if (view == ModuleView::Quotes) set.ports.quotes_port = made.ports.quotes_port;
        if (view == ModuleView::CloudPanel) set.ports.cloud_panel_port = made.ports.cloud_panel_port;
        if (view == ModuleView::Settings) set.ports.settings_port = made.ports.settings_port;
    }
    return set;
}

// ---------------------------------------------------------------------------
// The shell

namespace {

// Writes commit on worker threads and in every screen; the sidebar's counts
// follow each of them. The news crosses to the UI thread through one relay
// made there, and each shell's timer folds a burst of writes into one load.
QObject* write_relay() {
    // First asked for from an AppShell constructor, so it belongs to the UI thread. A queued call
    // runs in its receiver's thread, which is why the listener can be called from a worker and the
    // timers are still started on the UI thread.
    static QObject* relay = new QObject();  // lives as long as the program
    return relay;
}

// An entry turns null by itself when its shell, and with it the timer, is destroyed. The listener
// skips such entries and the next registration removes them. The list has no lock: it is read and
// changed on the UI thread only.
std::vector<QPointer<QTimer>>& badge_refresh_timers() {
    static std::vector<QPointer<QTimer>> timers;
    return timers;
}

void follow_writes_with(QTimer* timer) {
    // The listener is installed with the first shell, once for the process. Later calls only add
    // their timer to the list.
    static const bool installed = [] {
        QObject* relay = write_relay();
        db::set_write_commit_listener([relay] {
            QMetaObject::invokeMethod(
                relay,
                [] {
                    // A timer already running is left alone, not restarted. With the shell's 150
                    // ms, writes at 0, 40 and 120 ms give one load at 150 ms, and a write at 160
                    // ms starts the next wait. Restarting would let steady writing put the load
                    // off again and again.
                    for (const QPointer<QTimer>& t : badge_refresh_timers())
                        if (t && !t->isActive()) t->start();
                },
                Qt::QueuedConnection);
        });
        return true;
    }();
    (void)installed;
    auto& timers = badge_refresh_timers();
    std::erase_if(timers, [](const QPointer<QTimer>& t) { return t.isNull(); });
    timers.emplace_back(timer);
}

}  // namespace

// loads may be null: the shell then draws the sidebar with empty branding and counts, and its
// requests for loads do nothing. Services, view makers and the index loader can each be supplied
// through options; what is left empty gets the default made here.
AppShell::AppShell(db::SharedDatabase database, ShellLoads* loads, AppShellOptions options, QWidget* parent)
    : QWidget(parent), database_(std::move(database)), loads_(loads) {
    setObjectName(QStringLiteral("app-shell-root"));
    setFocusPolicy(Qt::StrongFocus);

    services_ = options.services ? std::move(options.services)
                                 : std::make_unique<DefaultShellServices>(database_);
    // Services of another type are used as they came, without this callback. The shell is held
    // through a QPointer, so a callback that finds the pointer cleared does nothing.
    if (auto* defaults = dynamic_cast<DefaultShellServices*>(services_.get())) {
        QPointer<AppShell> self(this);
        defaults->set_realtime_callback([self] {
            if (self) self->controller_->on_realtime_change();
        });
    }
    // A supplied loader is wrapped as a single part that returns the whole index. The default
    // below gives one loader for each part instead, so that the parts can be read separately.
    if (options.index_loader) {
        index_parts_ = [given = std::move(options.index_loader)](UserRole role, const std::string& key,
                                                                 bool procurement) {
            return std::vector<QuickJumpPartLoader>{
                [given, role, key, procurement] { return given(role, key, procurement); }};
        };
    } else {
        // The loaders hold the database handle and their arguments by value and do not refer to
        // the shell, so running one does not depend on the shell or the dialog still being there.
        db::SharedDatabase shared = database_;
        index_parts_ = [shared](UserRole role, const std::string& key, bool procurement) {
            std::vector<QuickJumpPartLoader> parts;
            for (const QuickJumpPart part : quick_jump_parts(procurement))
                parts.push_back([shared, part, role, key, procurement] {
                    // A reader of its own: the index never queues behind a view's load or a write.
                    return db::read_on_reader(shared, [&](const db::SharedDatabase& d) {
                        return build_quick_jump_part(d, part, role, key, procurement, default_quick_jump_readers());
                    });
                });
            return parts;
        };
    }

    root_stack_ = new QStackedLayout(this);
    root_stack_->setContentsMargins(0, 0, 0, 0);
    // The first-launch chooser is made when first shown (or asked for): a
    // start with a mode already chosen never lays it out.

    working_ = new QWidget(this);
    working_->setObjectName(QStringLiteral("app-shell-layout"));
    auto* row = new QHBoxLayout(working_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    content_ = new QStackedWidget(working_);
    content_->setObjectName(QStringLiteral("section-content"));
    // With supplied views the widgets exist from here on, and lazy_views_ stays empty. view_built
    // and view_widget tell the two arrangements apart by that.
    if (options.make_views) {
        views_ = options.make_views(content_);
        for (QWidget* w : views_.widgets) content_->addWidget(w);
        for (QWidget* w : views_.widgets) wire_view_events(w);
    } else {
        // Only the start view is made before the first paint; the others on
        // their first visit, each behind a stand-in that keeps what the
        // shell tells it until then.
        ModuleViewFactories factories = default_module_view_factories(database_);
        for (std::size_t i = 0; i < kModuleViewCount; ++i) {
            // A supplied factory replaces the default of its own view alone; the other sections
            // keep theirs.
            if (options.factories[i]) factories[i] = std::move(options.factories[i]);
            const auto view = static_cast<ModuleView>(i);
            // place_view is handed along so that a view made on a later visit is registered, added
            // to the stack and wired just like one made up front.
            lazy_views_[i] = std::make_unique<LazyModuleView>(
                view, std::move(factories[i]), content_, [this, view](QWidget* w) { place_view(view, w); });
        }
        for (auto& lazy : lazy_views_) lazy->stand_in(views_.ports);
    }
    // Must follow the branches above: the controller is given the services and the filled ports,
    // with this shell as the ShellUi it calls back.
    controller_ = std::make_unique<ShellController>(*services_, *this, views_.ports);

    // Every committed write may change a badge ("Xử lý Hỏi giá" after an
    // answer, "Hàng thiếu cần mua" after an order, RMA after a close).
    auto* badge_refresh = new QTimer(this);
    badge_refresh->setObjectName(QStringLiteral("shell-badge-refresh"));
    badge_refresh->setSingleShot(true);
    badge_refresh->setInterval(150);
    // A timeout that comes before start, or while the chooser is shown, is dropped and not put
    // off: there is no sidebar in use then that would show the counts.
    connect(badge_refresh, &QTimer::timeout, this, [this] {
        if (started_ && controller_ && !controller_->first_launch()) controller_->refresh_nav_counts();
    });
    follow_writes_with(badge_refresh);

    // The sidebar goes in front of the content when first needed; a banner
    // of work under way (the start-up stock-link repair) floats over it.
    working_row_ = row;
    auto* column = new QWidget(working_);
    column->setObjectName(QStringLiteral("section-column"));
    content_column_ = new QVBoxLayout(column);
    content_column_->setContentsMargins(0, 0, 0, 0);
    content_column_->setSpacing(0);
    // The stack was made under working_ and moves into the column, together with its place in the
    // layout. place_banner later floats the banner in that same column, whose area is that of the
    // views without the sidebar.
    content_->setParent(column);
    content_column_->addWidget(content_, 1);
    row->addWidget(column, 1);
    root_stack_->addWidget(working_);

    fade_ = new QPropertyAnimation(this);
    fade_->setObjectName(QStringLiteral("section-fade"));
    fade_->setPropertyName("opacity");
    fade_->setDuration(120);
    // The fade starts from a content already well visible: the first frame
    // of a section is its answer to the click, and a fade from nothing
    // would show a blank pane for that frame and the next.
    fade_->setStartValue(kSectionFadeStartOpacity);
    fade_->setEndValue(1.0);
    // Removing the effect lets the views paint directly again. Qt deletes an effect when it is
    // taken off its widget, which is why fade_content_in makes a new one for each fade.
    connect(fade_, &QPropertyAnimation::finished, this, [this] { content_->setGraphicsEffect(nullptr); });

    // Loaded data is not passed with the signals; rerender fetches it from loads_. A signal that
    // comes before start draws nothing, and the first render picks the data up.
    if (loads_) {
        connect(loads_, &ShellLoads::branding_changed, this, [this] { rerender(); });
        connect(loads_, &ShellLoads::badges_changed, this, [this] { rerender(); });
    }
    connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::theme_changed, this, [this](bool) { rerender(); });

    // The condition is checked by the filter through this callback, so shortcuts stay off before
    // start and on the chooser. The filter sits on the shell itself here; start adds it to the
    // window.
    shortcuts_ = new ShellShortcutFilter(
        *controller_, [this] { return started_ && !controller_->first_launch(); }, this);
    installEventFilter(shortcuts_);
}

AppShell::~AppShell() {
    // The window can outlive this shell, while the filter is the shell's child and goes with it.
    if (filtered_window_) filtered_window_->removeEventFilter(shortcuts_);
    // Dialogs hold callbacks into the controller; they go first.
    if (quick_jump_) delete quick_jump_.data();
    if (dialog_) delete dialog_.data();
}

QuickJumpDialog* AppShell::quick_jump_dialog() const { return quick_jump_.data(); }
QDialog* AppShell::shell_dialog() const { return dialog_.data(); }

// Answers without building anything, unlike view_widget. A lazy view is asked for its state; a
// view made up front counts as built as soon as its widget is registered.
bool AppShell::view_built(ModuleView view) const {
    const std::size_t i = module_view_index(view);
    return lazy_views_[i] ? lazy_views_[i]->built() : views_.widgets[i] != nullptr;
}

// The widget has to be in the stack before rerender makes it the current one, since QStackedWidget
// only switches to widgets it already holds.
void AppShell::place_view(ModuleView view, QWidget* widget) {
    views_.widgets[module_view_index(view)] = widget;
    content_->addWidget(widget);
    wire_view_events(widget);
}

// Asking for a lazy section builds its view, so the first visit pays for it here, inside rerender.
// The section must be below kModuleViewCount; rerender limits it before the call.
QWidget* AppShell::view_widget(std::size_t section) {
    if (lazy_views_[section]) return lazy_views_[section]->ensure_built();
    return views_.widgets[section];
}

// The widget's concrete type decides which signals are connected, and each of them ends at the
// controller. A widget of none of these types, such as a placeholder, is left unconnected. Call it
// once for each widget: a second call would connect the signals again and deliver each event
// twice.
void AppShell::wire_view_events(QWidget* w) {
    if (auto* panel = qobject_cast<ui::cloud_panel::CloudPanelView*>(w)) {
        // Queued: the shell's handling of a new session (switching the file,
        // handing the session back) never runs inside one of the panel's steps.
        connect(panel, &ui::cloud_panel::CloudPanelView::cloud_panel_event, this, [this](const CloudPanelEvent& e) {
            // The event is captured by value, because the reference given to the slot is good only
            // while the signal is being delivered.
            QMetaObject::invokeMethod(this, [this, e] { controller_->on_cloud_panel_event(e); }, Qt::QueuedConnection);
        });
    } else if (auto* catalog = qobject_cast<ui::catalog::CatalogView*>(w)) {
        // Not queued, unlike the cloud panel's and the dashboard's events: the controller handles
        // the route inside the view's own emit, so the view's code after the emit runs when the
        // shell may already have changed section.
        connect(catalog, &ui::catalog::CatalogView::route_requested, this,
                [this](const ShellRoute& route) { controller_->on_route_event(route); });
    } else if (auto* procurement = qobject_cast<ui::procurement::ProcurementView*>(w)) {
        connect(procurement, &ui::procurement::ProcurementView::route_requested, this,
                [this](const ShellRoute& route) { controller_->on_route_event(route); });
    } else if (auto* finance = qobject_cast<ui::finance::FinanceView*>(w)) {
        connect(finance, &ui::finance::FinanceView::route_requested, this,
                [this](const ShellRoute& route) { controller_->on_route_event(route); });
    } else if (auto* inventory = qobject_cast<ui::inventory::InventoryView*>(w)) {
        connect(inventory, &ui::inventory::InventoryView::route_requested, this,
                [this](const ShellRoute& route) { controller_->on_route_event(route); });
    } else if (auto* dashboard = qobject_cast<ui::dashboard::DashboardView*>(w)) {
        // Queued: the click that sent it has finished before the shell switches views.
        connect(dashboard, &ui::dashboard::DashboardView::dashboard_event, this, [this](const DashboardEvent& e) {
            QMetaObject::invokeMethod(this, [this, e] { controller_->on_dashboard_event(e); }, Qt::QueuedConnection);
        });
    } else if (auto* customers = qobject_cast<ui::customers::CustomersView*>(w)) {
        connect(customers, &ui::customers::CustomersView::route_requested, this,
                [this](const ShellRoute& route) { controller_->on_route_event(route); });
    } else if (auto* settings = qobject_cast<ui::settings::SettingsView*>(w)) {
        connect(settings, &ui::settings::SettingsView::settings_event, this,
                [this](SettingsEvent e) { controller_->on_settings_event(e); });
    } else if (auto* quotes = qobject_cast<qb::QuotesView*>(w)) {
        connect(quotes, &qb::QuotesView::tab_changed, this,
                [this](std::uint8_t tab) { controller_->on_quotes_tab_changed(tab); });
        // Requests from the quotations view are turned into shell routes first, so they enter the
        // controller through the same on_route_event as those of the other views.
        connect(quotes, &qb::QuotesView::shell_event, this, [this](const qb::ShellRequest& request) {
            controller_->on_route_event(route_for_quotes_request(request));
        });
    }
}

// A second call returns at once, which keeps the window filter and the poller from being installed
// twice. The width is given for the controller's first layout; later widths come from resizeEvent.
void AppShell::start(int viewport_width) {
    if (started_) return;
    // Set before the controller starts: rerender and the shortcuts do nothing while this is false,
    // and a redraw the controller asks for during its own start would be lost.
    started_ = true;
    // Key presses with no focused widget go to the window itself.
    if (window() && window() != this) {
        filtered_window_ = window();
        filtered_window_->installEventFilter(shortcuts_);
    }
    controller_->start(viewport_width);
    // Each poll reads the sync status, the completed runs and the realtime connection anew and
    // hands them over in one call together with the poller's tick.
    poller_ = new ShellStatusPoller(window(), this, [this](std::uint32_t& tick) {
        controller_->apply_cloud_status_tick(services_->read_cloud_sync_status(), services_->completed_sync_runs(),
                                             services_->realtime_connected(), tick);
    }, this);
    rerender();
    // With the focus on the shell itself, the first key presses reach the shortcut filter before
    // the user has clicked anywhere.
    setFocus();
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sizes that arrive before start are skipped, as start is given the width itself.
    if (started_) controller_->update_viewport_width(event->size().width());
}

// --- ShellUi

void AppShell::notify(ShellNotice kind, const std::string& text) {
    QWidget* w = window();
    const QString message = qs(text);
    switch (kind) {
        case ShellNotice::Info: ui::push_info_toast(w, message); break;
        case ShellNotice::Success: ui::push_success_toast(w, message); break;
        case ShellNotice::Warning: ui::push_warning_toast(w, message); break;
        case ShellNotice::Error: ui::push_error_toast(w, message); break;
    }
}

// Nothing is returned here. The counts come back through the badges_changed signal, which redraws
// the sidebar.
void AppShell::start_nav_count_load(UserRole role, const std::string& scope_key, bool signed_out) {
    if (loads_) loads_->reload_sidebar_badges(role, scope_key, signed_out);
}

void AppShell::start_unsynced_count(std::uint64_t request) {
    // The request number travels with the count and comes back unchanged, so that the controller
    // can tell an answer to an earlier question from the one it waits for. A failed count is
    // passed on as its error, not turned into zero.
    ui::run_in_background(this, services_->unsynced_row_counter(),
                          [request](AppShell& shell, Result<std::int64_t> count) {
                              shell.controller_->apply_unsynced_count(request, count);
                          });
}

void AppShell::reload_quick_jump_index() {
    // Without a dialog there is nothing to refresh: open_quick_jump hands each new dialog its own
    // loaders.
    if (quick_jump_) quick_jump_->reload_index();
}

void AppShell::reload_branding() {
    if (loads_) loads_->reload_shell_branding();
}

void AppShell::open_quick_jump() {
    // A second request brings the open dialog to the front instead of putting another on top of
    // it.
    if (quick_jump_) {
        quick_jump_->raise();
        quick_jump_->activateWindow();
        return;
    }
    const cloud::CloudSession& session = controller_->session();
    // When signed out, the dialog gets the commands but an empty list of loaders, so no record is
    // read for the index.
    const bool signed_out = is_online_signed_out(session);
    const UserRole role = cloud::effective_cloud_role(session);
    // Purchase orders and suppliers are not indexed for Sales.
    const bool procurement = shell_permissions_for_role(role).can_view_procurement;
    // Role, scope key and the procurement right are fixed when the dialog opens, and its loaders
    // keep these values for as long as it lives.
    const std::string key = controller_->scope_key();
    quick_jump_ = new QuickJumpDialog(quick_jump_commands_for_session(session), signed_out,
                                      signed_out ? std::vector<QuickJumpPartLoader>{}
                                                 : index_parts_(role, key, procurement),
                                      window());
    // A chosen entry goes through open_route_guarded and not straight to its view, so that the
    // controller decides about leaving the current section.
    connect(quick_jump_.data(), &QuickJumpDialog::entry_chosen, this,
            [this](const ShellRoute& route) { controller_->open_route_guarded(route); });
    quick_jump_->open();
    quick_jump_->input()->setFocus();
}

// Makes the dialog without showing it. The action buttons only call the controller; closing is
// left to close_dialog. A rejection, as by the Escape key, counts as the answer that changes
// nothing: stay, or cancel the switch.
QDialog* AppShell::build_dialog(ShellDialog kind) {
    auto* dialog = new QDialog(window());
    // The dialog deletes itself after closing, and dialog_ then turns null by itself. Code here
    // must test dialog_ before each use.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setFixedWidth(460);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(16, 16, 16, 14);
    col->setSpacing(12);
    // The target mode and the number of unsynced rows must be in the state before the dialog is
    // asked for. They are written into the texts once and do not follow later changes.
    const ShellState& s = controller_->state();

    // The paragraph's name is taken from the dialog's, so each case must set the object name
    // before it calls this: "settings-dirty-dialog" gives "settings-dirty-dialog-body". Called too
    // early, it would leave just "-body".
    auto text_body = [&](const QString& code, const QString& title, const QString& text) {
        auto* body = new QWidget();
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        l->addWidget(ui::dialog_title_header(code, title, QString(), {}, body));
        // The warning is a paragraph: wrapped in the body, never cut in the header's one line.
        auto* paragraph = new QLabel(text, body);
        paragraph->setObjectName(dialog->objectName() + QStringLiteral("-body"));
        paragraph->setWordWrap(true);
        // Plain text keeps characters such as < and & in a message as they are, instead of letting
        // the label read them as markup.
        paragraph->setTextFormat(Qt::PlainText);
        l->addWidget(paragraph);
        col->addWidget(ui::dialog_scroll_body(window(), body, dialog));
    };

    switch (kind) {
        case ShellDialog::UnsavedSettings: {
            dialog->setObjectName(QStringLiteral("settings-dirty-dialog"));
            dialog->setWindowTitle(QStringLiteral("Cài đặt có thay đổi chưa lưu"));
            text_body(QStringLiteral("CẢNH BÁO"), QStringLiteral("Thay đổi Cài đặt hệ thống chưa được lưu"),
                      QStringLiteral("Chọn \"Lưu & Rời đi\" để áp dụng hoặc \"Bỏ thay đổi\" để khôi phục bản gốc."));
            auto* discard = new QPushButton(QStringLiteral("Bỏ thay đổi"));
            discard->setObjectName(QStringLiteral("settings-dirty-discard-leave"));
            ui::set_button_style(discard, "danger", "md");
            connect(discard, &QPushButton::clicked, this, [this] { controller_->settings_discard_and_leave(); });
            // Qt takes a single & in a button's text as the mark of a shortcut letter, so this
            // label goes through the helper to have the sign itself shown.
            auto* save = new QPushButton(ui::literal_mnemonic_text(QStringLiteral("Lưu & Rời đi")));
            save->setObjectName(QStringLiteral("settings-dirty-save-leave"));
            ui::set_button_style(save, "primary", "md");
            connect(save, &QPushButton::clicked, this, [this] { controller_->settings_save_and_leave(); });
            col->addWidget(ui::dialog_footer_with_note_and_buttons(discard, QStringLiteral("settings-dirty-stay"),
                                                                   QStringLiteral("Ở lại"), save, dialog));
            // close_dialog cuts this connection before it closes the dialog, so a dialog answered
            // by one of its buttons does not report "stay" as well.
            connect(dialog, &QDialog::rejected, this, [this] { controller_->settings_stay(); });
            break;
        }
        case ShellDialog::StorageModeDirty: {
            dialog->setObjectName(QStringLiteral("storage-mode-dirty-dialog"));
            dialog->setWindowTitle(QStringLiteral("Cài đặt có thay đổi chưa lưu"));
            text_body(QStringLiteral("CẢNH BÁO"), QStringLiteral("Chuyển chế độ cơ sở dữ liệu khi Cài đặt chưa lưu"),
                      QStringLiteral("Các thay đổi chưa lưu trong Cài đặt thuộc cơ sở dữ liệu hiện tại và sẽ bị hủy khi "
                                     "chuyển chế độ. Hãy ở lại để lưu trước hoặc xác nhận bỏ thay đổi."));
            auto* target = new QLabel(qs(storage_mode_target_label(s.dialog_target_mode)), dialog);
            target->setObjectName(QStringLiteral("storage-mode-dirty-target"));
            col->addWidget(target);
            auto* confirm = new QPushButton(ui::literal_mnemonic_text(QStringLiteral("Bỏ thay đổi & Chuyển chế độ")));
            confirm->setObjectName(QStringLiteral("storage-mode-dirty-confirm"));
            ui::set_button_style(confirm, "danger", "md");
            connect(confirm, &QPushButton::clicked, this, [this] { controller_->storage_dirty_confirm(); });
            col->addWidget(ui::dialog_footer_with_cancel_button(QStringLiteral("storage-mode-dirty-cancel"),
                                                                QStringLiteral("Ở lại để lưu trước"), confirm, dialog));
            connect(dialog, &QDialog::rejected, this, [this] { controller_->storage_dirty_cancel(); });
            break;
        }
        case ShellDialog::UnsyncedRows: {
            dialog->setObjectName(QStringLiteral("unsynced-rows-dialog"));
            const ui::ConfirmTexts texts =
                ui::unsynced_offline_dialog_texts(s.dialog_unsynced_count);
            dialog->setWindowTitle(qs(texts.title));
            text_body(QStringLiteral("CẢNH BÁO"), qs(texts.title), qs(texts.body));
            auto* go = new QPushButton(qs(texts.confirm));
            go->setObjectName(QStringLiteral("unsynced-switch-offline"));
            ui::set_button_style(go, "danger", "md");
            connect(go, &QPushButton::clicked, this, [this] { controller_->unsynced_switch_anyway(); });
            col->addWidget(ui::dialog_footer_with_cancel_button(QStringLiteral("unsynced-stay"), qs(texts.cancel),
                                                                go, dialog));
            connect(dialog, &QDialog::rejected, this, [this] { controller_->unsynced_stay(); });
            break;
        }
        case ShellDialog::None: break;
    }
    // The title is known only now: the manager draws it whole.
    dialog->setFixedWidth(std::max(460, ui::window_title_width_needed(*dialog)));
    return dialog;
}

void AppShell::open_dialog(ShellDialog kind) {
    // The shell shows one dialog of its own at a time. The earlier one is closed without giving an
    // answer to the controller.
    if (dialog_) close_dialog();
    dialog_ = build_dialog(kind);
    // open returns at once and leaves the event loop running. The answer arrives later through the
    // buttons and the rejected signal, so callers must not expect a decision on return.
    dialog_->open();
}

// The order matters: the flag turns away a nested call, and dialog_ is emptied before done runs,
// so that code reached during the closing finds no open dialog and can even set a new one.
void AppShell::close_dialog() {
    if (!dialog_ || closing_dialog_) return;
    closing_dialog_ = true;
    QDialog* d = dialog_.data();
    dialog_.clear();
    // The answer is already carried out: closing must not answer again.
    d->disconnect(this);
    // Deletion on close is put off to the event loop, so this may run inside the click handler of
    // one of the dialog's own buttons.
    d->done(QDialog::Accepted);
    closing_dialog_ = false;
}

void AppShell::close_business_dialogs() {
    close_dialog();
    // Every other dialog of this window (a stock card, a document being
    // edited) answers "cancel" on the next turn of the event loop: none is
    // closed under its own running handler.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || !d->isVisible()) continue;
        // The views parent their dialogs to the shell or to its window.
        QWidget* top = window();
        bool ours = false;
        // The whole chain of parents is walked, since a dialog may be opened from a view or from
        // another dialog. A picker under a document dialog under the window is recognised at the
        // second step; a dialog of some other window matches neither pointer and stays open.
        for (QObject* p = d->parent(); p && !ours; p = p->parent()) ours = p == this || p == top;
        if (!ours) continue;
        QMetaObject::invokeMethod(d, &QDialog::reject, Qt::QueuedConnection);
    }
}

void AppShell::fade_content_in() {
    auto* effect = new QGraphicsOpacityEffect(content_);
    // Set before the effect is attached, so that no frame is painted at full opacity before the
    // fade begins.
    effect->setOpacity(kSectionFadeStartOpacity);
    content_->setGraphicsEffect(effect);
    // Stopping by hand does not emit finished, so the handler that clears the effect does not
    // remove the one just set. The animation then needs its new target, because the former effect
    // was deleted when this one replaced it.
    fade_->stop();
    fade_->setTargetObject(effect);
    fade_->start();
}

// Makes and wires the screen on the first request and returns the same one afterwards. It is const
// so that const accessors can use it, which is why the parent and the receiver of the signals have
// to be reached through a const_cast.
FirstLaunchScreen* AppShell::ensure_first_launch() const {
    if (!first_launch_) {
        auto* self = const_cast<AppShell*>(this);
        first_launch_ = new FirstLaunchScreen(self);
        root_stack_->addWidget(first_launch_);
        connect(first_launch_, &FirstLaunchScreen::mode_chosen, self,
                [self](StorageMode mode) { self->controller_->apply_storage_mode(mode); });
        connect(first_launch_, &FirstLaunchScreen::toggle_theme_requested, self,
                [self] { self->controller_->toggle_theme(); });
    }
    return first_launch_;
}

ShellSidebar* AppShell::ensure_sidebar() const {
    if (!sidebar_) {
        // Made while the working layout is still hidden (the chooser shows,
        // or the window is not up yet), so it appears with it.
        sidebar_ = new ShellSidebar(*controller_, working_);
        sidebar_->set_rows_wait_for_first_paint(true);
        // Position 0 puts the sidebar to the left of the content column, although the column was
        // added in the constructor, long before.
        working_row_->insertWidget(0, sidebar_);
    }
    return sidebar_;
}

// Draws the controller's present state. A call that arrives during a pass, for instance because a
// view being built changes something, only sets render_again_, and the running loop then makes one
// more pass. Passes thus do not nest, and several requests during one pass cost a single repeat.
void AppShell::rerender() {
    if (!started_) return;
    if (rendering_) {
        render_again_ = true;
        return;
    }
    rendering_ = true;
    do {
        render_again_ = false;
        ++renders_;
        const ShellState& s = controller_->state();
        if (controller_->first_launch()) {
            root_stack_->setCurrentWidget(ensure_first_launch());
            first_launch_->refresh_theme_label();
            // In a do-while loop continue goes on to the condition, so a redraw asked for while
            // the chooser was being made is still carried out.
            continue;
        }
        ShellSidebar* sidebar = ensure_sidebar();
        root_stack_->setCurrentWidget(working_);
        const ShellBranding branding = loads_ ? loads_->branding() : ShellBranding{};
        const NavCounts counts = loads_ ? nav_counts_from_badges(loads_->badges()) : NavCounts{};
        sidebar->render(build_sidebar_model(s, counts, branding, ui::is_dark_theme_active()));
        // A section number past the end shows the last view instead of reading outside the array:
        // with nine views, 12 becomes 8.
        QWidget* view = view_widget(std::min<std::size_t>(s.active_section, kModuleViewCount - 1));
        if (content_->currentWidget() != view) content_->setCurrentWidget(view);
        // Theme, branding and badge changes come through here too, so the fade depends on a
        // changed epoch and a refreshed count does not make the page flicker. The new epoch is
        // noted even while the shell is hidden, so that a switch made then is not faded in later.
        if (s.tab_epoch != rendered_tab_epoch_) {
            rendered_tab_epoch_ = s.tab_epoch;
            if (isVisible()) fade_content_in();
        }
    } while (render_again_);
    rendering_ = false;
}

void AppShell::place_banner(QWidget* banner) {
    if (!banner) return;
    // Not in the column's layout: put above the views it pushed the page
    // down under the user's typing when it came, and up again when it went.
    QWidget* column = content_column_->parentWidget();
    banner->setParent(column);
    banner_ = banner;
    // Both are watched because both can move the banner: the column when the window is resized,
    // the banner when its text changes the size it needs.
    column->installEventFilter(this);
    banner->installEventFilter(this);
    place_floating_banner();
    // The banner and the stack of views are siblings in the column, so it has to be raised to be
    // painted over them.
    banner->raise();
}

// At the foot of the views on the left, clear of the toasts on the right.
void AppShell::place_floating_banner() {
    if (!banner_) return;
    QWidget* column = banner_->parentWidget();
    if (!column) return;
    constexpr int kMargin = 16;
    // Clear of the toasts' column on the right (about 380 px).
    const int width = std::max(0, std::min(640, column->width() - 2 * kMargin - 380));
    // A banner with wrapping text needs more height the narrower it is, so its height is asked for
    // at the width just worked out.
    const int height = banner_->hasHeightForWidth() ? banner_->heightForWidth(width) : banner_->sizeHint().height();
    // In a column 700 high, a banner 60 high starts at 700 - 60 - 16 = 624. When the column is too
    // short for it, the banner is held at the top edge instead of starting above it.
    banner_->setGeometry(kMargin, std::max(0, column->height() - height - kMargin), width, height);
}

// Only listens: the event goes on to its receiver. Placing the banner may resize it and so bring
// one more event here, but setting the same geometry again causes no resize, so the exchange
// settles by itself.
bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    if (banner_ && (watched == banner_.data() || watched == banner_->parentWidget()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
         event->type() == QEvent::Show)) {
        // Its own new size (a longer progress text) is taken once the
        // event is over, never inside the banner's own resize.
        QMetaObject::invokeMethod(this, [this] { place_floating_banner(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

AppShell* install_app_shell(MainWindow& window) {
    AppShellOptions options;
    options.services = std::make_unique<DefaultShellServices>(window.database(), cloud_sync_status_hooks());
    auto* shell = new AppShell(window.database(), window.shell_loads(), std::move(options), window.root());
    QWidget* previous = window.set_shell_content(shell);
    // Deleted on a later turn of the event loop, so that a handler of the old content which may
    // still be running can finish first.
    if (previous) previous->deleteLater();
    // Started once the shell is in place, since start looks up window() for the shortcut filter
    // and the poller. The window's width is passed because the shell's own may not be laid out
    // yet.
    shell->start(window.width());
    return shell;
}

}  // namespace zarem::app
