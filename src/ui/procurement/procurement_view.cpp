/*
 * Keeps the lists behind the four procurement tabs and moves data from database reads on
 * background threads into the tables on the UI thread. A reload starts a quick read for the open
 * tab beside a full read of everything; generation numbers decide whether a finished read may
 * still be applied. Accepted data is adopted part by part, with version counters raised and table
 * rows rebuilt, and then notify() signals the change and asks for a redraw. Deep links set the tab
 * and its search text before they reload. Dialogs and toasts are reached through hooks that the
 * constructor fills in.
 */
#include "ui/procurement/procurement_view.h"

#include <algorithm>
#include <memory>

#include <QLineEdit>

#include <fmt/format.h>

#include "cloud/session.h"
#include "db/b2b_ops/po_confirmation.h"
#include "db/suppliers.h"
#include "ui/common/column_sets.h"
#include "ui/common/toast.h"
#include "ui/procurement/backorders_tab.h"
#include "ui/procurement/shortage_po_dialog.h"
#include "ui/procurement/shortage_split_action.h"
#include "ui/procurement/supplier_ap_ledger_dialog.h"
#include "ui/procurement/supplier_delete_dialog.h"
#include "ui/procurement/supplier_finance_dialog.h"
#include "ui/procurement/supplier_form_dialog.h"
#include "ui/procurement/supplier_profile_dialog.h"
#include "ui/procurement/supplier_workbooks.h"
#include "ui/procurement/suppliers_tab.h"
#include "ui/procurement/po_changes.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/po_documents.h"
#include "ui/procurement/procurement_widgets.h"
#include "utils/clock.h"
#include "ui/procurement/receipt_ap_hooks.h"
#include "ui/common/stepped_apply.h"
#include "utils/search.h"
#include "utils/text.h"

