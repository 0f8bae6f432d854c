// The row fetches against a project of the cloud double: every key a row
// format reads is a column of the resource it is read from, the master data
// come out as the merge wants them, and Sales reads its scoped, masked rows
// through the same fetches.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/document_rows.h"
#include "cloud/pull/document_rows_fields.h"
#include "cloud/pull/line_keys.h"
#include "cloud/pull/master_data.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/pull/sourcing_rows.h"
#include "cloud/pull/sourcing_rows_fields.h"
#include "cloud/records_pull_fields.h"
#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;

// Each test works on its own project of the double with one Admin and two Sales accounts, plants
// rows through raw SQL, and compares what the fetch functions parse with what was stored. The
// helpers build on each other: sql() runs a statement, insert() uses it to get a new id, and as()
// signs a seeded user in and hands back the session the fetches take. The accounts sit in a list
// that the tests index by position, so their seeding order matters. Expected refusals come from
// failures armed on the double, and their messages are compared word for word.
template <const auto& List>
std::vector<std::string> keys_of() {
    std::vector<std::string> out;
    // The list is a template argument, so the keys come from the same table that describes the row
    // format. A key added to that table is checked here without an edit.
    for_each_entry(List, [&](const auto& p) { out.emplace_back(p.key); });
    return out;
}

class PullRowsOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project();
        // A fatal failure in SetUp keeps googletest from running the test body, so a test never
        // works with a project that was not created.
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        const auto user = [](const char* email, UserRole role, const char* name) {
            test::SeedUser u;
            u.email = email;
            u.role = role;
            u.full_name = name;
            return u;
        };
        const test::SeedUser admin = user("admin@zarem.test", UserRole::Admin, "An");
        const test::SeedUser sales = user("sales@zarem.test", UserRole::Sales, "Sơn");
        const test::SeedUser other = user("sales2@zarem.test", UserRole::Sales, "Sang");
        // The order fixes the indexes the tests use: users[0] is the Admin, users[1] the Sales
        // user who signs in, and users[2] a second Sales user who only owns rows.
        auto seeded = project.seed({admin, sales, other});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        users = seeded->users;
    }
    // Returns the rows of the statement. It has a return value, so it cannot use the ASSERT
    // macros: a failing statement is recorded as a test failure and an empty array comes back, and
    // the test goes on.
    json sql(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << statement << ": " << (rows ? "" : rows.error().full_text());
        return rows ? *rows : json::array();
    }
    // Appends RETURNING id, so the statement must be a single INSERT with no RETURNING clause or
    // closing semicolon of its own. Returns the id of the first inserted row, or 0 when no row
    // came back.
    std::int64_t insert(const std::string& statement, const json& params = json::array()) {
        const json rows = sql(statement + " RETURNING id", params);
        return rows.empty() ? 0 : rows[0]["id"].get<std::int64_t>();
    }
    // The sign-in comes first because the session is loaded afterwards without naming a user. The
    // role must be the one the user at that index was seeded with. A failed sign-in is recorded
    // but does not stop the test.
    CloudSession as(std::size_t user, UserRole role) {
        EXPECT_TRUE(project.sign_in(users[user], role));
        return load_cloud_session();
    }

    // Members are destroyed in reverse order of declaration, so the double outlives the project
    // and the temporary directory.
    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
    std::vector<test::SeededUser> users;
};

TEST_F(PullRowsOnline, EveryKeyReadIsAColumnOfItsResource) {
    std::map<std::string, std::set<std::string>> columns;
    // information_schema.columns covers views as well as tables, so the resources ending in _safe
    // are looked up the same way as the plain ones.
    for (const auto& r : sql("SELECT table_name AS t, column_name AS c FROM information_schema.columns "
                             "WHERE table_schema = 'public'"))
        columns[r["t"].get<std::string>()].insert(r["c"].get<std::string>());
    // A list of pairs and not a map, because a resource may appear twice: sales_order_items_safe
    // is checked once for its row format and once for its line keys.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"sourcing_requests_safe", keys_of<kCloudSourcingRequestRowPulled>()},
        {"sales_orders", keys_of<kCloudSalesOrderRowPulled>()},
        {"sales_order_items_safe", keys_of<kCloudSalesOrderItemRowPulled>()},
        {"purchase_orders", keys_of<kCloudPurchaseOrderRowPulled>()},
        {"purchase_order_items", keys_of<kCloudPurchaseOrderItemRowPulled>()},
        {"delivery_notes", keys_of<kCloudDeliveryNoteRowPulled>()},
        {"delivery_note_items_safe", keys_of<kCloudDeliveryNoteItemRowPulled>()},
        {"payment_records", keys_of<kCloudPaymentRecordRowPulled>()},
        {"rma_tickets_safe", keys_of<kCloudRmaTicketRowPulled>()},
        {"customers", keys_of<kCloudCustomerRowPulled>()},
        {"suppliers", keys_of<kCloudSupplierRowPulled>()},
        // The line keys of the three line resources.
        {"sales_order_items_safe", {"id", "sort_order", "sku", "item_name"}},
        {"delivery_note_items_safe", {"id", "sort_order", "sku", "item_name"}},
        {"purchase_order_items", {"id", "sort_order", "sku", "item_name"}},
        {"catalog_items_safe", {"id", "sku"}},
    };
    for (const auto& [resource, keys] : cases) {
        // Checked before the keys are looked up: operator[] would add an empty set for an unknown
        // resource, and the test would then report each key in turn instead of the one missing
        // resource.
        ASSERT_TRUE(columns.contains(resource)) << resource;
        for (const auto& key : keys) EXPECT_TRUE(columns[resource].contains(key)) << resource << "." << key;
    }
}

