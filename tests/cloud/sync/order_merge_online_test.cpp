// Orders another user entered on the cloud, pulled and merged by one sync
// run against the loopback double: one project per role, a real Online
// database file in a temp folder.
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/sync/sync_run.h"
#include "cloud/sync/sync_online_fixture.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "utils/timestamps.h"

namespace zarem::cloud {
namespace {

using db::test_sync::text_of;
using nlohmann::json;

// Fixture shared by both tests: it holds the two seeded users and the helpers that fill the cloud
// and read the local database. sign_in_with_colleague has to run before seed_cloud_orders, because
// the cloud rows take their creator and owner ids from `other` and `me`.
class OrderMergeOnline : public test_online::SyncStepOnline {
protected:
    // Seeds an admin who entered the orders and `role`, signed in.
    void sign_in_with_colleague(UserRole role) {
        test::SeedUser colleague;
        colleague.email = "admin@zarem.test";
        colleague.role = UserRole::Admin;
        colleague.full_name = "Quản trị";
        test::SeedUser self;
        self.email = "nv@zarem.test";
        self.role = role;
        self.full_name = "Người dùng";
        // The result is read by position, so the order of this list matters: the colleague comes
        // back as users[0] and the signed-in user as users[1]. Swapping them would reverse who
        // owns the quotation and who entered the orders.
        auto seeded = project.seed({colleague, self});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        other = seeded->users[0];
        me = seeded->users[1];
        ASSERT_TRUE(project.sign_in(me, role, "Người dùng"));
    }

    // Runs one INSERT on the cloud and returns the new row's id, which later inserts use as a
    // foreign key. RETURNING is appended here, so the statement must not bring its own or end in a
    // semicolon. A failure is recorded with EXPECT, since ASSERT needs a void function, and gives
    // 0.
    std::int64_t insert(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement + " RETURNING id", params);
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().full_text()) << "\n" << statement;
        if (!rows || rows->empty()) return 0;
        return (*rows)[0]["id"].get<std::int64_t>();
    }