namespace zarem::ui::procurement {
namespace {

// The plain cast needs both enums to give the same number to the same list, so a value added or
// moved in one has to change in the other as well.
ProcurementPart part_of(ProcurementTab tab) { return static_cast<ProcurementPart>(tab); }

constexpr const char* kLoadErrorText = "Không thể tải dữ liệu Mua hàng & Cung ứng: {}";

// A null input reads as empty text, so callers need no check of their own.
std::string text_of(const QLineEdit* input) { return input ? input->text().toStdString() : std::string(); }

// The page size is raised to at least 1 before the page index is worked out, so a pager arriving
// with size 0 is treated as one row a page.
void clamp_pager(ListPager& pager, std::size_t rows) {
    pager.page_size = std::max<std::size_t>(pager.page_size, 1);
    clamp_page_index(pager.page, pager.page_size, rows);
}

}  // namespace

// The order matters here: the role is settled before the models and delegates that take it, the
// hooks and frame come next, and the first load runs last because it reads the supplier input and
// the open tab.
ProcurementView::ProcurementView(db::SharedDatabase db, std::optional<UserRole> initial_role, QWidget* parent,
                                 ProcurementLoaders given)
    : QWidget(parent), database(std::move(db)), loaders(std::move(given)) {
    setObjectName(QStringLiteral("procurement-view"));
    role = initial_role ? *initial_role : cloud::effective_cloud_role(cloud::load_cloud_session());
    // Loaders passed in by the caller win, and the empty ones get the real database reads.
    // loaders.first_part gets no default here; when it is empty, start_procurement_part does
    // nothing and the tabs fill from the full load.
    if (!loaders.full) loaders.full = load_procurement_data;
    if (!loaders.suppliers) loaders.suppliers = load_supplier_list;
    if (!loaders.purchase_order) loaders.purchase_order = b2b::load_purchase_order_bundle;
    if (!loaders.supplier) loaders.supplier = db::get_supplier_by_id;
    // window() is looked up when the toast is pushed, not when the hook is made, so the toast goes
    // to the top-level window that holds the view at that moment.
    hooks.warn = [this](const QString& text) { push_warning_toast(window(), text); };
    hooks.notify_error = [this](const QString& text) { push_error_toast(window(), text); };
    hooks.notify_success = [this](const QString& text) { push_success_toast(window(), text); };
    hooks.open_supplier_detail_dialog = [this](const Supplier& s) { open_supplier_profile_dialog(*this, s); };
    hooks.open_supplier_form_dialog = [this](const Supplier& s) { open_supplier_form_dialog(*this, s); };
    hooks.open_new_supplier_form = [this] { open_supplier_form_dialog(*this, std::nullopt); };
    hooks.open_supplier_finance_dialog = [this](const Supplier& s) { open_supplier_finance_dialog(*this, s); };
    hooks.open_supplier_delete_dialog = [this](const std::string& name, std::int64_t id) {
        open_supplier_delete_dialog(*this, name, id);
    };
    hooks.open_supplier_ap_ledger_dialog = [this](const Supplier& s) { open_supplier_ap_ledger_dialog(*this, s); };
    install_supplier_workbook_hooks(*this);

    backorder_table = new BackorderTableDelegate(role, this);
    po_model = new TextRowsModel(purchase_order_columns(role), this);
    supplier_model = new SuppliersTableModel(role, this);
    po_table = new PurchaseOrdersTableDelegate(role, this);
    hooks.open_po_detail_dialog = [this](const b2b::PurchaseOrderBundle& po) { open_po_detail_dialog(*this, po); };
    install_po_document_hooks(*this);
    install_receipt_and_ap_hooks(*this);
    install_po_change_actions(*this);
    install_backorder_actions(*this);
    install_shortage_split_action(*this);
    // The tabs make their search inputs; the view listens to them.
    build_frame();
    subscribe_inputs();

    reload_procurement_data();
    schedule_render();
}

// Call this after the state is in its final shape for the step: changed() runs directly connected
// listeners at once, before the redraw is scheduled, and they read the members as they stand.
void ProcurementView::notify() {
    ++notify_count;
    Q_EMIT changed();
    schedule_render();
}

void ProcurementView::schedule_render() {
    schedule_redraw(this, render_pending_, [this] { render_procurement_view(); });
}

// Every search edit goes back to the first page, since the old page may lie past the end of the
// narrower result. Backorder and order rows are rebuilt from lists already in memory, while the
// supplier search reads the database again and notifies when its result is applied. textChanged
// also fires for setText() and clear() from code, which finish_navigation and
// clear_supplier_search rely on.
void ProcurementView::subscribe_inputs() {
    connect(sourcing_search_input, &QLineEdit::textChanged, this, [this] {
        sourcing_pager.page = 0;
        notify();
    });
    connect(backorder_search_input, &QLineEdit::textChanged, this, [this] {
        backorder_pager.page = 0;
        rebuild_backorder_rows();
        notify();
    });
    connect(po_search_input, &QLineEdit::textChanged, this, [this] {
        po_pager.page = 0;
        rebuild_purchase_order_rows();
        notify();
    });
    connect(supplier_search_input, &QLineEdit::textChanged, this, [this] {
        supplier_pager.page = 0;
        reload_supplier_list();
    });
}

// ---------------------------------------------------------------------------
// Lifecycle

void ProcurementView::clear_lists(bool loaded_after) {
    // Whatever was started before can no longer apply.
    stepped_apply_.cancel();
    // Starting new generations makes full, part and supplier reads still under way fail their
    // is_current checks, so a late result can't refill the lists emptied below.
    load_generation.begin();
    supplier_generation.begin();
    // Drops a deep link whose record is still being read, because its callback compares the number
    // it was started with.
    ++navigation_request_;
    sourcing_requests.clear();
    ++sourcing_data_version;
    sourcing_pager.page = 0;
    backorder_lines.clear();
    reorder_suggestions.clear();
    selected_backorder_ids.clear();
    backorder_pager.page = 0;
    ++backorder_data_version;
    backorder_filter = 0;
    purchase_orders.clear();
    ++po_data_version;
    po_pager.page = 0;
    catalog_items.clear();
    so_code_by_so_item.clear();
    receipts_by_po.clear();
    all_suppliers.clear();
    suppliers.clear();
    ap_by_supplier.clear();
    bank_fee_tolerance_vnd.reset();
    supplier_pager.page = 0;
    load_error.reset();
    // True means there is nothing more to wait for and the lists are simply empty; false means a
    // load is about to follow.
    loaded = loaded_after;
    awaiting_full_ = 0;
    early_parts_ = 0;
    // The tables are refreshed after the lists are emptied, so no row is left that refers to a
    // removed record.
    rebuild_backorder_rows();
    po_model->set_rows({});
    supplier_model->set_rows({}, {});
}

// Used when the role has no access: no load follows, so the empty state is marked as loaded.
void ProcurementView::clear_procurement_data() {
    clear_lists(true);
    notify();
}

// Marks the view as not loaded and then reloads. If the role has no access, the reload clears
// again and sets loaded to true, so the view doesn't stay waiting.
void ProcurementView::reset_procurement_filters() {
    clear_lists(false);
    reload_procurement_data();
    notify();
}

// The new role goes to the models and delegates before the data is touched, so rows that arrive
// later meet the right columns. Losing order management drops the ticked backorder lines, and
// losing access altogether empties every list instead of reloading.
void ProcurementView::apply_procurement_user_role(UserRole new_role) {
    if (new_role == role) return;
    role = new_role;
    backorder_table->set_role(role);
    po_model->set_columns(purchase_order_columns(role));
    supplier_model->set_role(role);
    po_table->set_role(role);
    const ProcurementPermissions perms = permissions();
    if (perms.can_access) {
        if (!perms.can_manage_po) selected_backorder_ids.clear();
        reload_procurement_data();
    } else {
        clear_lists(true);
    }
    notify();
}

// Numbers above 3 are taken as 3, so 9 gives the same tab as 3. A part started here carries the
// generation of the full load that is still running, not a new one; it therefore leaves that load
// valid and is itself discarded if the full load lands first.
void ProcurementView::set_procurement_tab(std::uint8_t tab) {
    const auto next = static_cast<ProcurementTab>(std::min<std::uint8_t>(tab, 3));
    if (next == active_tab) return;
    active_tab = next;
    // A tab visited while the full load still runs reads its own part beside
    // it, rather than waiting for all four.
    if (awaiting_full_ != 0 && !tab_loaded(next)) start_procurement_part(awaiting_full_, part_of(next));
    notify();
    // Drawn at once: the redraw deletes nothing, and the window's next frame
    // then shows the new tab rather than the old one.
    render_procurement_view();
}

void ProcurementView::focus_procurement_search() {
    QLineEdit* input = sourcing_search_input;
    switch (active_tab) {
        case ProcurementTab::Sourcing: input = sourcing_search_input; break;
        case ProcurementTab::Backorders: input = backorder_search_input; break;
        case ProcurementTab::PurchaseOrders: input = po_search_input; break;
        case ProcurementTab::Suppliers: input = supplier_search_input; break;
    }
    // A hidden input is left alone. Selecting the old text lets the next keystroke replace it.
    if (input->isVisible()) {
        input->setFocus(Qt::ShortcutFocusReason);
        input->selectAll();
    }
}

// ---------------------------------------------------------------------------
// Deep links

void ProcurementView::navigate_procurement_view(std::uint8_t tab, const std::string& search,
                                                std::optional<std::int64_t> record_id) {
    // A single record id is passed on as an order id or a supplier id according to the tab; for
    // the other two tabs it is dropped and just the search text counts.
    const auto t = static_cast<ProcurementTab>(std::min<std::uint8_t>(tab, 3));
    navigate_procurement_view(t, search, t == ProcurementTab::PurchaseOrders ? record_id : std::nullopt,
                              t == ProcurementTab::Suppliers ? record_id : std::nullopt);
}

void ProcurementView::navigate_procurement_view(ProcurementTab tab, const std::string& search,
                                                std::optional<std::int64_t> po_id,
                                                std::optional<std::int64_t> supplier_id) {
    // Each navigation takes a new number. If link 5 is still reading its record when link 6
    // arrives, the callback of 5 finds 6 in navigation_request_ and returns without changing the
    // tab or opening a dialog.
    const std::uint64_t request = ++navigation_request_;
    active_tab = tab;
    std::optional<std::string> text;
    if (std::string t = trim_text(search); !t.empty()) text = std::move(t);

    if (tab == ProcurementTab::PurchaseOrders && po_id) {
        po_status_filter = 0;
        const auto it = std::find_if(purchase_orders.begin(), purchase_orders.end(),
                                     [&](const b2b::PurchaseOrderBundle& b) { return b.order.id == *po_id; });
        // An order already in memory finishes at once, without a database read.
        if (it != purchase_orders.end()) {
            finish_navigation(tab, text, *it, std::nullopt);
            return;
        }
        // Not loaded: read it off the UI thread, then go on as if it had been.
        run_in_background(
            this, [shared = database, body = loaders.purchase_order, id = *po_id] { return body(shared, id); },
            [request, tab, text](ProcurementView& view, Result<std::optional<b2b::PurchaseOrderBundle>> found) {
                if (request != view.navigation_request_) return;
                // A failed read and a missing record both end up as an empty optional, so the tab
                // still opens with its search text, just without a detail dialog.
                view.finish_navigation(tab, text, found ? std::move(*found) : std::nullopt, std::nullopt);
            });
        // Shows the chosen tab while the record is still being read; finish_navigation notifies
        // again once it is there.
        notify();
        return;
    }
    if (tab == ProcurementTab::Suppliers && supplier_id) {
        // Looks in all_suppliers, not suppliers, because the supplier search replaces the latter
        // with its narrowed result.
        const auto it = std::find_if(all_suppliers.begin(), all_suppliers.end(),
                                     [&](const Supplier& s) { return s.id == *supplier_id; });
        if (it != all_suppliers.end()) {
            finish_navigation(tab, text, std::nullopt, *it);
            return;
        }
        run_in_background(
            this, [shared = database, body = loaders.supplier, id = *supplier_id] { return body(shared, id); },
            [request, tab, text](ProcurementView& view, Result<std::optional<Supplier>> found) {
                if (request != view.navigation_request_) return;
                view.finish_navigation(tab, text, std::nullopt, found ? std::move(*found) : std::nullopt);
            });
        notify();
        return;
    }
    finish_navigation(tab, text, std::nullopt, std::nullopt);
}

// The record is taken by value, since the reload below may replace or clear the list it came from.
// The search text is set before the reload because the supplier text is an input of the load.
void ProcurementView::finish_navigation(ProcurementTab tab, const std::optional<std::string>& text,
                                        std::optional<b2b::PurchaseOrderBundle> po,
                                        std::optional<Supplier> supplier) {
    ++navigation_request_;
    active_tab = tab;
    auto set_text = [](QLineEdit* input, const std::optional<std::string>& value) {
        // Without a value the input is emptied, so an earlier search can't hide the rows the link
        // leads to.
        input->setText(QString::fromStdString(value.value_or(std::string())));
    };
    switch (tab) {
        case ProcurementTab::Sourcing:
            if (text) sourcing_filter = 3;
            set_text(sourcing_search_input, text);
            // Set explicitly as well, because setText() emits textChanged just when the text
            // differs; following the same link twice would otherwise stay on a later page.
            sourcing_pager.page = 0;
            break;
        case ProcurementTab::Backorders:
            if (text) backorder_filter = 0;
            set_text(backorder_search_input, text);
            backorder_pager.page = 0;
            break;
        case ProcurementTab::PurchaseOrders: {
            std::optional<std::string> shown = text;
            // With no search text, the order's own code is used, so the table behind the dialog
            // narrows to the order. A blank code is skipped and the search stays empty.
            if (!shown && po && !is_blank(po->order.po_code)) shown = trim_text(po->order.po_code);
            if (shown) po_status_filter = 0;
            set_text(po_search_input, shown);
            po_pager.page = 0;
            break;
        }
        case ProcurementTab::Suppliers: {
            std::optional<std::string> shown = text;
            if (!shown && supplier) {
                if (std::string name = supplier_display_name(*supplier); !name.empty()) shown = std::move(name);
            }
            // A changed text first starts a supplier read of its own through the subscription; the
            // reload below begins a new supplier generation, so that read's result is ignored in
            // favour of the full one.
            set_text(supplier_search_input, shown);
            supplier_pager.page = 0;
            break;
        }
    }
    reload_procurement_data();
    if (po) {
        if (hooks.open_po_detail_dialog) hooks.open_po_detail_dialog(*po);
    } else if (supplier) {
        if (hooks.open_supplier_detail_dialog) hooks.open_supplier_detail_dialog(*supplier);
    }
    notify();
}

// ---------------------------------------------------------------------------
// Loads

namespace {

// The lists' figures and chip counts are the heaviest step on a large file:
// made on the pool, beside the read, so the UI thread only adopts them.
void prepare_list_caches(ProcurementSnapshot& loaded) {
    // A cache the loader has already filled is kept. Runs on a background thread, so it works on
    // the snapshot alone and must not touch the view.
    if (!loaded.po_list)
        loaded.po_list = prepare_po_list_cache(loaded.purchase_orders, loaded.receipts_by_po, today_date_text(),
                                               loaded.ap_by_supplier.empty() ? nullptr : &loaded.ap_by_supplier);
    if (!loaded.backorder_list)
        loaded.backorder_list =
            prepare_loaded_backorder_list_cache(loaded.backorder_lines, loaded.bank_fee_tolerance_vnd.value_or(0));
}

}  // namespace

// Raising load_generation invalidates older full and part reads, and raising supplier_generation
// does the same for a running supplier search, whose list this load brings along. awaiting_full_
// then holds this generation until the result lands, which is how the early parts know they are
// still wanted.
void ProcurementView::reload_procurement_data() {
    if (!permissions().can_access) {
        clear_procurement_data();
        return;
    }
    const std::uint64_t mine = load_generation.begin();
    supplier_generation.begin();
    awaiting_full_ = mine;
    // Read here on the UI thread and captured as a copy, because widgets must not be touched from
    // the background work.
    const std::string text = text_of(supplier_search_input);
    // The open tab's part starts first, on a reader of its own: on a large
    // file the full load takes a second or more, and the tab paints its rows
    // from the part meanwhile.
    start_procurement_part(mine, part_of(active_tab));
    run_in_background(
        this,
        load_generation.cancellable([shared = database, text, body = loaders.full] {
            auto loaded = db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return body(d, text); });
            if (loaded) prepare_list_caches(*loaded);
            return loaded;
        }),
        [mine](ProcurementView& view, Result<ProcurementSnapshot> result) {
            view.apply_procurement_load_result(mine, std::move(result));
        });
}

