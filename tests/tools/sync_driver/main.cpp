// An installation of the program reduced to what the synchronisation tests
// need, one action per call:
//
//   zarem_sync_driver DATA_DIR seed FILE   rows of FILE (JSON) into the Online database
//                                          (customers, suppliers, catalog, movements, quotations,
//                                          sourcing requests and answers), deletions and settings
//                                          edits made as the signed-in user
//   zarem_sync_driver DATA_DIR sync [full] one synchronisation run; its summary on stdout
//   zarem_sync_driver DATA_DIR dump        the business tables as canonical JSON on stdout
//   zarem_sync_driver DATA_DIR voucher_codes
//                                          [ref_code, amount, the code the program shows] of
//                                          each voucher, by code, amount and id
//
// The document tables (orders, delivery notes, payments, RMA tickets) each
// have a file beside this one that registers its seed and dump (tables.h).
//
// DATA_DIR stands for the user's data folder (where a test signed a user in),
// so two folders are two installations. Tests only.
#include <chrono>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tables.h"

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/quote_ops.h"
#include "db/b2b_ops/supplier_deletion.h"
#include "db/catalog_writes.h"
#include "db/connection.h"
#include "db/customers.h"
#include "db/sqlite.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace {

using nlohmann::ordered_json;
using namespace zarem;

// This installation's clock off the server's by the seconds a file
// "clock_offset_seconds" in its data folder holds, as a PC whose clock was
// set wrong: every time it stamps reads it.
class OffClock : public Clock {
public:
    OffClock(std::shared_ptr<const Clock> real, std::chrono::seconds off) : real_(std::move(real)), off_(off) {}
    std::chrono::system_clock::time_point utc_now() const override { return real_->utc_now() + off_; }
    LocalDateTime local_at(std::chrono::system_clock::time_point utc) const override { return real_->local_at(utc); }

private:
    std::shared_ptr<const Clock> real_;
    std::chrono::seconds off_;
};

void install_clock_of(const std::string& folder) {
    std::ifstream file(folder + "/clock_offset_seconds");
    long long seconds = 0;
    if (file >> seconds && seconds != 0)
        set_clock(std::make_shared<OffClock>(current_clock(), std::chrono::seconds(seconds)));
}

int fail_with(const std::string& text) {
    std::cerr << text << "\n";
    return 1;
}

// Catalog items by SKU: {"catalog_items": [{sku, name, stock_qty, sell_price}]}
// inserts, {"catalog_edits": [{"sku": S, "sell_price": P, "description": D}]} changes
// the price (and the description when given), {"movements": [{"sku": S, "movement_type": "out", "qty": Q, "reference_code": C}]}
// records a stock movement here as the program does: the item's stock
// moves and the movement waits for the push. Times are now unless given.
Status seed_catalog(db::Connection& db, const nlohmann::json& in) {
    for (const auto& c : in.value("catalog_items", nlohmann::json::array())) {
        ZTRY(db.execute("INSERT INTO catalog_items (sku, name, stock_qty, sell_price, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)",
                        c.value("sku", std::string()), c.value("name", std::string()), c.value("stock_qty", 0.0),
                        c.value("sell_price", std::int64_t{0}), c.value("updated_at", utc_now_rfc3339())));
    }
    for (const auto& e : in.value("catalog_edits", nlohmann::json::array())) {
        ZTRY(db.execute("UPDATE catalog_items SET sell_price = ?1, updated_at = ?2 WHERE sku = ?3",
                        e.value("sell_price", std::int64_t{0}), e.value("updated_at", utc_now_rfc3339()),
                        e.value("sku", std::string())));
        if (e.contains("description"))
            ZTRY(db.execute("UPDATE catalog_items SET description = ?1 WHERE sku = ?2",
                            e["description"].get<std::string>(), e.value("sku", std::string())));
    }
    for (const auto& m : in.value("movements", nlohmann::json::array())) {
        const std::string sku = m.value("sku", std::string());
        const std::string kind = m.value("movement_type", std::string("out"));
        const double qty = m.value("qty", 0.0);
        const double delta = kind == "in" || kind == "po_receipt" ? qty : -qty;
        ZTRY(db.execute("UPDATE catalog_items SET stock_qty = stock_qty + ?1 WHERE sku = ?2", delta, sku));
        ZTRY(db.execute("INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
                        "stock_after, reference_code, created_at, event_id, synced) SELECT id, sku, name, ?2, ?3, "
                        "stock_qty, ?5, datetime('now'), ?4, 0 FROM catalog_items WHERE sku = ?1",
                        sku, kind, delta, new_event_id(), m.value("reference_code", std::string())));
    }
    return {};
}