    // On the cloud, all by the colleague: SO-1 on a quotation of the
    // signed-in user (so Sales sees it) with two lines, SO-2 without one, a
    // purchase order for SO-1's first line, and a receipt of both its lines.
    void seed_cloud_orders() {
        const json by = json::array({other.id});
        const std::int64_t customer = insert(
            "INSERT INTO public.customers (name, owner_sales_id, owner_sales_name) VALUES ('Hòa Bình', $1, 'Người dùng')",
            json::array({me.id}));
        const std::int64_t van = insert("INSERT INTO public.catalog_items (sku, name) VALUES ('VAN-01', 'Van')");
        // Created by `me`, unlike the orders below. This row is what ties SO-1 to the signed-in
        // user, and the Sales case depends on it.
        const std::int64_t quote = insert(
            "INSERT INTO public.quotes (quote_code, status, created_by, created_by_name) VALUES "
            "('BG-1', 'approved', $1::uuid, 'Người dùng')",
            json::array({me.id}));
        // The total matches the two lines that follow: 2 x 1000000 for VAN-01 plus 1 x 200000 for
        // ONG-02 gives 2200000.
        const std::int64_t so = insert(
            "INSERT INTO public.sales_orders (so_code, quote_id, quote_code, customer_id, customer_name, note, "
            "total_amount, created_by, created_by_name) VALUES ('SO-1', $1, 'BG-1', $2, 'Hòa Bình', 'trên Cloud', "
            "2200000, $3::uuid, 'Quản trị')",
            json::array({quote, customer, other.id}));
        const std::int64_t so_line = insert(
            "INSERT INTO public.sales_order_items (so_id, sort_order, catalog_item_id, sku, item_name, ordered_qty, "
            "unit_price, estimated_cost_price, line_total) VALUES ($1, 0, $2, 'VAN-01', 'Van', 2, 1000000, 700000, "
            "2000000)",
            json::array({so, van}));
        // Leaves out the catalog item and the estimated cost, so the expected text for this line
        // ends in ":0:0" for each role, while VAN-01 shows a catalog link of 1.
        insert("INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name, ordered_qty, unit_price, "
               "line_total) VALUES ($1, 1, 'ONG-02', 'Ống', 1, 200000, 200000)",
               json::array({so}));
        // Has no quotation, so nothing links it to the signed-in user; that is why the Sales case
        // expects SO-1 alone.
        insert("INSERT INTO public.sales_orders (so_code, created_by, created_by_name) VALUES "
               "('SO-2', $1::uuid, 'Quản trị')",
               by);
        const std::int64_t supplier = insert("INSERT INTO public.suppliers (name) VALUES ('Đông Á')");
        const std::int64_t po = insert(
            "INSERT INTO public.purchase_orders (po_code, supplier_id, supplier_name, created_by) VALUES "
            "('PO-1', $1, 'Đông Á', $2::uuid)",
            json::array({supplier, other.id}));
        // Refers to SO-1's first line by its cloud id. The test later checks that the pulled copy
        // refers to the local id of that same line.
        const std::int64_t po_van = insert(
            "INSERT INTO public.purchase_order_items (po_id, sort_order, sales_order_item_id, sku, item_name, "
            "ordered_qty, unit_cost) VALUES ($1, 0, $2, 'VAN-01', 'Van', 2, 700000)",
            json::array({po, so_line}));
        const std::int64_t po_kep = insert(
            "INSERT INTO public.purchase_order_items (po_id, sort_order, sku, item_name, ordered_qty, unit_cost) "
            "VALUES ($1, 1, 'KEP-03', 'Kẹp', 5, 1000)",
            json::array({po}));
        // The receipt keeps its lines as JSON, so these po_item_id values are cloud ids inside a
        // document, not in a foreign key column. The values follow from quantity times cost: 2 x
        // 700000 = 1400000 and 5 x 1000 = 5000; the quantities add up to the receipt's total of 7.
        const json lines = json::array(
            {json{{"po_item_id", po_van}, {"sku", "VAN-01"}, {"item_name", "Van"}, {"unit", "Cái"},
                  {"received_qty", 2}, {"rejected_qty", 0}, {"unit_cost", 700000}, {"line_value", 1400000}},
             json{{"po_item_id", po_kep}, {"sku", "KEP-03"}, {"item_name", "Kẹp"}, {"unit", "Cái"},
                  {"received_qty", 5}, {"rejected_qty", 0}, {"unit_cost", 1000}, {"line_value", 5000}}});
        insert("INSERT INTO public.goods_receipts (grn_code, po_id, po_code, supplier_name, lines_json, "
               "total_received_qty, created_by) VALUES ('GRN-PO-1', $1, 'PO-1', 'Đông Á', $2, 7, $3::uuid)",
               json::array({po, lines.dump(), other.id}));
    }

    // Wraps a query as a scalar subquery cast to text, so it must select a single column and only
    // its first row counts. Results are compared as strings, which is why real quantities appear
    // as "2.0" and comparisons as "1" or "0".
    std::string local(const std::string& sql) { return text_of(database, "SELECT CAST((" + sql + ") AS TEXT)"); }

    test::SeededUser other;
    test::SeededUser me;
};

