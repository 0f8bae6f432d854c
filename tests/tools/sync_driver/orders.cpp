// Sales orders and purchase orders in the sync driver.
//   {"sales_orders": [{"so_code", "customer_name", "status", "note", "deposit_required",
//                      "lines": [{"sku", "item_name", "quantity", "unit_price"}]}]}
//   {"sales_order_edits": [{"so_code", "note", "status"}]}  the columns given
//   {"sales_order_lines": [{"so_code", "sku", "item_name", "quantity", "unit_price"}]}
//                          a line added to an order this file holds
//   {"purchase_orders": [{"po_code", "supplier_name", "status", "note",
//                         "lines": [{"sku", "item_name", "quantity", "unit_cost"}]}]}
//   {"purchase_order_edits": [{"po_code", "note"}]}
// Rows that carry an order's code, for following a renumbered order, under
// keys of their own so the tables' own files keep theirs:
//   {"order_delivery_notes": [{"dn_code", "so_code"}]}
//   {"order_goods_receipts": [{"grn_code", "po_code"}]}
//   {"order_payments": [{"ref_type" ("so" or "po"), "ref_code", "amount"}]}
// and the dump's "order_code_copies" lists them by their own code.
//   {"quote_conversions": [{"quote_code"}]}  the highest version of the
//                                             quotation converted to an order
//                                             as the signed-in user does it
// Each written as the signed-in user under the current time; the customer,
// supplier and catalog item are the local rows of that name or SKU.
#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/actor_identity.h"
#include "cloud/session.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/sqlite.h"
#include "tables.h"
#include "utils/timestamps.h"

