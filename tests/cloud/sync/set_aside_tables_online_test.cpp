// Every pulled table against one bad value at a time, through whole runs
// on a project of the loopback double: the row is written as an older or
// broken project may hold it (its checks dropped, triggers off), and the
// run completes, names the row by what of it reads and the field at fault,
// keeps the stored cursor so the row comes again, lands what lies beside
// it, and takes the row once it is mended.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/sync/pull_cursor.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "sync_online_fixture.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Breaks cloud rows by hand and reads both databases after each whole run, with the fixture's
// `project` as the cloud and `database` as the local side. The first test seeds the tables, syncs
// once without trouble, then walks a list of cases: lift the guards, spoil one value, run, check,
// put the value back, run again. The second spoils partner rows and looks for doubled or removed
// partners. Cases share one project, so each must end mended: a row still set aside would show up
// in the runs after it.
class SetAsideTablesOnline : public test_online::SyncStepOnline {
protected:
    // Hands back the Result instead of asserting, so a test can read set_aside_rows. The session
    // is loaded anew on each call, which is why the tests sign in before the first run.
    Result<CloudSyncSummary> sync() { return run_cloud_sync_steps(database, load_cloud_session(), false); }
    // The inner SELECT sits inside COALESCE, so a missing key still gives one row, reading 'none',
    // and the cursor can be compared as plain text.
    std::string stored_cursor() {
        return text_of(database, "SELECT COALESCE((SELECT value FROM app_meta WHERE key = '" +
                                     std::string(kCloudLastPullCursorKey) + "'), 'none')");
    }
    // ASSERT_TRUE leaves only this helper, not the test that called it; callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    void cloud_sql(const std::string& statement) {
        auto r = project.sql(statement, json::array());
        ASSERT_TRUE(r) << statement << ": " << r.error().full_text();
    }
    // Takes a single INSERT with no closing semicolon and no RETURNING of its own, since the
    // clause is appended. It returns a value, so it cannot use ASSERT: a failed insert marks the
    // test failed, returns 0 and lets it go on.
    std::int64_t cloud_id(const std::string& statement) {
        auto r = project.sql(statement + " RETURNING id", json::array());
        EXPECT_TRUE(r && !r->empty()) << statement << ": " << (r ? r->dump() : r.error().full_text());
        return r && !r->empty() ? (*r)[0]["id"].get<std::int64_t>() : 0;
    }
    // The checks of a table a project written before them may lack, and the
    // row triggers that bound its amounts.
    void drop_checks(const std::string& table, const std::string& column) {
        // Drops every check constraint of the table, not only those on the column, as several
        // cases spoil different columns of one table. Both loops run over what the catalog holds,
        // so a second call finds nothing left to drop and passes; DROP NOT NULL on a nullable
        // column passes as well. Nothing puts the guards back, so they stay off for the cases that
        // follow.
        cloud_sql(fmt::format(
            "DO $$ DECLARE c record; BEGIN FOR c IN SELECT conname FROM pg_constraint WHERE conrelid = "
            "'public.{0}'::regclass AND contype = 'c' LOOP EXECUTE format('ALTER TABLE public.{0} DROP CONSTRAINT %I', "
            "c.conname); END LOOP; FOR c IN SELECT tgname FROM pg_trigger WHERE tgrelid = 'public.{0}'::regclass "
            "AND tgname = 'zarem_89_bounded_amounts' LOOP EXECUTE format('ALTER TABLE public.{0} DISABLE TRIGGER %I', "
            "c.tgname); END LOOP; END $$; ALTER TABLE public.{0} ALTER COLUMN {1} DROP NOT NULL",
            table, column));
    }
};