// Reads one tab's lists under an existing generation. The work captures copies of the database
// handle, text and loader, and reaches the view just in the callback.
void ProcurementView::start_procurement_part(std::uint64_t mine, ProcurementPart part) {
    if (!loaders.first_part) return;
    run_in_background(
        this,
        load_generation.cancellable(
            [shared = database, text = text_of(supplier_search_input), part, body = loaders.first_part] {
                auto loaded =
                    db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return body(d, part, text); });
                if (loaded) prepare_list_caches(*loaded);
                return loaded;
            }),
        [mine, part](ProcurementView& view, Result<ProcurementSnapshot> result) {
            view.apply_procurement_first_part(mine, part, std::move(result));
        });
}

// Shared by the early part and the full load. Old lists are swapped into retired instead of being
// destroyed here, and the caller hands them on to be freed. Within a part, the version is raised
// before the cache is adopted under it, and rows are rebuilt last because they read both.
void ProcurementView::adopt_procurement_part(ProcurementPart part, ProcurementSnapshot& r,
                                             ProcurementSnapshot& retired) {
    switch (part) {
        case ProcurementPart::Sourcing:
            retired.sourcing_requests.swap(sourcing_requests);
            sourcing_requests = std::move(r.sourcing_requests);
            ++sourcing_data_version;
            adopt_sourcing_haystacks(sourcing_cache, sourcing_requests, std::move(r.sourcing_haystacks),
                                     sourcing_data_version);
            // The new list may be shorter than the old one, so the current page is pulled back
            // into range.
            clamp_pager(sourcing_pager, sourcing_requests.size());
            break;
        case ProcurementPart::Backorders: {
            retired.backorder_lines.swap(backorder_lines);
            retired.reorder_suggestions.swap(reorder_suggestions);
            retired.backorder_list = std::make_shared<BackorderListCache>(std::move(backorder_cache));
            // A moved-from cache has no dependable contents, so it is replaced by a fresh one
            // before anything is adopted into it.
            backorder_cache = BackorderListCache{};
            // A ticked line whose order was supplied meanwhile is no longer there.
            std::set<std::int64_t> kept;
            // Must run before r.backorder_lines is moved away below. With 11 and 12 ticked and
            // just 12 among the new lines, the selection becomes 12.
            for (const auto& line : r.backorder_lines)
                if (selected_backorder_ids.contains(line.so_item_id)) kept.insert(line.so_item_id);
            selected_backorder_ids = std::move(kept);
            backorder_lines = std::move(r.backorder_lines);
            reorder_suggestions = std::move(r.reorder_suggestions);
            bank_fee_tolerance_vnd = r.bank_fee_tolerance_vnd;
            ++backorder_data_version;
            // The tolerance falls back to 0 exactly as in prepare_list_caches, so the cache is
            // adopted with the same figure it was computed with.
            adopt_backorder_list_cache(backorder_cache, std::move(r.backorder_list), backorder_data_version,
                                       backorder_lines.size(), bank_fee_tolerance_vnd.value_or(0));
            rebuild_backorder_rows();
            break;
        }
        case ProcurementPart::PurchaseOrders:
            retired.purchase_orders.swap(purchase_orders);
            retired.receipts_by_po.swap(receipts_by_po);
            retired.po_list = std::make_shared<PoListCache>(std::move(po_cache));
            po_cache = PoListCache{};
            purchase_orders = std::move(r.purchase_orders);
            receipts_by_po = std::move(r.receipts_by_po);
            ++po_data_version;
            adopt_po_list_cache(po_cache, std::move(r.po_list), po_data_version, purchase_orders.size());
            rebuild_purchase_order_rows();
            break;
        case ProcurementPart::Suppliers:
            retired.all_suppliers.swap(all_suppliers);
            retired.suppliers.swap(suppliers);
            retired.ap_by_supplier.swap(ap_by_supplier);
            all_suppliers = std::move(r.all_suppliers);
            suppliers = std::move(r.suppliers);
            ap_by_supplier = std::move(r.ap_by_supplier);
            // All three supplier containers are replaced first, since the rebuild pairs the rows
            // of the page with their entries in ap_by_supplier.
            rebuild_supplier_rows();
            break;
    }
}

