/*
 * Fetches the sales order lines that hold a reservation and either point to the given catalog item
 * or to none. The role picks one of two queries, and with it the numbering of the bound
 * parameters. Both queries must select the same ten columns in the same order, because a single
 * loop decodes the rows by position.
 */
#include "db/b2b_ops/stock_card_reads.h"

#include "db/b2b_ops/sales_orders.h"
#include "utils/text.h"

namespace zarem::b2b {

namespace {

// A macro rather than a constant, because adjacent literals join at compile time and kAllSql can
// stay a constexpr view. owned_sql spells out the same columns by hand, so a change here has to be
// made there and in the row loop too.
#define ZAREM_RESERVED_LINES_SELECT                                                                     \
    "SELECT so.id, so.so_code, so.customer_name, so.status, so.reservation_expires_at, soi.catalog_item_id, " \
    "soi.sku, soi.ordered_qty, soi.reserved_qty, soi.delivered_qty "                                        \
    "FROM sales_order_items soi JOIN sales_orders so ON so.id = soi.so_id WHERE soi.reserved_qty > 1e-9 "
constexpr std::string_view kOrder = " ORDER BY so.id DESC, soi.id ASC";
// Every role but Sales: the item as ?1.
constexpr std::string_view kAllSql = ZAREM_RESERVED_LINES_SELECT
    "AND (soi.catalog_item_id = ?1 OR soi.catalog_item_id IS NULL) ORDER BY so.id DESC, soi.id ASC";
#undef ZAREM_RESERVED_LINES_SELECT

// Sales: the ownership test binds the user as ?1, the item is ?2.
const std::string& owned_sql() {
    // Built on the first call and kept until the program ends, so the view handed to prepare stays
    // valid.
    static const std::string s =
        std::string("SELECT so.id, so.so_code, so.customer_name, so.status, so.reservation_expires_at, "
                    "soi.catalog_item_id, soi.sku, soi.ordered_qty, soi.reserved_qty, soi.delivered_qty "
                    "FROM sales_order_items soi JOIN sales_orders so ON so.id = soi.so_id WHERE soi.reserved_qty > 1e-9 "
                    "AND (soi.catalog_item_id = ?2 OR soi.catalog_item_id IS NULL) AND ") +
        std::string(sales_order_owned_by_user_sql()) + std::string(kOrder);
    return s;
}

}  // namespace

Result<std::vector<ReservedOrderLine>> list_reserved_order_lines_for_item(const db::SharedDatabase& shared,
                                                                          UserRole role, std::string_view user_id,
                                                                          std::int64_t catalog_item_id) {
    const std::string user = trim_text(user_id);
    // Answered before the lock is taken; a user id of blanks only counts as missing, since it was
    // trimmed above.
    if (role == UserRole::Sales && user.empty()) return std::vector<ReservedOrderLine>{};
    auto db = ZTRY(db::lock_database(shared));
    const bool owned = role == UserRole::Sales;
    auto st = ZTRY(db->prepare(owned ? std::string_view(owned_sql()) : kAllSql));
    if (owned) {
        ZTRY(st.bind(1, user));
        ZTRY(st.bind(2, catalog_item_id));
    } else {
        ZTRY(st.bind(1, catalog_item_id));
    }
    std::vector<ReservedOrderLine> out;
    while (ZTRY(st.step())) {
        ReservedOrderLine l;
        l.so_id = ZTRY(st.get_i64(0));
        l.so_code = st.text_or(1);
        l.customer_name = st.text_or(2);
        l.status = st.text_or(3);
        l.reservation_expires_at = st.text_or(4);
        // Stays empty for a line linked to no item; the query returns such lines whichever item
        // was asked for.
        l.catalog_item_id = ZTRY(st.get_opt_i64(5));
        l.sku = st.text_or(6);
        l.ordered_qty = st.f64_or(7, 0.0);
        l.reserved_qty = st.f64_or(8, 0.0);
        l.delivered_qty = st.f64_or(9, 0.0);
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace zarem::b2b