TEST_F(SetAsideTablesOnline, EveryPulledTableSetsABadRowAsideAndTheRunCompletes) {
    sign_in_as(UserRole::Admin);
    // The settings are updated, not inserted: row 1 is expected to be there. The name is what the
    // settings cases later look for in the local row.
    ASSERT_NO_FATAL_FAILURE(cloud_sql("UPDATE public.company_settings SET name = 'Công ty Zarem' WHERE id = 1"));
    // This customer is the witness: no case spoils it. The next one, 'Khách Hai', is the row the
    // customer cases break.
    cloud_id("INSERT INTO public.customers (name, tax_code) VALUES ('Khách Một', '0100')");
    cloud_id("INSERT INTO public.customers (name, tax_code) VALUES ('Khách Hai', '0101')");
    cloud_id("INSERT INTO public.suppliers (name) VALUES ('NCC Hai')");
    const std::int64_t item = cloud_id("INSERT INTO public.catalog_items (sku, name) VALUES ('VT-1', 'Van')");
    cloud_id(fmt::format("INSERT INTO public.inventory_movements (catalog_item_id, sku, item_name, movement_type, "
                         "qty_delta, stock_after, reference_code) VALUES ({}, 'VT-1', 'Van', 'in', 2, 2, 'PN-1')",
                         item));
    // The key matches neither the name nor the tax code of a seeded customer.
    cloud_id("INSERT INTO public.deleted_records (entity_type, entity_key, deleted_at) "
             "VALUES ('customer', 'KH-không-có', '2026-01-01T00:00:00Z')");
    const std::int64_t order = cloud_id("INSERT INTO public.sales_orders (so_code) VALUES ('SO-9')");
    cloud_id(fmt::format("INSERT INTO public.sales_order_items (so_id, sku, item_name, ordered_qty) "
                         "VALUES ({}, 'VT-1', 'Van', 2)", order));
    const std::int64_t po = cloud_id("INSERT INTO public.purchase_orders (po_code) VALUES ('PO-9')");
    cloud_id(fmt::format("INSERT INTO public.goods_receipts (grn_code, po_id, po_code, lines_json) "
                         "VALUES ('PN-9', {}, 'PO-9', '[]')", po));
    // This run gives the local database its good copies, and shows that the seeds alone set
    // nothing aside, so a row named later comes from a case's own bad value.
    auto first = sync();
    ASSERT_TRUE(first) << first.error().full_text();
    EXPECT_TRUE(first->set_aside_rows.empty());

    // `bad` and `good` are pasted into the UPDATE as SQL, so text carries its own quotes. `good`
    // must restore what was seeded, and `local_value` is what the local copy must still hold while
    // the cloud has the bad value.
    struct Case {
        std::string name;
        std::string table;
        std::string column;
        std::string where;
        std::string bad;   // SQL
        std::string good;  // SQL, as it was
        std::string label;
        std::string code;  // a part of the shown name
        std::string local_check;  // none: nothing to look at here
        std::string local_value;
    };
    // 1e+300 still fits a double, whose largest value is about 1.8e308, so this document parses
    // and the quantity itself is at fault. The 1e400 used below is past that limit.
    const std::string qty_json = R"('[{"po_item_id":1,"received_qty":1e+300}]')";
    std::vector<Case> cases;
    // The non-finite values are quoted because Postgres takes them only as text literals. The last
    // two are finite numbers, refused all the same.
    for (const char* v : {"'NaN'", "'Infinity'", "1e300", "-1e13"}) {
        cases.push_back({fmt::format("movement qty_delta {}", v), "inventory_movements", "qty_delta", "sku = 'VT-1'",
                         v, "2", "Phiếu kho", "VT-1 · Van · PN-1", "", ""});
        // The local sum is of floating numbers, so the seeded 2 reads back as "2.0".
        cases.push_back({fmt::format("order line ordered_qty {}", v), "sales_order_items", "ordered_qty",
                         "sku = 'VT-1'", v, "2", "Dòng đơn bán hàng", "VT-1",
                         "SELECT CAST(SUM(ordered_qty) AS TEXT) FROM sales_order_items", "2.0"});
        cases.push_back({fmt::format("settings min_margin_pct {}", v), "company_settings", "min_margin_pct", "id = 1",
                         v, "0", "Thông tin công ty", "#1", "SELECT name FROM company_settings WHERE id = 1",
                         "Công ty Zarem"});
    }
    // NULL can be stored only because drop_checks lifts NOT NULL from the case's column.
    for (const char* v : {"-5", "NULL"}) {
        cases.push_back({fmt::format("customer credit_limit {}", v), "customers", "credit_limit",
                         "name = 'Khách Hai'", v, "0", "Khách hàng", "Khách Hai",
                         "SELECT CAST(COUNT(*) AS TEXT) FROM customers WHERE name = 'Khách Hai'", "1"});
        cases.push_back({fmt::format("settings bank_fee_tolerance_vnd {}", v), "company_settings",
                         "bank_fee_tolerance_vnd", "id = 1", v, "50000", "Thông tin công ty", "#1", "", ""});
    }
    cases.push_back({"customer contacts past any double", "customers", "extra_contacts", "name = 'Khách Hai'",
                     R"('[{"name":1e400}]')", "'[]'", "Khách hàng", "Khách Hai", "", ""});
    // The server takes this write because the column is plain text; a jsonb column would refuse
    // it.
    cases.push_back({"customer contacts not JSON", "customers", "extra_contacts", "name = 'Khách Hai'",
                     "'Chị Lan 0903'", "'[]'", "Khách hàng", "Khách Hai", "", ""});
    cases.push_back({"supplier payment_terms NULL", "suppliers", "payment_terms", "name = 'NCC Hai'", "NULL", "''",
                     "Nhà cung cấp", "NCC Hai", "SELECT CAST(COUNT(*) AS TEXT) FROM suppliers WHERE name = 'NCC Hai'", "1"});
    // With its key gone, the tombstone can still be named by its entity_type, hence the code
    // "customer".
    cases.push_back({"tombstone entity_key NULL", "deleted_records", "entity_key", "entity_type = 'customer'", "NULL",
                     "'KH-không-có'", "Phiếu xóa", "customer", "", ""});
    cases.push_back({"receipt line quantity 1e+300", "goods_receipts", "lines_json", "grn_code = 'PN-9'", qty_json,
                     "'[]'", "Phiếu nhập kho", "PN-9", "SELECT lines_json FROM goods_receipts", "[]"});
    cases.push_back({"receipt lines past any double", "goods_receipts", "lines_json", "grn_code = 'PN-9'",
                     "'[1e400]'", "'[]'", "Phiếu nhập kho", "PN-9", "SELECT lines_json FROM goods_receipts", "[]"});
    // 5000 sound lines come first and one with a received_qty of -1 closes the list, so the fault
    // is found only if all 5001 are looked at.
    cases.push_back({"receipt lines a huge list of a bad number", "goods_receipts", "lines_json", "grn_code = 'PN-9'",
                     "'[' || repeat('{\"po_item_id\":1,\"received_qty\":1},', 5000) || '{\"po_item_id\":1,"
                     "\"received_qty\":-1}]'",
                     "'[]'", "Phiếu nhập kho", "PN-9", "SELECT lines_json FROM goods_receipts", "[]"});

    // Columns the server keeps as JSON take numbers no double holds.
    cases.push_back({"catalog custom fields past any double", "catalog_items", "custom_fields", "sku = 'VT-1'",
                     R"('{"w":1e400}'::jsonb)", "'{}'::jsonb", "Vật tư", "VT-1", "", ""});
    // The layout entry is otherwise well formed; only the extra member `w` carries the number.
    cases.push_back({"settings column layouts past any double", "company_settings", "default_custom_columns",
                     "id = 1", R"('[{"key":"a","label":"A","visible_in_export":true,"w":-1e400}]'::jsonb)",
                     "'[]'::jsonb", "Thông tin công ty", "#1", "SELECT name FROM company_settings WHERE id = 1",
                     "Công ty Zarem"});
    // Tables for which `write` sets pull_mark itself. A table without that column must stay out,
    // or the UPDATE fails.
    const std::vector<std::string> marked = {"customers", "suppliers", "sales_order_items", "goods_receipts",
                                             "catalog_items"};
    // Goes up by one for each case, so the witness's note is new every time and one left by an
    // earlier case cannot pass the check.
    int witness = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(drop_checks(c.table, c.column));
        // Read afresh for each case, because the mending run of the case before may have moved it.
        const std::string cursor = stored_cursor();
        // A row beside it that changes in the same run, and must land.
        const std::string note = fmt::format("ghi chú {}", ++witness);
        ASSERT_NO_FATAL_FAILURE(cloud_sql("UPDATE public.customers SET note = '" + note +
                                          "', updated_at = public.app_now() WHERE name = 'Khách Một'"));
        const bool has_mark = std::find(marked.begin(), marked.end(), c.table) != marked.end();
        // The replica role keeps ordinary triggers from firing but not checks or NOT NULL, so
        // drop_checks is needed as well. With triggers off, the stamps are written by hand:
        // customers get updated_at and pull_mark, inventory_movements get created_at and
        // updated_at, deleted_records get none. RESET ends the replica role for whatever uses the
        // connection next.
        const auto write = [&](const std::string& value) {
            std::string stamps = c.table == "inventory_movements" ? ", created_at = public.app_now()" : "";
            if (c.table != "deleted_records") stamps += ", updated_at = public.app_now()";
            // The transaction id goes through text to become a bigint.
            if (has_mark) stamps += ", pull_mark = pg_catalog.pg_current_xact_id()::text::bigint";
            return fmt::format("SET session_replication_role = replica; UPDATE public.{} SET {} = {}{} WHERE {}; "
                               "RESET session_replication_role",
                               c.table, c.column, value, stamps, c.where);
        };
        ASSERT_NO_FATAL_FAILURE(cloud_sql(write(c.bad)));
        auto run = sync();
        ASSERT_TRUE(run) << run.error().full_text();
        // A run may set aside more than the spoiled row, so rows with another label or code are
        // passed over. The code is matched as a part: "VT-1" is enough for a longer shown name.
        bool named = false;
        for (const SetAsideRow& r : run->set_aside_rows) {
            if (r.table != c.label || r.code.find(c.code) == std::string::npos) continue;
            named = true;
            // The backticks tie the match to the column's name as a whole, not to a longer name
            // that contains it.
            EXPECT_NE(r.why.find("`" + c.column + "`"), std::string::npos) << r.why;
        }
        std::string shown;
        for (const SetAsideRow& r : run->set_aside_rows) shown += r.table + " " + r.code + ": " + r.why + "\n";
        EXPECT_TRUE(named) << shown;
        // A line holds its whole document back, named too.
        if (c.table == "sales_order_items") {
            EXPECT_NE(std::find_if(run->set_aside_rows.begin(), run->set_aside_rows.end(),
                                   [](const SetAsideRow& r) { return r.table == "Đơn bán hàng" && r.code == "SO-9"; }),
                      run->set_aside_rows.end())
                << shown;
        }
        EXPECT_EQ(stored_cursor(), cursor) << "the row set aside comes again";
        EXPECT_EQ(text_of(database, "SELECT note FROM customers WHERE name = 'Khách Một'"), note);
        // The cloud holds the bad value at this point, so the local copy must still show the last
        // good one: "2.0" for the order line while the cloud says NaN.
        if (!c.local_check.empty()) EXPECT_EQ(text_of(database, c.local_check), c.local_value);

        // Mending goes through the same `write`, so the row gets new stamps along with its old
        // value, and the next case starts from the seeded state.
        ASSERT_NO_FATAL_FAILURE(cloud_sql(write(c.good)));
        auto mended = sync();
        ASSERT_TRUE(mended) << mended.error().full_text();
        std::string left;
        for (const SetAsideRow& r : mended->set_aside_rows) left += r.table + " " + r.code + ": " + r.why + "\n";
        // Must be empty, not merely without this case's row: for an order line, the order held
        // back with it has to come through as well.
        EXPECT_TRUE(mended->set_aside_rows.empty()) << left;
    }
}