// The catalog by SKU and the ledger in order, with what says whether each
// row is tied to the cloud, not the ids themselves.
Status dump_catalog(db::Connection& db, ordered_json& out) {
    ordered_json items = ordered_json::array();
    {
        auto st = ZTRY(db.prepare("SELECT sku, name, stock_qty, sell_price, cloud_id IS NOT NULL FROM catalog_items "
                                  "ORDER BY sku, name"));
        while (ZTRY(st.step())) {
            ordered_json c;
            c["sku"] = ZTRY(st.get_text(0));
            c["name"] = ZTRY(st.get_text(1));
            c["stock_qty"] = ZTRY(st.get_f64(2));
            c["sell_price"] = ZTRY(st.get_i64(3));
            c["linked"] = ZTRY(st.get_bool(4));
            items.push_back(std::move(c));
        }
    }
    ordered_json movements = ordered_json::array();
    {
        auto st = ZTRY(db.prepare("SELECT sku, movement_type, qty_delta, synced, cloud_id IS NOT NULL "
                                  "FROM inventory_movements ORDER BY event_id, id"));
        while (ZTRY(st.step())) {
            ordered_json m;
            m["sku"] = ZTRY(st.get_text(0));
            m["movement_type"] = ZTRY(st.get_text(1));
            m["qty_delta"] = ZTRY(st.get_f64(2));
            m["synced"] = ZTRY(st.get_bool(3));
            movements.push_back(std::move(m));
        }
    }
    out["catalog_items"] = std::move(items);
    out["inventory_movements"] = std::move(movements);
    return {};
}

// Customers by name: {"customers": [{...}]} inserts, {"customer_edits":
// [{"name": N, ...}]} changes the named customer's other given columns.
// Without an updated_at the row takes the current time, as an edit here does.
Status seed(const db::SharedDatabase& shared, const nlohmann::json& in) {
    static constexpr const char* kColumns[] = {"name", "company_name", "tax_code", "phone", "email",
                                               "address", "note", "owner_sales_id", "owner_sales_name"};
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    for (const auto& c : in.value("customers", nlohmann::json::array())) {
        auto st = ZTRY(db->prepare(
            "INSERT INTO customers (name, company_name, tax_code, phone, email, address, note, owner_sales_id, "
            "owner_sales_name, credit_limit, payment_terms_days, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"));
        int i = 0;
        for (const char* col : kColumns) ZTRY(st.bind(++i, c.value(col, std::string())));
        ZTRY(st.bind(10, c.value("credit_limit", std::int64_t{0})));
        ZTRY(st.bind(11, c.value("payment_terms_days", std::int64_t{0})));
        ZTRY(st.bind(12, c.value("updated_at", utc_now_rfc3339())));
        ZTRY(st.run());
    }
    // {"forget_customer_versions": true}: the customers as a file of an
    // earlier build holds them, without the cloud version of their copy.
    if (in.value("forget_customer_versions", false)) ZTRY(db->execute("UPDATE customers SET cloud_updated_at = ''"));
    for (const auto& e : in.value("customer_edits", nlohmann::json::array())) {
        for (const char* col : kColumns) {
            if (std::string(col) == "name" || !e.contains(col)) continue;
            // The column name comes from the closed list above, never from the file.
            auto st = ZTRY(db->prepare(std::string("UPDATE customers SET ") + col +
                                       " = ?1, updated_at = ?2 WHERE name = ?3"));
            ZTRY(st.bind_all(e[col].get<std::string>(), e.value("updated_at", utc_now_rfc3339()),
                             e["name"].get<std::string>()));
            ZTRY(st.run());
        }
    }
    ZTRY(seed_catalog(*db, in));
    return tx.commit();
}