// Comparing awaiting_full_ is needed besides the generation check: after the full load lands its
// generation is still current, but awaiting_full_ is 0, and a slow part would otherwise overwrite
// the newer lists.
void ProcurementView::apply_procurement_first_part(std::uint64_t generation, ProcurementPart part,
                                                   Result<ProcurementSnapshot> result) {
    // Nothing to show early once the full load landed or a newer one began;
    // a failed part waits for the full load, which reports the failure.
    if (!permissions().can_access || !load_generation.is_current(generation) || awaiting_full_ != generation ||
        !result) {
        release_off_ui_thread(std::move(result));
        return;
    }
    ProcurementSnapshot retired;
    adopt_procurement_part(part, *result, retired);
    // One bit per part: parts 0 and 2 set 1 and 4, so early_parts_ becomes 5.
    early_parts_ |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(part));
    release_off_ui_thread(std::pair(std::move(retired), std::move(result)));
    notify();
}

void ProcurementView::apply_procurement_load_result(std::uint64_t generation, Result<ProcurementSnapshot> result) {
    if (!permissions().can_access) {
        clear_procurement_data();
        return;
    }
    if (!load_generation.is_current(generation)) {
        // A stale result is freed on the pool: on a large file freeing its
        // lists here is the longest stall of a tab switch.
        release_off_ui_thread(std::move(result));
        return;
    }
    // Cleared before the steps start, so an early part arriving between two of them is refused.
    awaiting_full_ = 0;
    if (!result) {
        // A failure also counts as loaded, which ends the waiting state. Lists from before are
        // left in place beside the error text.
        loaded = true;
        early_parts_ = 0;
        load_error = fmt::format(fmt::runtime(kLoadErrorText), result.error().message);
        notify();
        return;
    }
    load_error.reset();
    // In slices of a frame each, the open tab's lists first: it paints them
    // while the other tabs' go in on the next turns. The lists replaced are
    // freed on the pool: on a large file, freeing a hundred thousand lines is
    // most of what this step would cost the UI.
    auto r = std::make_shared<ProcurementSnapshot>(std::move(*result));
    // With the orders tab open the order is PurchaseOrders, Sourcing, Backorders, Suppliers; the
    // check below keeps the open part from being added twice.
    std::vector<ProcurementPart> order{part_of(active_tab)};
    for (ProcurementPart part : {ProcurementPart::Sourcing, ProcurementPart::Backorders,
                                 ProcurementPart::PurchaseOrders, ProcurementPart::Suppliers})
        if (part != order.front()) order.push_back(part);
    std::vector<SteppedApply::Step> steps;
    // The steps share the snapshot through r, which lives until the last of them is gone. Each
    // moves a different part out of it, so a step must not run twice. Notifying after each one
    // lets its tab show the rows before the rest are in.
    for (ProcurementPart part : order)
        steps.push_back(single_step([this, r, part] {
            ProcurementSnapshot retired;
            adopt_procurement_part(part, *r, retired);
            early_parts_ |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(part));
            stepped_apply_.retire(std::move(retired));
            notify();
        }));
    // Comes last so that loaded turns true after all four parts are in place; the early bits are
    // no longer needed from then on. Reads that failed singly are reported as a warning here,
    // while the lists that did arrive stay usable.
    steps.push_back(single_step([this, r] {
        ProcurementSnapshot retired;
        retired.catalog_items.swap(catalog_items);
        retired.so_code_by_so_item.swap(so_code_by_so_item);
        catalog_items = std::move(r->catalog_items);
        so_code_by_so_item = std::move(r->so_code_by_so_item);
        stepped_apply_.retire(std::move(retired));
        loaded = true;
        early_parts_ = 0;
        if (auto warning = partial_load_warning(r->failed_reads); warning && hooks.warn)
            hooks.warn(QString::fromStdString(*warning));
        notify();
    }));
    stepped_apply_.start(std::move(steps));
}