TEST_F(PullRowsOnline, MasterDataAsTheMergeWantsThem) {
    // A project that has not yet applied the SKU key can hold two items whose
    // SKUs differ only in case or blanks; the map must still settle on one.
    sql("DROP INDEX public.catalog_items_sku_key");
    // The ids are neither in order nor in step with the SKUs, so the expected map cannot come out
    // right by position alone.
    for (const auto& [id, sku] : std::vector<std::pair<int, std::string>>{
             {3, " AB-01 "}, {7, "ab-01"}, {8, ""}, {9, " \t"}, {10, "ĐÈN-2"}, {4, "Z-9"}})
        sql("INSERT INTO public.catalog_items (id, sku, name) VALUES ($1, $2, 'x')", json::array({id, sku}));
    CloudSession admin = as(0, UserRole::Admin);
    auto map = fetch_cloud_catalog_sku_map(admin);
    ASSERT_TRUE(map) << map.error().full_text();
    // Keys are trimmed and lowercased, beyond ASCII too: 'ĐÈN-2' becomes 'đèn-2'. Ids 3 and 7 both
    // fold to 'ab-01' and 7 is kept. Ids 8 and 9 have nothing left after trimming and get no
    // entry.
    EXPECT_EQ(*map, (CloudCatalogSkuMap{{"ab-01", 7}, {"đèn-2", 10}, {"z-9", 4}}));

    sql("UPDATE public.company_settings SET name = 'Công ty Zarem', credit_control_mode = 'hard'");
    auto settings = fetch_cloud_company_settings(admin);
    ASSERT_TRUE(settings) << settings.error().full_text();
    ASSERT_TRUE(settings->has_value());
    EXPECT_EQ((*settings)->name, "Công ty Zarem");
    sql("DELETE FROM public.company_settings");
    // With the settings row deleted the fetch still succeeds and holds an empty optional. A caller
    // has to tell this apart from a failed request.
    auto none = fetch_cloud_company_settings(admin);
    ASSERT_TRUE(none) << none.error().full_text();
    EXPECT_FALSE(none->has_value());

    // Customers changed after the cursor only; every customer without one.
    sql("SET app.keep_client_timestamps = 'on'; "
        "INSERT INTO public.customers (name, updated_at) VALUES ('Cũ', '2030-01-01Z'), ('Mới', '2031-01-01Z'); "
        "RESET app.keep_client_timestamps");
    // The cursor lies between the two planted times: 2030-01-01 is before it and is left out,
    // 2031-01-01 is after it and comes back.
    auto changed = fetch_cloud_customers(admin, std::string("2030-06-01T00:00:00Z"));
    ASSERT_TRUE(changed) << changed.error().full_text();
    ASSERT_EQ(changed->size(), 1u);
    EXPECT_EQ(changed->front().name, "Mới");
    auto all = fetch_all_cloud_customers(admin);
    ASSERT_TRUE(all) << all.error().full_text();
    EXPECT_EQ(all->size(), 2u);
    sql("INSERT INTO public.suppliers (name, default_vat_percent) VALUES ('Đông Á', 8)");
    auto suppliers = fetch_cloud_suppliers(admin, std::nullopt);
    ASSERT_TRUE(suppliers) << suppliers.error().full_text();
    ASSERT_EQ(suppliers->size(), 1u);
    EXPECT_EQ(suppliers->front().default_vat_percent, 8);
}

