// Sales orders and purchase orders in the sync driver.
//   {"sales_orders": [{"so_code", "customer_name", "status", "note", "deposit_required",
//                      "lines": [{"sku", "item_name", "quantity", "unit_price"}]}]}
//   {"sales_order_edits": [{"so_code", "note"}]}
//   {"purchase_orders": [{"po_code", "supplier_name", "status", "note",
//                         "lines": [{"sku", "item_name", "quantity", "unit_cost"}]}]}
//   {"purchase_order_edits": [{"po_code", "note"}]}
// Each written as the signed-in user under the current time; the customer,
// supplier and catalog item are the local rows of that name or SKU.
#include <cstdint>
#include <string>

#include "cloud/session.h"
#include "db/sqlite.h"
#include "tables.h"
#include "utils/timestamps.h"

namespace zarem::sync_driver {

namespace {

using nlohmann::ordered_json;

std::int64_t money(double quantity, std::int64_t price) {
    return static_cast<std::int64_t>(quantity * static_cast<double>(price));
}

Status seed_orders(const db::SharedDatabase& shared, const nlohmann::json& in) {
    const cloud::CloudSession session = cloud::load_cloud_session();
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    for (const auto& o : in.value("sales_orders", nlohmann::json::array())) {
        std::int64_t total = 0;
        for (const auto& l : o.value("lines", nlohmann::json::array()))
            total += money(l.value("quantity", 1.0), l.value("unit_price", std::int64_t{0}));
        const std::string customer = o.value("customer_name", std::string());
        ZTRY(db->execute(
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, note, deposit_required, "
            "subtotal, total_amount, created_by_id, created_by_name, updated_at) "
            "VALUES (?1, (SELECT id FROM customers WHERE name = ?2 ORDER BY id LIMIT 1), ?2, ?3, ?4, ?5, ?6, ?6, "
            "?7, ?8, ?9)",
            o.value("so_code", std::string()), customer, o.value("status", std::string("confirmed")),
            o.value("note", std::string()), o.value("deposit_required", std::int64_t{0}), total, session.user_id,
            session.full_name, o.value("updated_at", utc_now_rfc3339())));
        const std::int64_t id = db->last_insert_rowid();
        for (const auto& l : o.value("lines", nlohmann::json::array())) {
            const double qty = l.value("quantity", 1.0);
            const std::int64_t price = l.value("unit_price", std::int64_t{0});
            ZTRY(db->execute("INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, "
                             "unit_price, net_unit_price, line_total) VALUES (?1, (SELECT id FROM catalog_items "
                             "WHERE sku = ?2 ORDER BY id LIMIT 1), ?2, ?3, ?4, ?5, ?5, ?6)",
                             id, l.value("sku", std::string()), l.value("item_name", std::string()), qty, price,
                             money(qty, price)));
        }
    }
    for (const auto& e : in.value("sales_order_edits", nlohmann::json::array()))
        ZTRY(db->execute("UPDATE sales_orders SET note = ?1, updated_at = ?2 WHERE so_code = ?3",
                         e.value("note", std::string()), utc_now_rfc3339(), e.value("so_code", std::string())));
    for (const auto& o : in.value("purchase_orders", nlohmann::json::array())) {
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
    for (const auto& e : in.value("purchase_order_edits", nlohmann::json::array()))
        ZTRY(db->execute("UPDATE purchase_orders SET note = ?1, updated_at = ?2 WHERE po_code = ?3",
                         e.value("note", std::string()), utc_now_rfc3339(), e.value("po_code", std::string())));
    return tx.commit();
}

ordered_json cloud_id_json(std::optional<std::int64_t> id) { return id ? ordered_json(*id) : ordered_json(nullptr); }

// Orders by code with their lines in order; who created them and when they
// changed differ between installations and are left out.
Result<ordered_json> dump_orders(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    ordered_json out;
    {
        auto st = ZTRY(db->prepare("SELECT id, cloud_id, so_code, customer_name, status, note, deposit_required, "
                                   "deposit_status, paid_amount, total_amount FROM sales_orders ORDER BY so_code"));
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
            ordered_json items = ordered_json::array();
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
    return out;
}

const RegisterDriverTables kOrders{{10, seed_orders, dump_orders}};

}  // namespace

}  // namespace zarem::sync_driver