// Re-reads the supplier list alone. It notes the current load generation without raising it, so a
// running full load stays valid, but raises its own, so that of two quick keystrokes just the
// later read is applied.
void ProcurementView::reload_supplier_list() {
    if (!permissions().can_access) {
        clear_procurement_data();
        return;
    }
    const std::uint64_t load_gen = load_generation.value();
    const std::uint64_t mine = supplier_generation.begin();
    run_in_background(
        this,
        supplier_generation.cancellable([shared = database, text = text_of(supplier_search_input),
                                         body = loaders.suppliers] {
            return db::read_on_reader(shared, [&](const db::SharedDatabase& d) { return body(d, text); });
        }),
        [load_gen, mine](ProcurementView& view, Result<std::vector<Supplier>> result) {
            view.apply_supplier_list_result(load_gen, mine, std::move(result));
        });
}

void ProcurementView::apply_supplier_list_result(std::uint64_t load_gen, std::uint64_t supplier_gen,
                                                 Result<std::vector<Supplier>> result) {
    if (!permissions().can_access) {
        clear_procurement_data();
        return;
    }
    // Either generation having moved on makes this result outdated. A failed read also returns
    // here and keeps the suppliers already shown.
    if (!load_generation.is_current(load_gen) || !supplier_generation.is_current(supplier_gen) || !result) return;
    suppliers = std::move(*result);
    rebuild_supplier_rows();
    notify();
}

