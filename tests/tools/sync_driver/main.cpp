// An installation of the program reduced to what the synchronisation tests
// need, one action per call:
//
//   zarem_sync_driver DATA_DIR seed FILE   rows of FILE (JSON) into the Online database
//                                          (customers, sourcing requests and answers)
//   zarem_sync_driver DATA_DIR sync [full] one synchronisation run; its summary on stdout
//   zarem_sync_driver DATA_DIR dump        the business tables as canonical JSON on stdout
//
// DATA_DIR stands for the user's data folder (where a test signed a user in),
// so two folders are two installations. Tests only.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "cloud/sync/sync_run.h"
#include "db/connection.h"
#include "db/sqlite.h"
#include "utils/timestamps.h"

namespace {

using nlohmann::ordered_json;
using namespace zarem;

int fail_with(const std::string& text) {
    std::cerr << text << "\n";
    return 1;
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
    return tx.commit();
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

int main(int argc, char** argv) {
    if (argc < 3) return fail_with("usage: zarem_sync_driver DATA_DIR seed FILE | sync [full] | dump");
    for (const char* var : {"APPDATA", "XDG_DATA_HOME", "HOME"}) ::setenv(var, argv[1], 1);
    const std::string action = argv[2];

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
        if (done) done = seed_sourcing(*shared, in);
        return done ? 0 : fail_with(done.error().full_text());
    }
    if (action == "sync") {
        const bool full = argc > 3 && std::string(argv[3]) == "full";
        auto summary = cloud::run_cloud_sync_steps(*shared, cloud::load_cloud_session(), full);
        if (!summary) return fail_with(summary.error().full_text());
        ordered_json out;
        out["pushed_customers"] = summary->pushed_customers;
        out["pulled_customers"] = summary->pulled_customers;
        out["pushed_documents"] = summary->pushed_documents;
        out["pulled_documents"] = summary->pulled_documents;
        std::cout << out.dump() << "\n";
        return 0;
    }
    if (action == "dump") {
        auto out = dump(*shared);
        if (!out) return fail_with(out.error().full_text());
        auto sourcing = dump_sourcing(*shared);
        if (!sourcing) return fail_with(sourcing.error().full_text());
        (*out)["sourcing_requests"] = std::move(*sourcing);
        std::cout << out->dump(2) << "\n";
        return 0;
    }
    return fail_with("unknown action " + action);
}