// While a partner row of the cloud is set aside, a local partner not yet
// linked may be that very row: it is not sent as a second one, and a local
// partner linked to the row is not removed as gone; once mended, the row
// links and nothing is doubled.
TEST_F(SetAsideTablesOnline, APartnerSetAsideIsNeitherSentAgainNorTakenForGone) {
    sign_in_as(UserRole::Admin);
    struct Case {
        std::string table;  // the cloud's and this file's
        std::string column;  // a column one bad value of which sets the row aside
        std::string bad;
        std::string good;
    };
    // Each round works on its own table and ends mended, so the second starts with nothing set
    // aside by the first.
    for (const Case& c : std::vector<Case>{{"customers", "credit_limit", "-5", "0"},
                                           {"suppliers", "payment_terms", "NULL", "''"}}) {
        SCOPED_TRACE(c.table);
        cloud_id("INSERT INTO public." + c.table + " (name, tax_code) VALUES ('Đối tác Hai', '0101')");
        auto linked = sync();
        ASSERT_TRUE(linked) << linked.error().full_text();
        // Stops the test if the link is missing: the later check that the partner is not removed
        // is about a linked one.
        ASSERT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM " + c.table +
                                        " WHERE name = 'Đối tác Hai' AND cloud_id IS NOT NULL"),
                  "1");
        // The same partner made here before the cloud's row reached this file.
        cloud_id("INSERT INTO public." + c.table + " (name, tax_code) VALUES ('Đối tác Ba', '0102')");
        // Written without a cloud_id, so the next run meets an unlinked partner with the name and
        // tax code of a cloud row it cannot read.
        exec(database, "INSERT INTO " + c.table + " (name, tax_code, updated_at) VALUES ('Đối tác Ba', '0102', "
                       "'2030-01-01T00:00:00Z')");
        // Must come before the bad values: the UPDATE below runs with triggers on and would meet
        // the column's guards.
        ASSERT_NO_FATAL_FAILURE(drop_checks(c.table, c.column));
        ASSERT_NO_FATAL_FAILURE(cloud_sql("UPDATE public." + c.table + " SET " + c.column + " = " + c.bad +
                                          " WHERE tax_code IN ('0101', '0102')"));
        auto run = sync();
        ASSERT_TRUE(run) << run.error().full_text();
        // Both cloud rows are unreadable: the linked '0101' and the unlinked '0102'.
        EXPECT_EQ(run->set_aside_rows.size(), 2u);
        EXPECT_EQ(cloud_text("SELECT CAST(COUNT(*) AS TEXT) AS v FROM public." + c.table + " WHERE tax_code = '0102'"),
                  "1")
            << "not sent as a second partner";
        // The cloud's row was there but could not be taken, which must not count as a row deleted
        // from the cloud.
        EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM " + c.table + " WHERE name = 'Đối tác Hai'"),
                  "1")
            << "not taken for gone";

        ASSERT_NO_FATAL_FAILURE(cloud_sql("UPDATE public." + c.table + " SET " + c.column + " = " + c.good +
                                          " WHERE tax_code IN ('0101', '0102')"));
        auto mended = sync();
        ASSERT_TRUE(mended) << mended.error().full_text();
        EXPECT_TRUE(mended->set_aside_rows.empty());
        EXPECT_EQ(cloud_text("SELECT CAST(COUNT(*) AS TEXT) AS v FROM public." + c.table + " WHERE tax_code = '0102'"),
                  "1");
        // The local row began with no cloud_id, so a count of 1 shows a link made by the mended
        // run; 2 would mean the partner was doubled here.
        EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM " + c.table +
                                        " WHERE tax_code = '0102' AND cloud_id IS NOT NULL"),
                  "1");
    }
}

}  // namespace
}  // namespace zarem::cloud
