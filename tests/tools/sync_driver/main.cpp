// An installation of the program reduced to what the synchronisation tests
// need, one action per call:
//
//   zarem_sync_driver DATA_DIR seed FILE   rows of FILE (JSON) into the Online database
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

// Quotations: {"quotes": [{"quote_code", "version", "status", "notes",
// "lines": [{"sku", "item_name", "quantity", "unit_price"}]}]}, each written
// as this installation's builder would, under the current time.
Status seed_quotes(const db::SharedDatabase& shared, const nlohmann::json& in) {
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    for (const auto& q : in.value("quotes", nlohmann::json::array())) {
        ZTRY(db->execute("INSERT INTO quotes (quote_code, version, status, issue_date, notes, updated_at) "
                         "VALUES (?1, ?2, ?3, '2026-03-01', ?4, ?5)",
                         q.value("quote_code", std::string()), q.value("version", std::int64_t{1}),
                         q.value("status", std::string("draft")), q.value("notes", std::string()),
                         q.value("updated_at", utc_now_rfc3339())));
        const std::int64_t id = db->last_insert_rowid();
        std::int64_t position = 0;
        for (const auto& l : q.value("lines", nlohmann::json::array())) {
            const double quantity = l.value("quantity", 1.0);
            const std::int64_t price = l.value("unit_price", std::int64_t{0});
            ZTRY(db->execute("INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price, "
                             "line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                             id, ++position, l.value("sku", std::string()), l.value("item_name", std::string()),
                             quantity, price, static_cast<std::int64_t>(quantity * static_cast<double>(price))));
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
    out["quotes"] = ZTRY(dump_quotes(*db));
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
        if (done) done = seed_quotes(*shared, in);
        return done ? 0 : fail_with(done.error().full_text());
    }
    if (action == "sync") {
        const bool full = argc > 3 && std::string(argv[3]) == "full";
        auto summary = cloud::run_cloud_sync_steps(*shared, cloud::load_cloud_session(), full);
        if (!summary) return fail_with(summary.error().full_text());
        ordered_json out;
        out["pushed_customers"] = summary->pushed_customers;
        out["pulled_customers"] = summary->pulled_customers;
        out["pushed_quotes"] = summary->pushed_quotes;
        out["pulled_quotes"] = summary->pulled_quotes;
        ordered_json renumbered = ordered_json::array();
        for (const auto& r : summary->renumbered_codes) renumbered.push_back({r.old_code, r.new_code});
        out["renumbered_codes"] = std::move(renumbered);
        std::cout << out.dump() << "\n";
        return 0;
    }
    if (action == "dump") {
        auto out = dump(*shared);
        if (!out) return fail_with(out.error().full_text());
        std::cout << out->dump(2) << "\n";
        return 0;
    }
    return fail_with("unknown action " + action);
}
