/*
 * Turns short sales-order lines into draft purchase orders in two passes. The first walks the
 * suggestions in the order they come, draws on a per-item pool of incoming stock, and either
 * counts a requested line under a reason or groups it by supplier. The second writes one draft per
 * group. Both run on one locked connection inside one immediate transaction, and what a line still
 * needs depends on what earlier lines drew from the pool.
 */
#include "db/b2b_ops/shortage_split.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/po_confirmation.h"
#include "db/stock_allocation.h"
#include "models/permissions.h"

namespace zarem::b2b {
namespace {

constexpr double kIncomingEpsilon = 1e-9;  // what counts as something coming
constexpr double kCoveredEpsilon = 1e-6;   // what is left of a covered line

constexpr std::string_view kCatalogCostSql = "SELECT cost_price FROM catalog_items WHERE id = ?1";

// `row` points into the `rows` vector of the split, which is const and outlives the groups, so the
// pointer holds as long as `rows` is neither resized nor moved.
struct SplitLine {
    const ReorderSuggestionLine* row = nullptr;
    double qty = 0.0;
};

}  // namespace

Result<ShortageSplitResult> split_shortages_into_draft_pos(const db::SharedDatabase& shared, const Actor& actor,
                                                           const std::vector<std::int64_t>& so_item_ids) {
    if (!procurement_permissions_for_role(actor.role).can_manage_po)
        return fail(kManagePurchaseOrderNotAllowedMessage);
    // Duplicate ids collapse here. An id that matches no suggestion row is neither ordered nor
    // counted.
    const std::unordered_set<std::int64_t> requested(so_item_ids.begin(), so_item_ids.end());
    const bool every_line = requested.empty();

    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    const std::vector<ReorderSuggestionLine> rows = ZTRY(suggest_reorders_by_preferred_supplier(*db));
    const std::int64_t tolerance = std::max<std::int64_t>(ZTRY(db::read_bank_fee_tolerance(*db)), 0);

    // Every row of an item carries the same figure: the first one counts.
    std::unordered_map<std::int64_t, double> incoming;
    for (const ReorderSuggestionLine& r : rows)
        if (r.shortage.catalog_item_id && r.incoming_qty > kIncomingEpsilon)
            incoming.try_emplace(*r.shortage.catalog_item_id, r.incoming_qty);
    // Lowers the item's pool by what it returns, so calling it twice for one line would charge
    // that line twice. An unlinked line gets 0, since the pool is keyed by catalog item.
    auto take_incoming = [&](const StockShortageLine& line, double qty) {
        if (!line.catalog_item_id) return 0.0;
        auto it = incoming.find(*line.catalog_item_id);
        if (it == incoming.end() || !(it->second > kIncomingEpsilon)) return 0.0;
        const double take = std::min(qty, it->second);
        it->second = std::max(it->second - take, 0.0);
        return take;
    };

    ShortageSplitResult out;
    std::map<std::int64_t, std::vector<SplitLine>> by_supplier;  // ascending supplier id
    for (const ReorderSuggestionLine& r : rows) {
        const StockShortageLine& line = r.shortage;
        const bool passes = backorder_line_passes_deposit_gate(line, tolerance);
        if (!every_line && !requested.contains(line.so_item_id)) {
            // Stock arriving is shared out first come first served among the
            // lines allowed to take it, whether or not they are split now.
            if (passes) take_incoming(line, line.shortage_qty);
            continue;
        }
        // The tests run in a fixed order and each ends the line's turn, so a line adds to one
        // count at most: one with neither a supplier nor a passed deposit gate counts as missing a
        // supplier.
        if (!r.preferred_supplier_id) {
            ++out.missing_supplier_count;
            continue;
        }
        if (!passes) {
            ++out.blocked_count;
            continue;
        }
        // With 12 incoming and two lines short of 8 and 10, the first takes 8 and counts as
        // covered; the second takes the last 4 and is ordered for 6.
        const double qty = line.shortage_qty - take_incoming(line, line.shortage_qty);
        if (qty <= kCoveredEpsilon) {
            ++out.covered_count;
            continue;
        }
        by_supplier[*r.preferred_supplier_id].push_back(SplitLine{&r, qty});
    }

    if (!by_supplier.empty()) {
        auto cost_st = ZTRY(db->prepare(kCatalogCostSql));
        // One prepared statement serves all lines, hence the reset before each bind. A missing
        // item, a null cost or a negative one gives 0.
        auto catalog_cost = [&](std::int64_t item) -> Result<std::int64_t> {
            cost_st.reset();
            ZTRY(cost_st.bind(1, item));
            if (!ZTRY(cost_st.step())) return std::int64_t{0};
            const std::int64_t cost = ZTRY(cost_st.get_opt_i64(0)).value_or(0);
            return cost > 0 ? cost : std::int64_t{0};
        };
        for (const auto& [supplier_id, lines] : by_supplier) {
            NewPurchaseOrder order;
            order.supplier_id = supplier_id;
            order.created_by_id = actor.user_id;
            order.lines.reserve(lines.size());
            for (const SplitLine& l : lines) {
                const StockShortageLine& s = l.row->shortage;
                NewPurchaseOrderLine po_line;
                po_line.sales_order_item_id = s.so_item_id;
                po_line.catalog_item_id = s.catalog_item_id;
                po_line.sku = s.sku;
                po_line.item_name = s.item_name;
                po_line.unit = s.unit;
                po_line.ordered_qty = l.qty;
                // No VAT given: the supplier's default applies.
                if (s.estimated_cost_price >= 1) po_line.unit_cost = s.estimated_cost_price;
                else if (s.catalog_item_id) po_line.unit_cost = ZTRY(catalog_cost(*s.catalog_item_id));
                order.lines.push_back(std::move(po_line));
            }
            // A failure here returns before the commit, which also drops the drafts already
            // written for lower supplier ids.
            out.created.push_back(ZTRY(create_purchase_order(*db, actor, order, "draft")));
        }
    }
    ZTRY(tx.commit());
    return out;
}

}  // namespace zarem::b2b
