/*
 * Reads the warehouse data from the database and shapes it into structs that are already filtered
 * and prepared for searching. The full load and the single-tab loads go through the same two
 * builders, stock_list_from_items and ledger_from_movements, so a partial reload filters and masks
 * exactly as a full one does. Database reads run one after another on the calling thread, while
 * work that needs no database is handed to start_beside and collected through its future. A failed
 * catalog or movement read ends the load that needs it; the other failed reads leave empty or
 * default data behind.
 */
#include "ui/inventory/inventory_loads.h"

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <utility>

#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/stock_card_reads.h"
#include "db/b2b_ops/vendor_returns.h"
#include "db/catalog.h"
#include "db/company_settings_store.h"
#include "db/suppliers.h"
#include "models/permissions.h"
#include "ui/inventory/rma_codes.h"
#include "ui/inventory/stock_search_rows.h"
#include "utils/text.h"

namespace zarem::ui::inventory {

// Keeps positions in ascending order, so the filtered list follows the order of the items. `rows`
// must be parallel to `items`, because rows[i] is read without a bounds check; a blank search
// never looks at it.
std::vector<std::size_t> filter_stock_rows(const std::vector<CatalogItem>& items,
                                           const std::vector<PreparedSearchRow>& rows, StockPillFilter pill,
                                           std::string_view search) {
    const bool blank = trim_text(search).empty();
    const PreparedSearchQuery query = prepare_search_query(search);
    std::vector<std::size_t> out;
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!stock_item_matches_pill_filter(items[i], pill)) continue;
        if (!blank && !prepared_row_matches(rows[i], query)) continue;
        out.push_back(i);
    }
    return out;
}

namespace {

// The items are moved into the result first and every later step reads them there. The figures are
// computed from all items before filtering, so neither the pill nor the search changes them.
StockListData stock_list_from_items(std::vector<CatalogItem> items, IncomingQtyMap incoming, StockPillFilter pill,
                                    std::string_view search) {
    StockListData d;
    d.items = std::move(items);
    d.incoming = std::move(incoming);
    d.kpis = compute_stock_kpis(d.items, d.incoming);
    d.search_rows = prepare_stock_search_rows(d.items);
    d.filtered = filter_stock_rows(d.items, d.search_rows, pill, search);
    return d;
}

// The filter is given the prepared rows, not the raw movements, so type and search are tested
// against what the role is shown.
LedgerData ledger_from_movements(std::vector<db::InventoryMovement> movements, LedgerTypeFilter filter,
                                 bool unmasked, std::string_view search) {
    LedgerData d;
    d.movements = std::move(movements);
    d.prepared = prepare_ledger(d.movements, unmasked);
    d.filtered = filter_prepared_ledger(d.prepared, filter, search);
    return d;
}

Result<std::vector<db::InventoryMovement>> query_ledger(const db::SharedDatabase& shared, std::string_view from,
                                                        std::string_view to, const std::optional<std::string>& kind,
                                                        std::optional<std::size_t> limit) {
    // A limit of 0 gives an empty list without touching the database, whereas an absent limit is
    // passed on to the query as absent.
    if (limit && *limit == 0) return std::vector<db::InventoryMovement>{};
    db::StockCardQuery q;
    q.date_from = std::string(from);
    q.date_to = std::string(to);
    q.movement_type = kind;
    q.limit = limit;
    return db::query_stock_card_movements(shared, q);
}

bool unmasked_for(UserRole role) { return inventory_permissions_for_role(role).can_view_full_ledger; }

// Starts `work` on a thread of its own, to overlap the database reads that
// follow it; where no thread can be had it runs when its result is asked for.
template <class Work>
std::future<std::invoke_result_t<Work&>> start_beside(Work work) {
    // The work sits behind a shared pointer because std::async copies the callable it is given:
    // copying `run` copies a pointer, not the captured rows, and work that can only be moved is
    // accepted too. Calling through the pointer also reaches a non-const object, which a mutable
    // lambda needs.
    auto held = std::make_shared<Work>(std::move(work));
    auto run = [held] { return (*held)(); };
    try {
        return std::async(std::launch::async, run);
    } catch (const std::system_error&) {
        // The failed attempt used up only a copy of `run`, so the work is still whole. A deferred
        // task runs on the thread that calls get(), and an exception from the work surfaces there
        // in both cases.
        return std::async(std::launch::deferred, run);
    }
}

}  // namespace