TEST_F(OrderMergeOnline, OrdersOfAColleagueArriveInOneRunPerRole) {
    struct Case {
        UserRole role;
        const char* orders;    // local sales orders by code
        const char* so_lines;  // SO-1's lines: sku, quantity, cost, catalog linked
        const char* purchasing;  // purchase orders / their lines / receipts
    };
    const Case cases[] = {
        {UserRole::Admin, "SO-1,SO-2", "VAN-01:2.0:700000:1,ONG-02:1.0:0:0", "1/2/1"},
        {UserRole::Purchasing, "SO-1,SO-2", "VAN-01:2.0:700000:1,ONG-02:1.0:0:0", "1/2/1"},
        {UserRole::Accountant, "SO-1,SO-2", "VAN-01:2.0:700000:1,ONG-02:1.0:0:0", "1/2/1"},
        // Sales sees the order on its own quotation, without costs, and no
        // purchasing document.
        {UserRole::Sales, "SO-1", "VAN-01:2.0:0:1,ONG-02:1.0:0:0", "0/0/0"},
    };
    for (const Case& c : cases) {
        // googletest has already called SetUp once before the body; calling it again per case
        // gives each role its own start. Each pass seeds the same codes and expects exact counts
        // such as 1/2/1, which rows left from the previous role would upset.
        SetUp();
        const std::string name(user_role_code(c.role));
        sign_in_with_colleague(c.role);
        seed_cloud_orders();
        auto summary = run_cloud_sync_steps(database, load_cloud_session(), false);
        ASSERT_TRUE(summary) << name << ": " << summary.error().full_text();

        // The inner query sorts the codes before group_concat joins them, so the text does not
        // depend on the order in which the rows were stored.
        EXPECT_EQ(local("SELECT group_concat(so_code, ',') FROM (SELECT so_code FROM sales_orders ORDER BY so_code)"),
                  c.orders)
            << name;
        // Customer and quotation are looked up by name and code, since local ids need not equal
        // cloud ids. One NULL operand makes the whole || chain NULL, so a missing link also fails
        // the comparison.
        EXPECT_EQ(local("SELECT note || '|' || created_by_id || '|' || total_amount || '|' || (cloud_id IS NOT NULL) "
                        "|| '|' || (customer_id = (SELECT id FROM customers WHERE name = 'Hòa Bình')) || '|' || "
                        "(quote_id = (SELECT id FROM quotes WHERE quote_code = 'BG-1')) FROM sales_orders "
                        "WHERE so_code = 'SO-1'"),
                  "trên Cloud|" + other.id + "|2200000|1|1|1")
            << name;
        // The IS NOT NULL guard turns an absent catalog link into 0. Without it the comparison for
        // ONG-02 would be NULL, the joined text would be NULL too, and group_concat would silently
        // drop that line.
        EXPECT_EQ(local("SELECT group_concat(sku || ':' || ordered_qty || ':' || estimated_cost_price || ':' || "
                        "(catalog_item_id IS NOT NULL AND catalog_item_id = (SELECT id FROM catalog_items WHERE "
                        "sku = 'VAN-01')), ',') FROM (SELECT i.* FROM sales_order_items i JOIN sales_orders so ON "
                        "so.id = i.so_id WHERE so.so_code = 'SO-1' ORDER BY i.id)"),
                  c.so_lines)
            << name;
        EXPECT_EQ(local("SELECT (SELECT COUNT(*) FROM purchase_orders) || '/' || (SELECT COUNT(*) FROM "
                        "purchase_order_items) || '/' || (SELECT COUNT(*) FROM goods_receipts)"),
                  c.purchasing)
            << name;
        // Sales expects 0/0/0 above, so the checks below would have no purchasing rows to read.
        if (c.role == UserRole::Sales) continue;
        // The purchase order names its local supplier and the local line of
        // SO-1; the receipt's lines point at the local purchase-order lines.
        EXPECT_EQ(local("SELECT (po.supplier_id = (SELECT id FROM suppliers WHERE name = 'Đông Á')) || '|' || "
                        "(i.sales_order_item_id = (SELECT id FROM sales_order_items WHERE sku = 'VAN-01')) FROM "
                        "purchase_orders po JOIN purchase_order_items i ON i.po_id = po.id WHERE i.sku = 'VAN-01'"),
                  "1|1")
            << name;
        // Unpacks the receipt's JSON and counts the lines whose po_item_id finds a local line of
        // the same purchase order. The sku must match as well, so an id that merely happens to
        // exist locally does not count. VAN-01 and KEP-03 make 2.
        EXPECT_EQ(local("SELECT COUNT(*) FROM goods_receipts g, json_each(g.lines_json) j JOIN purchase_order_items i "
                        "ON i.id = json_extract(j.value, '$.po_item_id') AND i.po_id = g.po_id AND i.sku = "
                        "json_extract(j.value, '$.sku')"),
                  "2")
            << name;
        EXPECT_EQ(local("SELECT po_code || '|' || total_received_qty || '|' || (cloud_id IS NOT NULL) FROM "
                        "goods_receipts"),
                  "PO-1|7.0|1")
            << name;
    }
}

