/*
 * Turns an entered order line into the values to be stored: the catalog link first, then the
 * texts, then quantity, price and VAT. The order matters, since the name check and the unit
 * default must see what the catalog filled in.
 */
#include "db/b2b_ops/po_line_completion.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "models/money.h"
#include "utils/field_input.h"
#include "utils/text.h"

namespace zarem::b2b {

Result<CompletedPoLine> complete_po_line_from_catalog(db::Connection& conn, const NewPurchaseOrderLine& in,
                                                      std::int32_t default_vat, std::size_t line_number) {
    static constexpr std::string_view kCatalogNamesSql = "SELECT sku, name, unit FROM catalog_items WHERE id = ?1";
    CompletedPoLine l;
    l.sales_order_item_id = in.sales_order_item_id;
    l.catalog_item_id = ZTRY(resolve_catalog_item_id(conn, in.catalog_item_id, in.sku, in.item_name));
    l.sku = trim_text(in.sku);
    l.item_name = trim_text(in.item_name);
    l.unit = trim_text(in.unit);
    // Skips the query when nothing is blank; typed texts win over the catalog's.
    if (l.catalog_item_id && (l.sku.empty() || l.item_name.empty() || l.unit.empty())) {
        auto st = ZTRY(conn.prepare(kCatalogNamesSql));
        ZTRY(st.bind(1, *l.catalog_item_id));
        if (ZTRY(st.step())) {
            if (l.sku.empty()) l.sku = trim_text(st.text_or(0));
            if (l.item_name.empty()) l.item_name = trim_text(st.text_or(1));
            if (l.unit.empty()) l.unit = trim_text(st.text_or(2));
        }
    }
    if (l.item_name.empty()) return fail(fmt::format("Tên vật tư dòng PO #{} không được để trống", line_number));
    if (l.unit.empty()) l.unit = "Cái";
    // Comes after the unit default because the check depends on the unit.
    ZTRY(check_whole_unit_quantity(in.ordered_qty, l.unit, fmt::format("Số lượng đặt mua dòng PO #{}", line_number)));
    l.ordered_qty = in.ordered_qty;
    l.unit_cost = std::max<std::int64_t>(in.unit_cost, 0);
    // 2.5 at 33,333 is 83,332.5 and is stored as 83,333, without VAT.
    l.line_total = round_money(l.ordered_qty * static_cast<double>(l.unit_cost));
    // Tests whether a rate was given, not its value: an explicit 0 stays 0, and 150 becomes 100.
    l.vat_percent = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(in.vat_percent ? *in.vat_percent : default_vat, 0, 100));
    return l;
}

}  // namespace zarem::b2b