Result<StockListData> load_stock_list(const db::SharedDatabase& shared, StockPillFilter pill,
                                      std::string_view search) {
    // The records are built beside the read of the incoming quantities.
    auto rows = ZTRY(db::read_catalog_rows(shared));
    auto items = start_beside([rows = std::move(rows)] { return db::build_catalog_items(rows); });
    // A failure here becomes an empty map, so the list still loads and its incoming total is 0.
    auto incoming = b2b::load_incoming_qty_by_item(shared);
    return stock_list_from_items(items.get(), incoming ? std::move(*incoming) : IncomingQtyMap{}, pill, search);
}

Result<LedgerData> load_stock_ledger(const db::SharedDatabase& shared, std::string_view date_from,
                                     std::string_view date_to, const std::optional<std::string>& kind,
                                     LedgerTypeFilter filter, UserRole role, std::string_view search,
                                     std::optional<std::size_t> limit) {
    auto movements = ZTRY(query_ledger(shared, date_from, date_to, kind, limit));
    return ledger_from_movements(std::move(movements), filter, unmasked_for(role), search);
}

Result<InventoryViewData> load_inventory_view_data_task(const db::SharedDatabase& shared,
                                                        const InventoryLoadRequest& r) {
    InventoryViewData d;
    auto rows = ZTRY(db::read_catalog_rows(shared));
    auto incoming = b2b::load_incoming_qty_by_item(shared);
    if (!incoming) d.failed_reads.emplace_back("hàng đang về");
    // Building the catalog records and folding them for the stock search
    // need no database, so they run beside the reads of the other tabs
    // rather than before them.
    auto stock = start_beside([rows = std::move(rows), incoming = incoming ? std::move(*incoming) : IncomingQtyMap{},
                               pill = r.stock_filter, search = r.stock_search]() mutable {
        auto items = db::build_catalog_items(rows);
        // The raw rows are released once the items exist, so they do not take up memory while the
        // search rows are prepared. This is one reason the lambda is mutable.
        rows = {};
        return stock_list_from_items(std::move(items), std::move(incoming), pill, search);
    });

    // If this read fails, the early return destroys `stock`. The future of a started thread waits
    // in its destructor, so the function does not return before the records are built.
    auto movements = ZTRY(query_ledger(shared, r.ledger_date_from, r.ledger_date_to, r.ledger_kind, r.ledger_limit));
    const bool unmasked = unmasked_for(r.role);
    d.ledger = ledger_from_movements(std::move(movements), r.ledger_type_filter, unmasked, r.ledger_search);
    // Both callbacks run on this thread and receive a reference into the local result, so they
    // must copy whatever they want to keep. The ledger goes first because it is ready now, while
    // the stock list may still have to be waited for.
    if (r.ledger_ready) r.ledger_ready(d.ledger);
    if (r.stock_ready) {
        // get() leaves the future without a state, which is why valid() is tested before the
        // collection at the end. Without a callback the stock work simply goes on beside the
        // remaining reads.
        d.stock = stock.get();
        r.stock_ready(d.stock);
    }

    // The notes are read before the orders so that their search texts are
    // folded while the orders are read. Nothing touches the notes until the
    // folding is collected below.
    auto notes = b2b::list_delivery_notes_scoped(shared, r.role, r.user_id);
    if (notes) d.delivery_notes = std::move(*notes);
    // The lambda holds a reference to a member of `d`. `d` is declared before the future and
    // therefore destroyed after it, so the list outlives the thread even if an exception leaves
    // the function early.
    auto note_haystacks = start_beside([&all = std::as_const(d.delivery_notes)] {
        std::vector<std::string> out;
        out.reserve(all.size());
        for (const auto& n : all) out.push_back(fold_vietnamese_letters(delivery_note_search_haystack(n)));
        return out;
    });
    if (auto orders = b2b::list_sales_orders_scoped(shared, r.role, r.user_id))
        d.sales_orders = std::move(*orders);
    else
        d.failed_reads.emplace_back("đơn hàng");
    // Reported only now, so a failed order read is listed ahead of a failed note read.
    if (!notes) d.failed_reads.emplace_back("phiếu xuất kho");
    if (auto tickets = b2b::list_customer_rma_tickets_scoped(shared, r.role, r.user_id))
        d.rma_tickets = std::move(*tickets);
    else
        d.failed_reads.emplace_back("phiếu RMA");
    if (auto lines = b2b::list_rma_ticket_items_by_ticket(shared))
        d.rma_items_by_ticket = std::move(*lines);
    else
        d.failed_reads.emplace_back("dòng hàng RMA");
    if (r.load_suppliers) {
        if (auto suppliers = db::list_suppliers(shared))
            d.suppliers = std::move(*suppliers);
        else
            d.failed_reads.emplace_back("nhà cung cấp");
    }
    // Unlike the reads above, a failed settings read is not added to failed_reads; a default
    // CompanySettings takes its place.
    const CompanySettings settings = load_company_settings(shared).value_or(CompanySettings{});
    d.credit_control_mode = settings.credit_control_mode;
    // A negative tolerance counts as none: -5000 becomes 0.
    d.bank_fee_tolerance_vnd = std::max<std::int64_t>(settings.bank_fee_tolerance_vnd, 0);

    // Folded once here, so a key stroke in the two searches costs substring tests only.
    d.rma_haystacks.reserve(d.rma_tickets.size());
    // Static and const so that the conditional below yields a reference in both branches and
    // copies no lines. A ticket without lines still gets a haystack, which keeps rma_haystacks
    // parallel to rma_tickets.
    static const std::vector<RmaTicketItem> kNoLines;
    for (const RmaTicket& t : d.rma_tickets) {
        auto it = d.rma_items_by_ticket.find(t.id);
        d.rma_haystacks.push_back(
            fold_vietnamese_letters(rma_ticket_search_haystack(t, it == d.rma_items_by_ticket.end() ? kNoLines : it->second)));
    }
    // Both futures are collected before `d` is returned, since the folding thread reads
    // d.delivery_notes until this get() comes back.
    d.delivery_note_haystacks = note_haystacks.get();
    if (stock.valid()) d.stock = stock.get();
    return d;
}