// ---------------------------------------------------------------------------
// Pagers and rows

void ProcurementView::set_sourcing_page(ListPager pager) {
    sourcing_pager = pager;
    // The requested page is checked against the current list, which may have shrunk since the
    // pager was drawn.
    clamp_pager(sourcing_pager, sourcing_requests.size());
    notify();
}

void ProcurementView::set_backorder_page(ListPager pager) {
    backorder_pager = pager;
    rebuild_backorder_rows();
    notify();
}

void ProcurementView::set_po_page(ListPager pager) {
    po_pager = pager;
    rebuild_purchase_order_rows();
    notify();
}

void ProcurementView::set_supplier_page(ListPager pager) {
    supplier_pager = pager;
    rebuild_supplier_rows();
    notify();
}

void ProcurementView::rebuild_backorder_rows() { rebuild_backorder_table_rows(*this); }
void ProcurementView::rebuild_purchase_order_rows() {
    // Clamped against the count of all loaded orders, before the table rows are built from them.
    clamp_pager(po_pager, purchase_orders.size());
    rebuild_po_table_rows(*this);
}
void ProcurementView::rebuild_supplier_rows() {
    // Clamping comes first so that the range cut out below stays within the list. With 45
    // suppliers at 20 a page, page 2 holds rows 40 to 44, and an empty list gives an empty page.
    clamp_pager(supplier_pager, suppliers.size());
    const auto [first, end] = page_row_range(supplier_pager.page, supplier_pager.page_size, suppliers.size());
    std::vector<Supplier> page(suppliers.begin() + static_cast<std::ptrdiff_t>(first),
                               suppliers.begin() + static_cast<std::ptrdiff_t>(end));
    // Only the page's own summaries: the copy stays small on a large file.
    ApBySupplier ap;
    // A supplier without a summary gets no entry, so the model has to cope with a missing id.
    for (const Supplier& s : page)
        if (auto it = ap_by_supplier.find(s.id); it != ap_by_supplier.end()) ap.emplace(it->first, it->second);
    supplier_model->set_rows(std::move(page), std::move(ap));
}

void ProcurementView::clear_supplier_search() {
    supplier_pager.page = 0;
    // Clearing an input that is already empty emits no textChanged, so the reload has to be
    // started by hand in that case.
    if (supplier_search_input->text().isEmpty()) {
        reload_supplier_list();
    } else {
        supplier_search_input->clear();  // heard by the search subscription, which reloads
    }
    notify();
}

// ---------------------------------------------------------------------------
// Events

void ProcurementView::open_purchase_order_event(std::optional<std::int64_t> po_id, const std::string& po_code) {
    // Nothing is opened here: this and the events below emit a route and leave the navigation to
    // whatever is connected to route_requested. The id is optional, so the code travels with it.
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::PurchaseOrder, po_code, po_id));
}

void ProcurementView::open_sales_order_event(std::optional<std::int64_t> so_id, const std::string& so_code) {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::SalesOrders, so_code, so_id));
}

void ProcurementView::open_quote_event(std::int64_t quote_id) {
    // The quote is identified by its id alone, and the code is left empty.
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::OpenQuote, {}, quote_id));
}

void ProcurementView::show_delivery_notes_event() {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::DeliveryNote));
}

}  // namespace zarem::ui::procurement