TEST_F(PullRowsOnline, SalesReadsItsRowsMaskedThroughTheSameFetches) {
    const std::string sales_id = users[1].id;
    const std::string other_id = users[2].id;
    const auto own_quote =
        insert("INSERT INTO public.quotes (quote_code, created_by) VALUES ('BG-1', $1::uuid)", json::array({sales_id}));
    const auto other_quote =
        insert("INSERT INTO public.quotes (quote_code, created_by) VALUES ('BG-2', $1::uuid)", json::array({other_id}));
    const auto supplier = insert("INSERT INTO public.suppliers (name) VALUES ('Đông Á')");
    // Both requests name the other Sales user as requester and differ only in their quotation. The
    // row count further down therefore shows that visibility follows the creator of the quotation,
    // not the requester.
    for (const auto quote : {own_quote, other_quote})
        sql("INSERT INTO public.sourcing_requests (quote_id, requested_by_id, sku, supplier_id, supplier_name, "
            "cost_price, vendor_quotes_json) VALUES ($1, $2::uuid, 'VAN-1', $3, 'Đông Á', 450000, '[{\"p\":1}]')",
            json::array({quote, other_id, supplier}));
    const auto order = insert("INSERT INTO public.sales_orders (so_code, created_by) VALUES ('SO-1', $1::uuid)",
                              json::array({sales_id}));
    // Inserted as B, A, C with sort orders 2, 1, 3, so that the order of ids and the sort order
    // disagree.
    for (const auto& [sort, sku] : std::vector<std::pair<int, std::string>>{{2, "B"}, {1, "A"}, {3, "C"}})
        sql("INSERT INTO public.sales_order_items (so_id, sort_order, sku, estimated_cost_price) VALUES ($1, $2, $3, 9)",
            json::array({order, sort, sku}));
    const auto note = insert("INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ('DN-1', $1)",
                             json::array({order}));

    CloudSession sales = as(1, UserRole::Sales);
    auto requests = fetch_cloud_sourcing_requests(sales, std::string(kCloudSourcingRequestsPath));
    ASSERT_TRUE(requests) << requests.error().full_text();
    ASSERT_EQ(requests->size(), 1u) << "only the request on its own quotation";
    // The stored row has a supplier, a cost of 450000 and one vendor quote. Sales gets the same
    // row with those fields at their empty values, while the quotation and requester ids stay
    // readable.
    const CloudSourcingRequestRow& r = requests->front();
    EXPECT_EQ(r.quote_id, own_quote);
    EXPECT_EQ(r.supplier_id, std::nullopt);
    EXPECT_EQ(r.supplier_name, "");
    EXPECT_EQ(r.cost_price, 0);
    EXPECT_EQ(r.vendor_quotes_json, "[]");
    EXPECT_EQ(r.requested_by_id, other_id);

    auto keys = fetch_cloud_line_keys(sales, cloud_line_keys_path(CloudLineTable::SalesOrderItems, order),
                                      "Không thể tải chi tiết đơn hàng trên Cloud để ánh xạ dòng hàng");
    ASSERT_TRUE(keys) << keys.error().full_text();
    std::vector<std::string> skus;
    for (const auto& k : *keys) skus.push_back(k.sku);
    // Order by id would give B, A, C, so this result shows that the keys come in sort order.
    EXPECT_EQ(skus, (std::vector<std::string>{"A", "B", "C"}));

    auto lines = fetch_cloud_sales_order_items(
        sales, "/rest/v1/sales_order_items_safe?select=*&order=id.asc");
    ASSERT_TRUE(lines) << lines.error().full_text();
    ASSERT_EQ(lines->size(), 3u);
    // Each line was stored with an estimated cost of 9, so 0 here is the masked value and not a
    // missing one.
    for (const auto& line : *lines) EXPECT_EQ(line.estimated_cost_price, 0);

    auto has = cloud_query_has_rows(
        sales, fmt::format("/rest/v1/delivery_notes?id=eq.{}&select=id&limit=1", note), "Không thể kiểm tra");
    ASSERT_TRUE(has) << has.error().full_text();
    EXPECT_TRUE(*has);
    // Every probe path is one the server answers; only the order's lines exist.
    const std::vector<std::pair<CloudLineTable, bool>> probes = {{CloudLineTable::SalesOrderItems, true},
                                                                 {CloudLineTable::DeliveryNoteItems, false},
                                                                 {CloudLineTable::PurchaseOrderItems, false},
                                                                 {CloudLineTable::RmaTicketItems, false}};
    for (const auto& [table, expected] : probes) {
        // Only the first probe gets the id of a parent that has lines. The other tables hold no
        // lines in this test, so the note's id serves as a plain number there and the answer must
        // be false, not an error.
        const std::string path =
            cloud_lines_probe_path(table, table == CloudLineTable::SalesOrderItems ? order : note);
        auto probe = cloud_query_has_rows(sales, path, "Không thể kiểm tra chi tiết trên Cloud");
        ASSERT_TRUE(probe) << path << ": " << probe.error().full_text();
        EXPECT_EQ(*probe, expected) << path;
    }
    auto suppliers = fetch_cloud_suppliers(sales, std::nullopt);
    ASSERT_TRUE(suppliers) << suppliers.error().full_text();
    // A supplier was inserted above, yet Sales gets a successful, empty list. Rows hidden by role
    // do not show up as a failed fetch.
    EXPECT_TRUE(suppliers->empty());
    auto customers = fetch_all_cloud_customers(sales);
    ASSERT_TRUE(customers) << customers.error().full_text();

    CloudSession admin = as(0, UserRole::Admin);
    auto full = fetch_cloud_sourcing_requests(admin, std::string(kCloudSourcingRequestsPath));
    ASSERT_TRUE(full) << full.error().full_text();
    // The same fetch as Admin returns both requests with cost and vendor quotes, which proves the
    // values were stored and that the role made the difference above. Both rows carry the same
    // values, so front() may be either.
    ASSERT_EQ(full->size(), 2u);
    EXPECT_EQ(full->front().cost_price, 450000);
    EXPECT_EQ(full->front().vendor_quotes_json, "[{\"p\":1}]");
}