// Suppliers and company settings, and deletions through the program's own
// deletes (so they leave the tombstones a user's deletion leaves), as the
// signed-in user: {"suppliers": [{...}]} inserts, {"supplier_edits":
// [{"name": N, "note": …}]} changes the named supplier's note,
// {"delete_customers": [N]} and {"delete_suppliers": [N]} delete by name,
// {"delete_catalog": [SKU]} by SKU, {"delete_quotes": [CODE]} every version
// of the code; {"tombstones_of_an_earlier_build": true} then drops the
// version the unsent tombstones carry, as a build before them left none,
// {"settings": {"name": …, "so_prefix": …}} edits the company settings.
Status seed_suppliers_deletes_and_settings(const db::SharedDatabase& shared, const nlohmann::json& in) {
    static constexpr const char* kSupplierColumns[] = {"name", "company_name", "tax_code", "phone", "email",
                                                       "address", "note", "bank_bin", "payment_terms"};
    const cloud::CloudSession session = cloud::load_cloud_session();
    const Actor actor{session.role, session.user_id, session.full_name, session.user_email};
    const auto id_by_name = [&](const char* sql, const std::string& name) -> Result<std::int64_t> {
        auto db = ZTRY(db::lock_database(shared));
        const auto id = ZTRY(db->query_i64(sql, name));
        if (!id) return fail("seed: no row named " + name);
        return *id;
    };
    {
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        for (const auto& r : in.value("suppliers", nlohmann::json::array())) {
            auto st = ZTRY(db->prepare(
                "INSERT INTO suppliers (name, company_name, tax_code, phone, email, address, note, bank_bin, "
                "payment_terms, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
            int i = 0;
            for (const char* col : kSupplierColumns) ZTRY(st.bind(++i, r.value(col, std::string())));
            ZTRY(st.bind(10, r.value("updated_at", utc_now_rfc3339())));
            ZTRY(st.run());
        }
        for (const auto& e : in.value("supplier_edits", nlohmann::json::array()))
            ZTRY(db->execute("UPDATE suppliers SET note = ?1, updated_at = ?2 WHERE name = ?3",
                             e.value("note", std::string()), utc_now_rfc3339(), e["name"].get<std::string>()));
        if (in.contains("settings")) {
            const auto& c = in["settings"];
            ZTRY(db->execute("INSERT INTO company_settings (id, name, so_prefix, updated_at) VALUES (1, ?1, ?2, ?3) "
                             "ON CONFLICT(id) DO UPDATE SET name = excluded.name, so_prefix = excluded.so_prefix, "
                             "updated_at = excluded.updated_at",
                             c.value("name", std::string()), c.value("so_prefix", std::string("SO-")),
                             utc_now_rfc3339()));
        }
        ZTRY(tx.commit());
    }
    for (const auto& name : in.value("delete_customers", nlohmann::json::array()))
        ZTRY(db::delete_customer(shared, actor, OnlineAccess{true, true},
                                 ZTRY(id_by_name("SELECT id FROM customers WHERE name = ?1", name))));
    for (const auto& name : in.value("delete_suppliers", nlohmann::json::array()))
        ZTRY(b2b::delete_supplier_in_database(shared, actor,
                                              ZTRY(id_by_name("SELECT id FROM suppliers WHERE name = ?1", name))));
    for (const auto& sku : in.value("delete_catalog", nlohmann::json::array()))
        ZTRY(db::delete_catalog_item(shared, actor, OnlineAccess{true, true},
                                     ZTRY(id_by_name("SELECT id FROM catalog_items WHERE sku = ?1", sku))));
    for (const auto& code : in.value("delete_quotes", nlohmann::json::array())) {
        while (true) {
            std::optional<std::int64_t> id;
            {
                auto db = ZTRY(db::lock_database(shared));
                id = ZTRY(db->query_i64("SELECT id FROM quotes WHERE quote_code = ?1 ORDER BY version LIMIT 1",
                                        code.get<std::string>()));
            }
            if (!id) break;
            ZTRY(b2b::delete_quote_with_tombstone(shared, actor, *id));
        }
    }
    if (in.value("tombstones_of_an_earlier_build", false)) {
        auto db = ZTRY(db::lock_database(shared));
        ZTRY(db->exec("UPDATE deleted_records SET base_at = '' WHERE synced = 0"));
    }
    return {};
}

// Suppliers by name and the company settings' name, prefix and whether a
// change is waiting to be pushed.
Result<ordered_json> dump_suppliers_and_settings(db::Connection& conn) {
    ordered_json out;
    auto st = ZTRY(conn.prepare("SELECT cloud_id, name, tax_code, note FROM suppliers ORDER BY name, cloud_id"));
    ordered_json suppliers = ordered_json::array();
    while (ZTRY(st.step())) {
        ordered_json s;
        const auto cloud_id = ZTRY(st.get_opt_i64(0));
        s["cloud_id"] = cloud_id ? ordered_json(*cloud_id) : ordered_json(nullptr);
        s["name"] = ZTRY(st.get_text(1));
        s["tax_code"] = ZTRY(st.get_text(2));
        s["note"] = ZTRY(st.get_text(3));
        suppliers.push_back(std::move(s));
    }
    out["suppliers"] = std::move(suppliers);
    auto cs = ZTRY(conn.prepare("SELECT name, so_prefix FROM company_settings WHERE id = 1"));
    ordered_json settings = nullptr;
    if (ZTRY(cs.step())) settings = ordered_json{{"name", ZTRY(cs.get_text(0))}, {"so_prefix", ZTRY(cs.get_text(1))}};
    out["company_settings"] = std::move(settings);
    auto ts = ZTRY(conn.prepare("SELECT CAST(COUNT(*) AS TEXT) FROM deleted_records WHERE synced = 0"));
    ZTRY(ts.step());
    out["unsynced_tombstones"] = ZTRY(ts.get_text(0));
    return out;
}

// Quotations: {"quotes": [{"quote_code", "version", "status", "notes", "customer_name",
// "lines": [{"sku", "item_name", "quantity", "unit_price"}]}]}, each written
// as this installation's builder would, under the current time;
// {"quote_edits": [{"quote_code", "notes", "lines"}]} edits every version's
// notes and (when given) replaces its lines here, stamped now.
Status seed_quotes(const db::SharedDatabase& shared, const nlohmann::json& in) {
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    for (const auto& q : in.value("quotes", nlohmann::json::array())) {
        ZTRY(db->execute("INSERT INTO quotes (quote_code, version, status, issue_date, notes, updated_at, "
                         "customer_id) VALUES (?1, ?2, ?3, '2026-03-01', ?4, ?5, "
                         "(SELECT id FROM customers WHERE name = ?6 ORDER BY id LIMIT 1))",
                         q.value("quote_code", std::string()), q.value("version", std::int64_t{1}),
                         q.value("status", std::string("draft")), q.value("notes", std::string()),
                         q.value("updated_at", utc_now_rfc3339()), q.value("customer_name", std::string())));
        const std::int64_t id = db->last_insert_rowid();
        std::int64_t position = 0;
        std::int64_t total = 0;
        for (const auto& l : q.value("lines", nlohmann::json::array())) {
            const double quantity = l.value("quantity", 1.0);
            const std::int64_t price = l.value("unit_price", std::int64_t{0});
            ZTRY(db->execute("INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price, "
                             "line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                             id, ++position, l.value("sku", std::string()), l.value("item_name", std::string()),
                             quantity, price, static_cast<std::int64_t>(quantity * static_cast<double>(price))));
            total += static_cast<std::int64_t>(quantity * static_cast<double>(price));
        }
        ZTRY(db->execute("UPDATE quotes SET subtotal = ?1, total_amount = ?1 WHERE id = ?2", total, id));
    }
    for (const auto& e : in.value("quote_edits", nlohmann::json::array())) {
        const std::string code = e.value("quote_code", std::string());
        if (e.contains("notes") || !e.contains("lines"))
            ZTRY(db->execute("UPDATE quotes SET notes = ?1, updated_at = ?2 WHERE quote_code = ?3",
                             e.value("notes", std::string()), utc_now_rfc3339(), code));
        if (!e.contains("lines")) continue;
        // The lines of every version replaced, as the builder saves them.
        auto ids = ZTRY(db->prepare("SELECT id FROM quotes WHERE quote_code = ?1"));
        ZTRY(ids.bind(1, code));
        std::vector<std::int64_t> quote_ids;
        while (ZTRY(ids.step())) quote_ids.push_back(ZTRY(ids.get_i64(0)));
        for (const std::int64_t id : quote_ids) {
            ZTRY(db->execute("DELETE FROM quote_items WHERE quote_id = ?1", id));
            std::int64_t position = 0;
            std::int64_t total = 0;
            for (const auto& l : e["lines"]) {
                const double quantity = l.value("quantity", 1.0);
                const std::int64_t price = l.value("unit_price", std::int64_t{0});
                const auto line_total = static_cast<std::int64_t>(quantity * static_cast<double>(price));
                ZTRY(db->execute("INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, "
                                 "unit_price, line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                 id, ++position, l.value("sku", std::string()),
                                 l.value("item_name", l.value("sku", std::string())), quantity, price, line_total));
                total += line_total;
            }
            ZTRY(db->execute("UPDATE quotes SET subtotal = ?1, total_amount = ?1, updated_at = ?2 WHERE id = ?3",
                             total, utc_now_rfc3339(), id));
        }
    }
    return tx.commit();
}

// Quotations by code and version with their lines in order; who created
// them and when they changed differ between installations and are left out.
Result<ordered_json> dump_quotes(db::Connection& db) {
    auto st = ZTRY(db.prepare("SELECT id, cloud_id, quote_code, version, status, notes FROM quotes "
                              "ORDER BY quote_code, version"));
    auto lines = ZTRY(db.prepare("SELECT sku, item_name, quantity, unit_price FROM quote_items WHERE quote_id = ?1 "
                                 "ORDER BY sort_order, id"));
    ordered_json quotes = ordered_json::array();
    while (ZTRY(st.step())) {
        ordered_json q;
        const auto cloud_id = ZTRY(st.get_opt_i64(1));
        q["cloud_id"] = cloud_id ? ordered_json(*cloud_id) : ordered_json(nullptr);
        q["quote_code"] = ZTRY(st.get_text(2));
        q["version"] = ZTRY(st.get_i64(3));
        q["status"] = ZTRY(st.get_text(4));
        q["notes"] = ZTRY(st.get_text(5));
        ordered_json items = ordered_json::array();
        lines.reset();
        ZTRY(lines.bind(1, ZTRY(st.get_i64(0))));
        while (ZTRY(lines.step())) {
            items.push_back(ordered_json{{"sku", ZTRY(lines.get_text(0))},
                                         {"item_name", ZTRY(lines.get_text(1))},
                                         {"quantity", ZTRY(lines.get_f64(2))},
                                         {"unit_price", ZTRY(lines.get_i64(3))}});
        }
        q["lines"] = std::move(items);
        quotes.push_back(std::move(q));
    }
    return quotes;
}

Result<ordered_json> dump(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(
        "SELECT cloud_id, name, company_name, tax_code, phone, email, address, note, owner_sales_id, "
        "owner_sales_name, credit_limit, payment_terms_days, extra_contacts FROM customers "
        "ORDER BY name, company_name, cloud_id"));
    ordered_json customers = ordered_json::array();
    while (ZTRY(st.step())) {
        ordered_json c;
        const auto cloud_id = ZTRY(st.get_opt_i64(0));
        c["cloud_id"] = cloud_id ? ordered_json(*cloud_id) : ordered_json(nullptr);
        const char* names[] = {"name", "company_name", "tax_code", "phone", "email", "address", "note",
                               "owner_sales_id", "owner_sales_name"};
        for (int i = 0; i < 9; ++i) c[names[i]] = ZTRY(st.get_text(i + 1));
        c["credit_limit"] = ZTRY(st.get_i64(10));
        c["payment_terms_days"] = ZTRY(st.get_i64(11));
        c["extra_contacts"] = ZTRY(st.get_text(12));
        customers.push_back(std::move(c));
    }
    ordered_json out;
    out["customers"] = std::move(customers);
    out.update(ZTRY(dump_suppliers_and_settings(*db)));
    ZTRY(dump_catalog(*db, out));
    out["quotes"] = ZTRY(dump_quotes(*db));
    return out;
}

// ---------------------------------------------------------------------------
// Sourcing requests. {"sourcing_requests": [{...}]} inserts requests without
// a quotation; {"sourcing_answers": [{"sku": S, ...}]} answers the request of
// SKU S as purchasing does here (status, supplier name, prices), stamped now.
Status seed_sourcing(const db::SharedDatabase& shared, const nlohmann::json& in) {
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    for (const auto& r : in.value("sourcing_requests", nlohmann::json::array())) {
        auto st = ZTRY(db->prepare(
            "INSERT INTO sourcing_requests (sku, item_name, unit, requested_qty, needed_by, public_note, "
            "requested_by, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
        ZTRY(st.bind_all(r.value("sku", std::string()), r.value("item_name", std::string()),
                         r.value("unit", std::string("Cái")), r.value("requested_qty", 1.0),
                         r.value("needed_by", std::string()), r.value("public_note", std::string()),
                         r.value("requested_by", std::string()), r.value("updated_at", utc_now_rfc3339())));
        ZTRY(st.run());
    }
    for (const auto& a : in.value("sourcing_answers", nlohmann::json::array())) {
        auto st = ZTRY(db->prepare(
            "UPDATE sourcing_requests SET status = ?1, supplier_name = ?2, cost_price = ?3, vendor_quote_ref = ?4, "
            "suggested_sell_price = ?5, floor_price = ?6, responded_by = ?7, updated_at = ?8 WHERE sku = ?9"));
        ZTRY(st.bind_all(a.value("status", std::string("priced")), a.value("supplier_name", std::string()),
                         a.value("cost_price", std::int64_t{0}), a.value("vendor_quote_ref", std::string()),
                         a.value("suggested_sell_price", std::int64_t{0}), a.value("floor_price", std::int64_t{0}),
                         a.value("responded_by", std::string()), a.value("updated_at", utc_now_rfc3339()),
                         a["sku"].get<std::string>()));
        ZTRY(st.run());
    }
    return tx.commit();
}

Result<ordered_json> dump_sourcing(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(
        "SELECT cloud_id, sku, item_name, unit, requested_qty, status, supplier_name, cost_price, vendor_quote_ref, "
        "vendor_quotes_json, suggested_sell_price, floor_price FROM sourcing_requests ORDER BY sku, cloud_id"));
    ordered_json out = ordered_json::array();
    while (ZTRY(st.step())) {
        ordered_json r;
        const auto cloud_id = ZTRY(st.get_opt_i64(0));
        r["cloud_id"] = cloud_id ? ordered_json(*cloud_id) : ordered_json(nullptr);
        r["sku"] = ZTRY(st.get_text(1));
        r["item_name"] = ZTRY(st.get_text(2));
        r["unit"] = ZTRY(st.get_text(3));
        r["requested_qty"] = ZTRY(st.get_f64(4));
        r["status"] = ZTRY(st.get_text(5));
        r["supplier_name"] = ZTRY(st.get_text(6));
        r["cost_price"] = ZTRY(st.get_i64(7));
        r["vendor_quote_ref"] = ZTRY(st.get_text(8));
        r["vendor_quotes_json"] = ZTRY(st.get_text(9));
        r["suggested_sell_price"] = ZTRY(st.get_i64(10));
        r["floor_price"] = ZTRY(st.get_i64(11));
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

namespace zarem::sync_driver {

std::vector<DriverTables>& registered_driver_tables() {
    static std::vector<DriverTables> tables;
    return tables;
}

}  // namespace zarem::sync_driver

int main(int argc, char** argv) {
    if (argc < 3) return fail_with("usage: zarem_sync_driver DATA_DIR seed FILE | sync [full] | dump");
    for (const char* var : {"APPDATA", "XDG_DATA_HOME", "HOME"}) ::setenv(var, argv[1], 1);
    const std::string action = argv[2];
    install_clock_of(argv[1]);

    auto path = db::database_path_for_mode(StorageMode::Online);
    if (!path) return fail_with(path.error().full_text());
    auto shared = db::open_database_at_path(*path, StorageMode::Online);
    if (!shared) return fail_with(shared.error().full_text());

    if (action == "seed") {
        if (argc < 4) return fail_with("seed needs a file");
        std::ifstream file(argv[3]);
        const nlohmann::json in = nlohmann::json::parse(file, nullptr, false);
        if (in.is_discarded()) return fail_with("seed: the file is not JSON");
        auto done = seed(*shared, in);
        if (done) done = seed_suppliers_deletes_and_settings(*shared, in);
        if (done) done = seed_quotes(*shared, in);
        if (done) done = seed_sourcing(*shared, in);
        auto tables = zarem::sync_driver::registered_driver_tables();
        std::stable_sort(tables.begin(), tables.end(),
                         [](const auto& a, const auto& b) { return a.order < b.order; });
        for (const auto& t : tables)
            if (done && t.seed) done = t.seed(*shared, in);
        return done ? 0 : fail_with(done.error().full_text());
    }
    if (action == "sync") {
        const bool full = argc > 3 && std::string(argv[3]) == "full";
        auto summary = cloud::run_cloud_sync_steps(*shared, cloud::load_cloud_session(), full);
        if (!summary) return fail_with(summary.error().full_text());
        ordered_json out;
        out["pushed_customers"] = summary->pushed_customers;
        out["pulled_customers"] = summary->pulled_customers;
        out["tombstones_applied"] = summary->tombstones_applied;
        out["pushed_quotes"] = summary->pushed_quotes;
        out["pulled_quotes"] = summary->pulled_quotes;
        ordered_json renumbered = ordered_json::array();
        for (const auto& r : summary->renumbered_codes) renumbered.push_back({r.old_code, r.new_code});
        out["renumbered_codes"] = std::move(renumbered);
        out["pushed_documents"] = summary->pushed_documents;
        out["pulled_documents"] = summary->pulled_documents;
        out["unsent_quote_edits"] = summary->unsent_quote_edits;
        out["unkept_customer_edits"] = summary->unkept_customer_edits;
        // Every notice of an edit or a document the run could not keep.
        ordered_json unkept = ordered_json::array();
        for (const auto& n : cloud::take_unkept_edit_notices()) unkept.push_back(n.text);
        out["unkept_edits"] = std::move(unkept);
        // What the panel tells the user of the run.
        out["summary_text"] = cloud::format_cloud_sync_result_summary(*summary);
        std::cout << out.dump() << "\n";
        return 0;
    }
    if (action == "voucher_codes") {
        auto codes = [&]() -> Result<ordered_json> {
            auto db = ZTRY(db::lock_database(*shared));
            auto st = ZTRY(db->prepare("SELECT ref_code, amount, direction, id, cloud_id FROM payment_records "
                                       "ORDER BY ref_code, amount, id"));
            ordered_json shown = ordered_json::array();
            while (ZTRY(st.step()))
                shown.push_back(ordered_json::array({ZTRY(st.get_text(0)), ZTRY(st.get_i64(1)),
                                                     payment_voucher_code(ZTRY(st.get_text(2)), ZTRY(st.get_i64(3)),
                                                                          ZTRY(st.get_opt_i64(4)))}));
            return shown;
        }();
        if (!codes) return fail_with(codes.error().full_text());
        std::cout << codes->dump() << "\n";
        return 0;
    }
    if (action == "dump") {
        auto out = dump(*shared);
        if (!out) return fail_with(out.error().full_text());
        auto sourcing = dump_sourcing(*shared);
        if (!sourcing) return fail_with(sourcing.error().full_text());
        (*out)["sourcing_requests"] = std::move(*sourcing);
        for (const auto& t : zarem::sync_driver::registered_driver_tables()) {
            if (!t.dump) continue;
            auto more = t.dump(*shared);
            if (!more) return fail_with(more.error().full_text());
            out->update(*more);
        }
        std::cout << out->dump(2) << "\n";
        return 0;
    }
    return fail_with("unknown action " + action);
}