namespace zarem::sync_driver {

namespace {

using nlohmann::ordered_json;

// The product is cut toward zero rather than rounded: 1.5 at 333 gives 499.5 and is stored as 499.
// Order totals and line totals both go through here one line at a time, so a total equals the sum
// of its lines' totals.
std::int64_t money(double quantity, std::int64_t price) {
    return static_cast<std::int64_t>(quantity * static_cast<double>(price));
}

// Converts in input order and stops at the first quotation that can't be found or converted. These
// conversions run before seed_orders opens its transaction, so a later failure there does not undo
// them through that transaction.
Status convert_quotes(const db::SharedDatabase& shared, const nlohmann::json& in) {
    const cloud::CloudSession session = cloud::load_cloud_session();
    const Actor actor = cloud::session_actor_identity(session, cloud::effective_cloud_role(session));
    for (const auto& c : in.value("quote_conversions", nlohmann::json::array())) {
        b2b::QuoteConversionRequest request;
        {
            // The lock lives only inside this block. The conversion below is given the shared
            // handle, not this lock, so the id is copied into the request and the lock is let go
            // before the call.
            auto db = ZTRY(db::lock_database(shared));
            // The descending sort puts the highest version first, which is the row whose id is
            // taken: with versions 1, 2 and 3 stored, version 3 is converted.
            const auto id = ZTRY(db->query_i64("SELECT id FROM quotes WHERE quote_code = ?1 ORDER BY version DESC",
                                               c.value("quote_code", std::string())));
            if (!id) return fail("sync_driver: không có báo giá " + c.value("quote_code", std::string()));
            request.quote_id = *id;
        }
        ZTRY(b2b::convert_quote_to_sales_order(shared, actor, request));
    }
    return {};
}

// Sections run in a fixed order: conversions, sales orders, added lines, sales order edits,
// purchase orders and their edits, then the rows that refer to orders. Each one can therefore name
// an order created by an earlier section of the same input. An early return leaves before the
// commit at the end.
Status seed_orders(const db::SharedDatabase& shared, const nlohmann::json& in) {
    // Must come before the lock below is taken, since convert_quotes locks the same shared
    // database itself.
    ZTRY(convert_quotes(shared, in));
    const cloud::CloudSession session = cloud::load_cloud_session();
    auto db = ZTRY(db::lock_database(shared));
    // Declared after db so that it is destroyed first, while the connection is still locked.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    for (const auto& o : in.value("sales_orders", nlohmann::json::array())) {
        std::int64_t total = 0;
        // The default's type sets the type that value() returns. 1.0 keeps fractional quantities,
        // where a plain 1 would read 0.5 as 0, and std::int64_t{0} keeps large prices from being
        // narrowed to int. Lines of 2 at 1500 and 0.5 at 333 add up to 3000 + 166 = 3166.
        for (const auto& l : o.value("lines", nlohmann::json::array()))
            total += money(l.value("quantity", 1.0), l.value("unit_price", std::int64_t{0}));
        const std::string customer = o.value("customer_name", std::string());
        // A customer name with no local row gives a null customer_id while the name is still
        // stored; among several rows of one name the lowest id wins. ?6 fills both subtotal and
        // total_amount. An "updated_at" in the input replaces the current time, which lets a
        // caller give an order a chosen age.
        ZTRY(db->execute(
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, note, deposit_required, "
            "subtotal, total_amount, created_by_id, created_by_name, updated_at) "
            "VALUES (?1, (SELECT id FROM customers WHERE name = ?2 ORDER BY id LIMIT 1), ?2, ?3, ?4, ?5, ?6, ?6, "
            "?7, ?8, ?9)",
            o.value("so_code", std::string()), customer, o.value("status", std::string("confirmed")),
            o.value("note", std::string()), o.value("deposit_required", std::int64_t{0}), total, session.user_id,
            session.full_name, o.value("updated_at", utc_now_rfc3339())));
        // Has to be read before the item inserts below, because each of them changes the
        // connection's last row id.
        const std::int64_t id = db->last_insert_rowid();
        for (const auto& l : o.value("lines", nlohmann::json::array())) {
            const double qty = l.value("quantity", 1.0);
            const std::int64_t price = l.value("unit_price", std::int64_t{0});
            // ?5 goes into both unit_price and net_unit_price, so seeded lines carry no discount.
            // An SKU missing from the catalog leaves catalog_item_id null and keeps the SKU text.
            ZTRY(db->execute("INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, "
                             "unit_price, net_unit_price, line_total) VALUES (?1, (SELECT id FROM catalog_items "
                             "WHERE sku = ?2 ORDER BY id LIMIT 1), ?2, ?3, ?4, ?5, ?5, ?6)",
                             id, l.value("sku", std::string()), l.value("item_name", std::string()), qty, price,
                             money(qty, price)));
        }
    }
    for (const auto& l : in.value("sales_order_lines", nlohmann::json::array())) {
        const std::string code = l.value("so_code", std::string());
        // Runs on the same connection and transaction, so it also finds orders inserted just
        // above. An unknown code is an error here, unlike in the edits below, where an UPDATE that
        // matches no row passes silently.
        const auto so_id = ZTRY(db->query_i64("SELECT id FROM sales_orders WHERE so_code = ?1", code));
        if (!so_id) return fail("sync_driver: không có đơn hàng " + code);
        const double qty = l.value("quantity", 1.0);
        const std::int64_t price = l.value("unit_price", std::int64_t{0});
        ZTRY(db->execute("INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, "
                         "unit_price, net_unit_price, line_total) VALUES (?1, (SELECT id FROM catalog_items "
                         "WHERE sku = ?2 ORDER BY id LIMIT 1), ?2, ?3, ?4, ?5, ?5, ?6)",
                         *so_id, l.value("sku", std::string()), l.value("item_name", std::string()), qty, price,
                         money(qty, price)));
        // The new line is a row in another table, so the order itself is stamped too; otherwise
        // its updated_at would not show the change.
        ZTRY(db->execute("UPDATE sales_orders SET updated_at = ?1 WHERE id = ?2", utc_now_rfc3339(), *so_id));
    }
    for (const auto& e : in.value("sales_order_edits", nlohmann::json::array())) {
        // Presence of the key decides, not its value: a missing note leaves the column alone,
        // while an empty string overwrites it. Note and status are separate statements, so an edit
        // may carry either or both.
        if (e.contains("note"))
            ZTRY(db->execute("UPDATE sales_orders SET note = ?1, updated_at = ?2 WHERE so_code = ?3",
                             e.value("note", std::string()), utc_now_rfc3339(), e.value("so_code", std::string())));
        if (e.contains("status"))
            ZTRY(db->execute("UPDATE sales_orders SET status = ?1, updated_at = ?2 WHERE so_code = ?3",
                             e.value("status", std::string()), utc_now_rfc3339(), e.value("so_code", std::string())));
    }
    for (const auto& o : in.value("purchase_orders", nlohmann::json::array())) {
        // Same scheme as for sales orders, with unit_cost as the price: the total is needed for
        // the parent row, so the lines are walked once to add them up and again to insert them.
        std::int64_t total = 0;
        for (const auto& l : o.value("lines", nlohmann::json::array()))
            total += money(l.value("quantity", 1.0), l.value("unit_cost", std::int64_t{0}));
        const std::string supplier = o.value("supplier_name", std::string());
        ZTRY(db->execute("INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, order_date, note, "
                         "total_amount, created_by_id, updated_at) VALUES (?1, (SELECT id FROM suppliers WHERE name "
                         "= ?2 ORDER BY id LIMIT 1), ?2, ?3, '2026-03-01', ?4, ?5, ?6, ?7)",
                         o.value("po_code", std::string()), supplier, o.value("status", std::string("ordered")),
                         o.value("note", std::string()), total, session.user_id,
                         o.value("updated_at", utc_now_rfc3339())));
        // Taken before the items are inserted, for the same reason as the sales order id.
        const std::int64_t id = db->last_insert_rowid();
        for (const auto& l : o.value("lines", nlohmann::json::array())) {
            const double qty = l.value("quantity", 1.0);
            const std::int64_t cost = l.value("unit_cost", std::int64_t{0});
            ZTRY(db->execute("INSERT INTO purchase_order_items (po_id, catalog_item_id, sku, item_name, ordered_qty, "
                             "unit_cost, line_total) VALUES (?1, (SELECT id FROM catalog_items WHERE sku = ?2 "
                             "ORDER BY id LIMIT 1), ?2, ?3, ?4, ?5, ?6)",
                             id, l.value("sku", std::string()), l.value("item_name", std::string()), qty, cost,
                             money(qty, cost)));
        }
    }
    // There is no presence check here as there is for sales orders: an entry without "note" writes
    // an empty note.
    for (const auto& e : in.value("purchase_order_edits", nlohmann::json::array()))
        ZTRY(db->execute("UPDATE purchase_orders SET note = ?1, updated_at = ?2 WHERE po_code = ?3",
                         e.value("note", std::string()), utc_now_rfc3339(), e.value("po_code", std::string())));
    // INSERT ... SELECT copies the order's id, code and customer from the stored row. If no order
    // has the code, the SELECT is empty and nothing is inserted, with no error.
    for (const auto& d : in.value("order_delivery_notes", nlohmann::json::array()))
        ZTRY(db->execute("INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, "
                         "delivery_date, status, created_by_id, updated_at) SELECT ?1, id, so_code, customer_id, "
                         "customer_name, '2026-03-02', 'delivered', ?3, ?4 FROM sales_orders WHERE so_code = ?2",
                         d.value("dn_code", std::string()), d.value("so_code", std::string()), session.user_id,
                         utc_now_rfc3339()));
    // The supplier name comes from the stored purchase order, so the input needs only the two
    // codes; an unknown po_code adds no row.
    for (const auto& g : in.value("order_goods_receipts", nlohmann::json::array()))
        ZTRY(db->execute("INSERT INTO goods_receipts (grn_code, po_id, po_code, supplier_name, receipt_date, "
                         "updated_at) SELECT ?1, id, po_code, supplier_name, '2026-03-02', ?3 FROM purchase_orders "
                         "WHERE po_code = ?2",
                         g.value("grn_code", std::string()), g.value("po_code", std::string()), utc_now_rfc3339()));
    for (const auto& p : in.value("order_payments", nlohmann::json::array())) {
        const std::string type = p.value("ref_type", std::string("so"));
        // Any ref_type other than "po" takes the sales order branch. Both statements use ?1 for
        // the code, ?2 for the amount and ?3 for the time, so one argument list serves both; keep
        // the numbering aligned when changing either. Sixteen random bytes in hex give each
        // payment a 32-character event_id of its own.
        ZTRY(db->execute(type == "po"
                             ? "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, "
                               "partner_name, amount, payment_date, synced, event_id, updated_at) SELECT 'ap', 'po', "
                               "id, po_code, supplier_id, supplier_name, ?2, '2026-03-02', 0, lower(hex(randomblob(16))), "
                               "?3 FROM purchase_orders WHERE po_code = ?1"
                             : "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, "
                               "partner_name, amount, payment_date, synced, event_id, updated_at) SELECT 'ar', 'so', "
                               "id, so_code, customer_id, customer_name, ?2, '2026-03-02', 0, lower(hex(randomblob(16))), "
                               "?3 FROM sales_orders WHERE so_code = ?1",
                         p.value("ref_code", std::string()), p.value("amount", std::int64_t{0}), utc_now_rfc3339()));
    }
    // Everything written since the transaction was opened takes effect here, and a failed commit
    // becomes the result of the whole seed.
    return tx.commit();
}

// An absent id becomes an explicit JSON null, so the key stays in the dump and a row without a
// cloud id can't be confused with one whose id is 0.
ordered_json cloud_id_json(std::optional<std::int64_t> id) { return id ? ordered_json(*id) : ordered_json(nullptr); }

// Orders by code with their lines in order; who created them and when they
// changed differ between installations and are left out.
Result<ordered_json> dump_orders(const db::SharedDatabase& shared) {
    // Held until the function returns, so all sections are read under one lock.
    auto db = ZTRY(db::lock_database(shared));
    // ordered_json keeps keys in the order they are assigned, so the assignments below fix the
    // layout of the output.
    ordered_json out;
    {
        // Sorting by code rather than id keeps the order of the output independent of local row
        // ids. The local id is selected only to look up the lines and is not written out.
        auto st = ZTRY(db->prepare("SELECT id, cloud_id, so_code, customer_name, status, note, deposit_required, "
                                   "deposit_status, paid_amount, total_amount, quote_code, "
                                   "(SELECT q.status FROM quotes q WHERE q.id = sales_orders.quote_id) "
                                   "FROM sales_orders ORDER BY so_code"));
        // Prepared once and run again for each order with a new so_id.
        auto lines = ZTRY(db->prepare("SELECT sku, item_name, ordered_qty, unit_price FROM sales_order_items "
                                      "WHERE so_id = ?1 ORDER BY id"));
        ordered_json orders = ordered_json::array();
        while (ZTRY(st.step())) {
            ordered_json o;
            o["cloud_id"] = cloud_id_json(ZTRY(st.get_opt_i64(1)));
            o["so_code"] = ZTRY(st.get_text(2));
            o["customer_name"] = ZTRY(st.get_text(3));
            o["status"] = ZTRY(st.get_text(4));
            o["note"] = ZTRY(st.get_text(5));
            o["deposit_required"] = ZTRY(st.get_i64(6));
            o["deposit_status"] = ZTRY(st.get_text(7));
            o["paid_amount"] = ZTRY(st.get_i64(8));
            o["total_amount"] = ZTRY(st.get_i64(9));
            // The quotation it was made from, and the status of the row it links to.
            o["quote_code"] = ZTRY(st.get_opt_text(10)).value_or("");
            // Looked up through quote_id, separately from the quote_code text. A filled quote_code
            // beside an empty status here means that the link reaches no local quotation, or one
            // without a status.
            o["linked_quote_status"] = ZTRY(st.get_opt_text(11)).value_or("");
            ordered_json items = ordered_json::array();
            // SQLite refuses to bind a statement that has been stepped and not reset, so this must
            // precede the bind, from the second order on.
            lines.reset();
            ZTRY(lines.bind(1, ZTRY(st.get_i64(0))));
            while (ZTRY(lines.step()))
                items.push_back(ordered_json{{"sku", ZTRY(lines.get_text(0))},
                                             {"item_name", ZTRY(lines.get_text(1))},
                                             {"ordered_qty", ZTRY(lines.get_f64(2))},
                                             {"unit_price", ZTRY(lines.get_i64(3))}});
            o["lines"] = std::move(items);
            orders.push_back(std::move(o));
        }
        out["sales_orders"] = std::move(orders);
    }
    {
        // Same pattern as the sales orders: outer rows by code, with one reused statement for the
        // lines. Getter indexes follow the SELECT list, so a column added in the middle shifts
        // every index after it.
        auto st = ZTRY(db->prepare("SELECT id, cloud_id, po_code, supplier_name, status, note, total_amount, "
                                   "ap_paid_amount FROM purchase_orders ORDER BY po_code"));
        auto lines = ZTRY(db->prepare("SELECT sku, item_name, ordered_qty, unit_cost FROM purchase_order_items "
                                      "WHERE po_id = ?1 ORDER BY id"));
        ordered_json orders = ordered_json::array();
        while (ZTRY(st.step())) {
            ordered_json o;
            o["cloud_id"] = cloud_id_json(ZTRY(st.get_opt_i64(1)));
            o["po_code"] = ZTRY(st.get_text(2));
            o["supplier_name"] = ZTRY(st.get_text(3));
            o["status"] = ZTRY(st.get_text(4));
            o["note"] = ZTRY(st.get_text(5));
            o["total_amount"] = ZTRY(st.get_i64(6));
            o["ap_paid_amount"] = ZTRY(st.get_i64(7));
            ordered_json items = ordered_json::array();
            // Needed before each new bind, as in the sales order loop.
            lines.reset();
            ZTRY(lines.bind(1, ZTRY(st.get_i64(0))));
            while (ZTRY(lines.step()))
                items.push_back(ordered_json{{"sku", ZTRY(lines.get_text(0))},
                                             {"item_name", ZTRY(lines.get_text(1))},
                                             {"ordered_qty", ZTRY(lines.get_f64(2))},
                                             {"unit_cost", ZTRY(lines.get_i64(3))}});
            o["lines"] = std::move(items);
            orders.push_back(std::move(o));
        }
        out["purchase_orders"] = std::move(orders);
    }
    {
        // Runs a query whose first two columns are text and returns its rows as two-element
        // arrays, in the query's own order. It uses the db lock held by the enclosing function.
        const auto pairs = [&](std::string_view sql) -> Result<ordered_json> {
            auto st = ZTRY(db->prepare(sql));
            // Starts as an array so that an empty table is dumped as [] and not as null.
            ordered_json rows = ordered_json::array();
            while (ZTRY(st.step())) rows.push_back(ordered_json::array({ZTRY(st.get_text(0)), ZTRY(st.get_text(1))}));
            return rows;
        };
        ordered_json copies;
        copies["delivery_notes"] = ZTRY(pairs("SELECT dn_code, so_code FROM delivery_notes ORDER BY dn_code"));
        copies["goods_receipts"] = ZTRY(pairs("SELECT grn_code, po_code FROM goods_receipts ORDER BY grn_code"));
        // Payments are labelled by type and amount, since their event_id is random: a purchase
        // order payment of 5000 appears as "po:5000". The final sort on ref_code settles the order
        // of payments that share a label.
        copies["payments"] = ZTRY(pairs("SELECT ref_type || ':' || amount, ref_code FROM payment_records "
                                        "ORDER BY ref_type, amount, ref_code"));
        out["order_code_copies"] = std::move(copies);
    }
    return out;
}

// Nothing else in this file refers to seed_orders or dump_orders; constructing this object is what
// hands them to the driver. Both sit in an unnamed namespace and can't be called by name from
// elsewhere.
const RegisterDriverTables kOrders{{10, seed_orders, dump_orders}};

}  // namespace

}  // namespace zarem::sync_driver