// Reads the item's movements, then sums the open reservations on it into one row per sales order.
Result<StockCardData> load_stock_card_task(const db::SharedDatabase& shared, const StockCardRequest& r) {
    StockCardData d;
    db::StockCardQuery q;
    q.catalog_item_id = r.catalog_item_id;
    d.movements = ZTRY(db::query_stock_card_movements(shared, q));
    auto lines = b2b::list_reserved_order_lines_for_item(shared, r.role, r.user_id, r.catalog_item_id);
    // The reservations are secondary: without them the card still shows the movements.
    if (!lines) return d;
    const std::string sku = trim_text(r.sku);
    for (const b2b::ReservedOrderLine& line : *lines) {
        const std::string status = ascii_lower(trim_text(line.status));
        if (status == "cancelled" || status == "delivered" || status == "completed") continue;
        // Written as a negated comparison so that a quantity that is not a number is skipped as
        // well.
        if (!(line.reserved_qty > kQtyEpsilon)) continue;
        const bool linked = line.catalog_item_id && *line.catalog_item_id == r.catalog_item_id;
        // The SKU counts only for a line that has no catalog id. A line linked to another item is
        // left out even when its SKU text is the same, and an empty SKU matches nothing.
        const bool by_sku =
            !line.catalog_item_id && !sku.empty() && equals_ignore_ascii_case(trim_text(line.sku), sku);
        if (!linked && !by_sku) continue;
        // Lines come grouped by order, newest order first.
        if (d.reservations.empty() || d.reservations.back().so_id != line.so_id) {
            StockCardReservation row;
            row.so_id = line.so_id;
            row.so_code = line.so_code;
            row.customer_name = line.customer_name;
            row.reservation_expires_at = line.reservation_expires_at;
            d.reservations.push_back(std::move(row));
        }
        // Taken after the push_back above, which may move the rows. Lines of one order add up
        // here: reserved quantities 2 and 3 give a single row with 5, under the code and customer
        // of the first line kept.
        StockCardReservation& row = d.reservations.back();
        row.reserved_qty += std::max(line.reserved_qty, 0.0);
        row.ordered_qty += std::max(line.ordered_qty, 0.0);
        row.delivered_qty += std::max(line.delivered_qty, 0.0);
    }
    return d;
}

}  // namespace zarem::ui::inventory