TEST_F(PullRowsOnline, RefusalsNameWhatWasBeingLoaded) {
    CloudSession admin = as(0, UserRole::Admin);
    struct Case {
        const char* name;
        // Each function calls error() on the result directly, which is only valid when the fetch
        // failed. It may therefore run only after a failure has been armed.
        std::function<Error()> run;
        std::string label;
    };
    const std::string sync_label = "Không thể tải danh sách phiếu bảo hành / trả hàng (RMA) từ Cloud";
    const std::string pull_label = "Không thể tải danh sách phiếu RMA từ Cloud";
    // Both RMA cases read the same path with different labels, because the caller supplies the
    // label there. The other fetches take none and must bring their own.
    const std::vector<Case> cases = {
        {"RMA of the sync run", [&] { return fetch_cloud_rma_tickets(admin, kCloudRmaTicketsPath, sync_label).error(); },
         sync_label},
        {"RMA of the pull", [&] { return fetch_cloud_rma_tickets(admin, kCloudRmaTicketsPath, pull_label).error(); },
         pull_label},
        {"payments", [&] { return fetch_cloud_payment_records(admin, kCloudPaymentStatusPath).error(); },
         "Không thể tải lịch sử thanh toán (AR/AP) từ Cloud"},
        {"purchase-order lines",
         [&] {
             return fetch_cloud_purchase_order_items(admin, "/rest/v1/purchase_order_items?select=*&order=id.asc")
                 .error();
         },
         "Không thể tải chi tiết đơn mua hàng (PO) từ Cloud"},
        {"delivery notes", [&] { return fetch_cloud_delivery_notes(admin, kCloudDeliveryNotesPath).error(); },
         "Không thể tải danh sách phiếu xuất kho (DN) từ Cloud"},
        {"company settings", [&] { return fetch_cloud_company_settings(admin).error(); },
         "Không thể tải cấu hình doanh nghiệp từ Cloud"},
        {"SKU map", [&] { return fetch_cloud_catalog_sku_map(admin).error(); },
         "Không thể tải bản đồ SKU vật tư từ Cloud"},
    };
    for (const Case& c : cases) {
        // Armed anew for each case. The payment fetch after the loop uses the same path prefix and
        // must succeed, so each armed failure has to be used up by its own case.
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"path_prefix", "/rest/v1/"}}}, {"status", 503},
                                      {"body", {{"message", "bảo trì"}}}}));
        EXPECT_EQ(c.run().message, c.label + " (HTTP 503): bảo trì") << c.name;
    }

    // The narrowed payment path parses: the columns it leaves out read empty.
    sql("INSERT INTO public.payment_records (direction, method, note, partner_id, event_id) "
        "VALUES ('ar', 'cash', 'ghi chú', 5, NULL)");
    auto payments = fetch_cloud_payment_records(admin, kCloudPaymentStatusPath);
    ASSERT_TRUE(payments) << payments.error().full_text();
    ASSERT_EQ(payments->size(), 1u);
    // The row holds 'cash', 'ghi chú' and partner 5, so these empty values come from columns the
    // path does not select. event_id was stored as NULL and would read empty either way.
    EXPECT_EQ(payments->front().method, "");
    EXPECT_EQ(payments->front().note, "");
    EXPECT_EQ(payments->front().partner_id, std::nullopt);
    EXPECT_EQ(payments->front().event_id, std::nullopt);
    EXPECT_EQ(payments->front().direction, "ar");
}

}  // namespace
}  // namespace zarem::cloud
