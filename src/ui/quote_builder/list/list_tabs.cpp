/*
 * Puts the quotation, sales-order and sourcing panels into their tab pages and connects them with
 * the view. State lives in the view's tab objects: a panel's change is written there first, and
 * the filter functions, installed as hooks, then push state and rows into the panel and store the
 * filtered result back in the tab. A handler run after each frame brings the visible panel up to
 * date with role, load error and busy flag. Panels are looked up in the widget tree each time, so
 * callers must expect null before installation.
 */
#include "ui/quote_builder/list/list_tabs.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/list/quote_list_panel.h"
#include "ui/quote_builder/list/quote_row_actions.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/list/so_row_actions.h"
#include "ui/quote_builder/list/sourcing_list_panel.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

template <class Panel>
Panel* panel_in_tab(const QuotesView& view, std::uint8_t tab) {
    if (!view.tab_stack) return nullptr;
    QWidget* page = view.tab_stack->widget(tab);
    // Searches direct children by type, so a panel must have its tab page as parent to be found.
    return page ? page->findChild<Panel*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QVBoxLayout* page_layout(QuotesView& view, std::uint8_t tab) {
    QWidget* page = view.tab_stack->widget(tab);
    // An existing vertical layout is reused, so the panel is added below whatever the page already
    // holds.
    if (auto* layout = qobject_cast<QVBoxLayout*>(page->layout())) return layout;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// A snapshot of what the tab object holds. The filter and the panel's owner_state callback both
// read it here, so they work from the same values.
QuoteListState quote_state_of(const QuotesView& v) {
    const QuoteListTab& tab = v.quote_list();
    return {tab.preset(), tab.mine_only(), tab.pager().page, tab.pager().page_size};
}

SoListState so_state_of(const QuotesView& v) {
    const SalesOrdersTab& tab = v.sales_orders();
    return {tab.status_filter(), tab.pager().page, tab.pager().page_size};
}

// Role, user and load error, handed over only when they changed (each one
// filters again).
void sync_quote_identity(QuotesView& v, QuoteListPanel& panel) {
    if (panel.role() != v.role || panel.user_id() != v.user_id) panel.set_user(v.role, v.user_id);
    if (panel.error() != v.quote_list().load_error()) panel.set_error(v.quote_list().load_error());
}

void sync_so_identity(QuotesView& v, SoListPanel& panel) {
    if (panel.role() != v.role) panel.set_role(v.role);
    if (panel.error() != v.sales_orders().load_error()) panel.set_error(v.sales_orders().load_error());
}

void filter_quote_list(QuotesView& v) {
    QuoteListPanel* panel = quote_list_panel_of(v);
    if (!panel) return;
    // Identity goes first, so that the filtering below already runs with the current role and
    // user.
    sync_quote_identity(v, *panel);
    QuoteListTab& tab = v.quote_list();
    panel->apply_state(quote_state_of(v), tab.take_index());
    // The page is read back from the panel after apply_state, not taken from the state sent in, so
    // the tab records the page the panel ended up with.
    tab.set_filtered(panel->filtered().size(), panel->state().page, panel->model().rows());
}

void filter_so_list(QuotesView& v) {
    SoListPanel* panel = so_list_panel_of(v);
    if (!panel) return;
    sync_so_identity(v, *panel);
    SalesOrdersTab& tab = v.sales_orders();
    // Credit is handed over before apply_state, and the results are read only after it; keep this
    // order when adding inputs.
    panel->set_credit(tab.take_table_credit(), tab.credit_pending());
    panel->apply_state(so_state_of(v), tab.take_index(), tab.take_table_extras());
    tab.set_filtered(panel->filtered().size(), panel->state().page, panel->model().rows());
}

void filter_sourcing_list(QuotesView& v) {
    SourcingListPanel* panel = sourcing_list_panel_of(v);
    if (!panel) return;
    // A new index is passed on only when there is one; the refresh runs either way.
    if (auto index = v.sourcing_requests().take_index()) panel->take_index(std::move(*index));
    panel->refresh();
}

}  // namespace

QuoteListPanel* quote_list_panel_of(const QuotesView& view) { return panel_in_tab<QuoteListPanel>(view, kQuoteListTab); }
SoListPanel* so_list_panel_of(const QuotesView& view) { return panel_in_tab<SoListPanel>(view, kSalesOrderTab); }
SourcingListPanel* sourcing_list_panel_of(const QuotesView& view) {
    return panel_in_tab<SourcingListPanel>(view, kSourcingTab);
}

void install_list_panels(QuotesView& view) {
    // Makes a second call harmless: the quotation panel is then found, and no panel, hook or frame
    // handler is set up twice.
    if (!view.tab_stack || quote_list_panel_of(view)) return;
    QuotesView* v = &view;

    QuoteListPanelCallbacks quote_callbacks;
    quote_callbacks.on_action = [v](const QuoteListAction& a) {
        // The action is copied into the inner lambda, because the parameter is only a reference to
        // the panel's object. The inner lambda works on the view it is given.
        later(*v, [a](QuotesView& target) { (void)dispatch_quote_list_action(target, a); });
    };
    quote_callbacks.on_reload = [v] { reload_quotes_view_data(*v); };
    quote_callbacks.on_new_quote = [v] { later(*v, [](QuotesView& target) { start_new_quote(target); }); };
    quote_callbacks.is_busy = [v] { return v->busy; };
    QuoteListPanelOwner quote_owner;
    quote_owner.on_state_change = [v](const QuoteListState& s) {
        // The tab has to hold the new state before the refilter, since filter_quote_list takes
        // preset, page and page size from the tab and not from the panel.
        v->quote_list().set_state(s.preset, s.mine_only, s.page, s.page_size);
        refilter_quote_list(*v);
    };
    quote_owner.owner_state = [v] { return quote_state_of(*v); };
    quote_owner.search_input = view.quote_list().search_input();
    // The tab page as parent both owns the panel and makes it visible to panel_in_tab.
    auto* quotes = new QuoteListPanel(std::move(quote_callbacks), std::move(quote_owner),
                                      view.tab_stack->widget(kQuoteListTab));
    page_layout(view, kQuoteListTab)->addWidget(quotes);

    SoListPanelCallbacks so_callbacks;
    so_callbacks.on_action = [v](const SoTableAction& a) {
        later(*v, [a](QuotesView& target) { handle_sales_order_row_action(target, a); });
    };
    so_callbacks.on_reload = [v] { reload_sales_order_list(*v); };
    so_callbacks.on_create_standalone = [v] {
        later(*v, [](QuotesView& target) { open_blank_direct_sales_order(target); });
    };
    so_callbacks.is_busy = [v] { return v->busy; };
    SoListPanelOwner so_owner;
    so_owner.on_state_change = [v](const SoListState& s) {
        // Stored before the refilter for the same reason as in the quotation list: so_state_of
        // reads the tab.
        v->sales_orders().set_filter_and_page(s.status_filter, s.page, s.page_size);
        refilter_sales_orders(*v);
    };
    so_owner.owner_state = [v] { return so_state_of(*v); };
    so_owner.search_input = view.sales_orders().search_input();
    auto* orders =
        new SoListPanel(std::move(so_callbacks), std::move(so_owner), view.tab_stack->widget(kSalesOrderTab));
    page_layout(view, kSalesOrderTab)->addWidget(orders);

    auto* sourcing = new SourcingListPanel(view, view.tab_stack->widget(kSourcingTab));
    page_layout(view, kSourcingTab)->addWidget(sourcing);

    // From here on a filter request through the hooks reaches the panels; each function looks its
    // panel up again and does nothing when it is gone.
    view.hooks.apply_quote_list_filter = filter_quote_list;
    view.hooks.apply_so_list_filter = filter_so_list;
    view.hooks.apply_sourcing_list_filter = filter_sourcing_list;

    // After each frame: the visible panel takes what changed outside its own
    // filtering (role, user, a load error, the busy flag).
    // The busy flag each table's buttons were last drawn with.
    struct DrawnBusy {
        bool quotes = false;
        bool orders = false;
    };
    // Shared so that the flags survive from one frame to the next; the lambda's own captures are
    // const, but what the pointer refers to can be changed.
    auto drawn = std::make_shared<DrawnBusy>();
    // The quotation panel is the context object, so this connection ends with it, for all three
    // tabs.
    QObject::connect(&view, &QuotesView::frame_rendered, quotes, [v, drawn] {
        switch (v->tab) {
            case kQuoteListTab:
                if (QuoteListPanel* p = quote_list_panel_of(*v)) {
                    sync_quote_identity(*v, *p);
                    // Buttons are redrawn only when the busy flag differs from the one they were
                    // last drawn with. As each table has its own flag, one hidden during a change
                    // catches up when shown: if busy turns true on the orders tab, the quotation
                    // table still has false and redraws on the first frame after a switch to it.
                    if (drawn->quotes != v->busy) p->redraw_actions();
                    drawn->quotes = v->busy;
                }
                break;
            case kSalesOrderTab:
                if (SoListPanel* p = so_list_panel_of(*v)) {
                    sync_so_identity(*v, *p);
                    if (drawn->orders != v->busy) p->redraw_actions();
                    drawn->orders = v->busy;
                }
                break;
            case kSourcingTab:
                // No flag is compared here: the sourcing panel is refreshed after every frame in
                // which its tab is the current one.
                if (SourcingListPanel* p = sourcing_list_panel_of(*v)) p->refresh();
                break;
            default:
                break;
        }
    });
}

}  // namespace zarem::ui::quote_builder