// A receipt the accountant booked from another installation reaches the
// cloud after this installation pulled the order; an admin here then edits
// the order's note with the stale paid amount. After the run the cloud keeps
// its own figure and the local copy takes it back with the note.
TEST_F(OrderMergeOnline, ANoteEditWithAStalePaidAmountKeepsTheCloudsReceipt) {
    sign_in_with_colleague(UserRole::Admin);
    const std::int64_t so = insert(
        "INSERT INTO public.sales_orders (so_code, customer_name, total_amount, created_by, created_by_name) VALUES "
        "('SO-1', 'Hòa Bình', 2000000, $1::uuid, 'Quản trị')",
        json::array({other.id}));
    insert("INSERT INTO public.sales_order_items (so_id, sku, item_name, ordered_qty, unit_price, line_total) "
           "VALUES ($1, 'VAN-01', 'Van', 2, 1000000, 2000000)",
           json::array({so}));
    auto first = run_cloud_sync_steps(database, load_cloud_session(), false);
    ASSERT_TRUE(first) << first.error().full_text();
    // Fixes the starting point: the local copy holds 0 before the payment exists, and this is the
    // figure that becomes stale.
    ASSERT_EQ(local("SELECT paid_amount FROM sales_orders WHERE so_code = 'SO-1'"), "0");

    insert("INSERT INTO public.payment_records (direction, ref_type, ref_id, ref_code, amount, status, created_by) "
           "VALUES ('ar', 'so', $1, 'SO-1', 500000, 'posted', $2::uuid)",
           json::array({so, other.id}));
    // The payment insert alone has moved the order's paid amount on the cloud. Without this
    // difference from the local 0, the final checks could not tell a kept figure from an
    // overwritten one.
    ASSERT_EQ(cloud_text("SELECT paid_amount::text AS v FROM public.sales_orders WHERE id = $1", json::array({so})),
              "500000");
    // Changes only the note and the timestamp. paid_amount stays at 0, so the edited row pairs a
    // new note with the old figure.
    db::test_sync::exec(database, "UPDATE sales_orders SET note = 'Giao buổi sáng', updated_at = '" +
                                      utc_now_rfc3339() + "' WHERE so_code = 'SO-1'");
    // Empties the request log after the first run, so the count below covers the second run only.
    clear_requests();
    auto second = run_cloud_sync_steps(database, load_cloud_session(), false);
    ASSERT_TRUE(second) << second.error().full_text();
    // The edit went up carrying the stale figure.
    int stale_patches = 0;
    // Counts PATCH requests to sales_orders that carry both the new note and a paid amount of 0.
    // The default of -1 keeps a body without paid_amount from passing as a stale 0.
    for (const auto& e : log()) {
        const std::string path = e["path"];
        if (e["method"] != "PATCH" || path.find("/rest/v1/sales_orders") == std::string::npos) continue;
        const json body = json::parse(e["body"].get<std::string>());
        if (body.value("note", "") == "Giao buổi sáng" && body.value("paid_amount", std::int64_t{-1}) == 0)
            ++stale_patches;
    }
    // Shows that the stale figure really was sent. If it had been left out of the request, the
    // cloud's 500000 would survive trivially and the next check would prove little.
    EXPECT_EQ(stale_patches, 1);

    EXPECT_EQ(cloud_text("SELECT note || '|' || paid_amount AS v FROM public.sales_orders WHERE id = $1",
                         json::array({so})),
              "Giao buổi sáng|500000");
    // The same run that sent the note also replaced the local 0 with 500000; no third run is
    // needed.
    EXPECT_EQ(local("SELECT note || '|' || paid_amount FROM sales_orders WHERE so_code = 'SO-1'"),
              "Giao buổi sáng|500000");
}

}  // namespace
}  // namespace zarem::cloud
