// The purchase-order push against the loopback double: one project per case,
// a real database file in a temp folder.
#include "cloud/sync/purchase_order_push.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Far enough ahead that a local row with this stamp is newer than a cloud row created during the
// test, whatever the clocks say.
constexpr const char* kLocalNewer = "2099-01-01T00:00:00Z";

// Gives a test its own cloud project and an online-mode database file, and reads back what the
// push did from two sides: the requests it sent, through log() and of(), and the rows the cloud
// ended up with, through sql(). A test signs in first, because push() works with the stored
// session.
class PurchaseOrderPushOnline : public ::testing::Test {
protected:
    // Also called by hand from the loop over roles, so it has to replace everything a previous
    // case left and cannot count on empty members.
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // The log must be kept, since log() reads the requests back after the push.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // The handle is dropped before the folder under it. The folder is then reset by itself,
        // because assigning straight away would create the new one while the old one still exists.
        database = {};
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
    }

    // Seeds one user with the given role and signs in as that user. It must follow SetUp, which
    // replaces the project, and come before push(), which loads the session this leaves behind.
    // The user is kept in me for rows that need an owner.
    void sign_in_as(UserRole role) {
        test::SeedUser u;
        u.email = "mua@zarem.test";
        u.role = role;
        auto seeded = project.seed({u});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        ASSERT_TRUE(project.sign_in(seeded->users[0], role));
        me = seeded->users[0];
    }

    // Runs on the project's database directly, past the push under test, and returns the rows as
    // an array of objects. A failure is recorded with EXPECT because ASSERT needs a void function;
    // the caller then gets an empty array.
    json sql(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << rows.error().full_text() << "\n" << statement;
        return rows ? *rows : json::array();
    }

    // The session is loaded afresh on each call, so it follows the latest sign-in. so_ids maps
    // local sales order ids to cloud ids and is needed only where purchase lines point at sales
    // lines.
    Result<PurchaseOrderPushResult> push(UserRole role, const db::IdMap* so_ids = nullptr) {
        CloudSession session = load_cloud_session();
        PurchaseOrderPushInput in;
        in.role = role;
        in.so_ids = so_ids;
        return push_purchase_orders_to_cloud(session, database, in);
    }

    struct Logged {
        std::string method;
        std::string path;  // with its query
        // Empty when the logged body is not a string.
        std::string body;
    };
    std::vector<Logged> log() {
        std::vector<Logged> out;
        auto entries = project.requests();
        EXPECT_TRUE(entries);
        for (const auto& e : *entries) {
            const std::string path = e["path"];
            // Cuts the path down to the part from "/rest/" on, so tests need not know what
            // precedes it. A path without that part would make substr throw, so the log may hold
            // REST calls only.
            out.push_back({e["method"], path.substr(path.find("/rest/")),
                           e["body"].is_string() ? std::string(e["body"]) : std::string()});
        }
        return out;
    }
    // Matches by the start of the path, so a query string does not get in the way.
    // "/rest/v1/purchase_orders" does not also catch "/rest/v1/purchase_order_items": the two
    // differ right after "order". Log order is kept, which lets a test take the second POST by
    // index.
    std::vector<Logged> of(const std::string& method, const std::string& prefix) {
        std::vector<Logged> out;
        for (auto& l : log())
            if (l.method == method && l.path.starts_with(prefix)) out.push_back(l);
        return out;
    }

    test::CloudDouble cloud;
    test::CloudProject project;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
    test::SeededUser me;
};

// Gives the member names of a body that is one JSON object, sorted so that they compare with
// sorted() of an expected list.
std::vector<std::string> keys_of(const std::string& body) {
    std::vector<std::string> keys;
    const json parsed = json::parse(body);
    for (const auto& [k, v] : parsed.items()) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Takes a copy, so the expected lists can stay in reading order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A linked order edited here with three lines, two of them on the cloud, and
// a new order with a paid amount: what each role sends.
TEST_F(PurchaseOrderPushOnline, WhatEachRoleSends) {
    struct Case {
        UserRole role;
        std::vector<std::string> header_keys;  // empty: no header patch
        // True where the role may write lines. When false, the cloud must keep its two lines and
        // no line request may go out.
        bool lines;                            // two line patches and the third line posted
        bool creates;
        std::int64_t sent_paid;  // the ap_paid_amount sent on creation
    };
    const std::vector<std::string> whole = {"po_code",     "supplier_id", "supplier_name",     "status",
                                            "order_date",  "expected_date", "vendor_invoice_no", "total_amount",
                                            "ap_paid_amount", "ap_due_date", "note",              "updated_at"};
    // Purchasing patches ten of the twelve members, without po_code and ap_paid_amount. It may
    // still create an order, but the paid amount then goes up as 0 although the local row holds
    // 5000000. The Accountant patches five members and creates nothing, so that row's last 0 is
    // not read.
    const Case cases[] = {
        {UserRole::Admin, whole, true, true, 5000000},
        {UserRole::Manager, whole, true, true, 5000000},
        {UserRole::Purchasing,
         {"supplier_id", "supplier_name", "status", "order_date", "expected_date", "vendor_invoice_no",
          "total_amount", "ap_due_date", "note", "updated_at"},
         true, true, 0},
        {UserRole::Accountant, {"vendor_invoice_no", "ap_paid_amount", "ap_due_date", "note", "updated_at"}, false,
         false, 0},
    };
    for (const Case& c : cases) {
        // A new project and database per role; otherwise the rows and logged requests of the
        // previous role would be counted again.
        SetUp();
        const std::string name(user_role_code(c.role));
        sign_in_as(c.role);
        const std::int64_t linked =
            sql("INSERT INTO public.purchase_orders (po_code, supplier_name, created_by) "
                "VALUES ('PO-1', 'Đông Á', $1::uuid) RETURNING id",
                json::array({me.id}))[0]["id"];
        // The cloud's two lines share their SKUs with two of the three local ones but hold a
        // quantity of 1, so both need a patch and the third local line has to be posted.
        sql("INSERT INTO public.purchase_order_items (po_id, sort_order, sku, item_name, ordered_qty) VALUES "
            "($1, 1, 'VAN-01', 'Van', 1), ($1, 2, 'ONG-02', 'Ống', 1)",
            json::array({linked}));
        // Order 1 is tied to the cloud by its cloud_id and takes the patch path; order 2 has none
        // and can only be created.
        exec(database,
             "INSERT INTO purchase_orders (id, po_code, supplier_name, note, vendor_invoice_no, updated_at, "
             "cloud_id) VALUES (1, 'PO-1', 'Đông Á', 'Đã sửa', 'HD-1', '" + std::string(kLocalNewer) + "', " +
                 std::to_string(linked) + "), (2, 'PO-2', 'Đông Á', '', '', '', NULL)");
        // The later stamp stands for an edit made here.
        db::test_sync::mark_edited_here(database, "purchase_orders", "updated_at = '" + std::string(kLocalNewer) + "'");
        exec(database, "UPDATE purchase_orders SET ap_paid_amount = 5000000 WHERE id = 2");
        // Some values are out of range on purpose. A VAT of 150 must arrive as 100, and a cost and
        // VAT of -5 as 0, which the cloud rows below confirm. KEP-03 has no counterpart on the
        // cloud.
        exec(database,
             "INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty, received_qty, unit_cost, "
             "vat_percent, line_total) VALUES "
             "(1, 'VAN-01', 'Van', 4, 2, 450000, 150, 1800000), (1, 'ONG-02', 'Ống', 2, 0, -5, -5, 0), "
             "(1, 'KEP-03', 'Kẹp', 6, 0, 1000, 8, 6000), (2, 'VAN-01', 'Van', 1, 0, 450000, 10, 450000)");

        auto pushed = push(c.role);
        ASSERT_TRUE(pushed) << name << ": " << pushed.error().full_text();
        // Filled for these four roles, unlike for Sales, and must include an order created in the
        // same push.
        ASSERT_TRUE(pushed->live_ids) << name;
        EXPECT_EQ(pushed->po_ids.at(1), linked) << name;

        const auto header = of("PATCH", "/rest/v1/purchase_orders");
        // Exactly one: the unlinked order goes up as a POST and must not be patched as well.
        ASSERT_EQ(header.size(), 1u) << name;
        // The sets must be equal, so a member the role should not send fails the test just as a
        // missing one does.
        EXPECT_EQ(keys_of(header[0].body), sorted(c.header_keys)) << name;
        // Read from the cloud row, since a sent patch alone does not show that it was applied. The
        // note is in the patch of all four roles.
        EXPECT_EQ(sql("SELECT note FROM public.purchase_orders WHERE id = $1", json::array({linked}))[0]["note"],
                  "Đã sửa")
            << name;

        // A linked order's lines go up in one call onto its version: its
        // patches and new lines are read from that call's body.
        std::vector<json> line_patches;
        // Counts calls that bring new lines, not the lines themselves, so that it can be added to
        // the number of plain POST requests.
        std::size_t line_posts_in_calls = 0;
        for (const auto& call : of("POST", "/rest/v1/rpc/write_order_lines")) {
            const json body = json::parse(call.body);
            for (const json& patch : body["p_patches"]) line_patches.push_back(patch);
            if (!body["p_posts"].empty()) ++line_posts_in_calls;
        }
        // The patches must travel in the call above, not as separate requests on the line table.
        EXPECT_TRUE(of("PATCH", "/rest/v1/purchase_order_items").empty()) << name;
        const std::size_t line_posts = of("POST", "/rest/v1/purchase_order_items").size() + line_posts_in_calls;
        const json cloud_lines = sql("SELECT sort_order, sku, ordered_qty, received_qty, unit_cost, vat_percent "
                                     "FROM public.purchase_order_items WHERE po_id = $1 ORDER BY sort_order",
                                     json::array({linked}));
        if (c.lines) {
            EXPECT_EQ(line_patches.size(), 2u) << name;
            ASSERT_EQ(cloud_lines.size(), 3u) << name;
            EXPECT_EQ(cloud_lines[0]["ordered_qty"], 4) << name;
            EXPECT_EQ(cloud_lines[0]["vat_percent"], 100) << name;
            EXPECT_EQ(cloud_lines[1]["unit_cost"], 0) << name;
            EXPECT_EQ(cloud_lines[1]["vat_percent"], 0) << name;
            EXPECT_EQ(cloud_lines[2]["sku"], "KEP-03") << name;
            // The added line takes the place after the two that were there.
            EXPECT_EQ(cloud_lines[2]["sort_order"], 3) << name;
        } else {
            EXPECT_TRUE(line_patches.empty()) << name;
            EXPECT_EQ(cloud_lines.size(), 2u) << name;
        }

        const json created = sql("SELECT id FROM public.purchase_orders WHERE po_code = 'PO-2'");
        ASSERT_EQ(created.size(), c.creates ? 1u : 0u) << name;
        const auto creations = of("POST", "/rest/v1/purchase_orders");
        ASSERT_EQ(creations.size(), c.creates ? 1u : 0u) << name;
        if (c.creates) {
            // The body of a creation is a single object, not an array, so the member is read
            // directly.
            EXPECT_EQ(json::parse(creations[0].body)["ap_paid_amount"], c.sent_paid) << name;
            EXPECT_EQ(pushed->po_ids.at(2), created[0]["id"]) << name;
            EXPECT_TRUE(pushed->live_ids->contains(created[0]["id"])) << name;
            // The new cloud id is written back to the local row. Without it the next push would
            // see order 2 as unlinked again.
            EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM purchase_orders WHERE id = 2"),
                      std::to_string(std::int64_t(created[0]["id"])))
                << name;
            // The linked order's missing line, then the new order's lines.
            EXPECT_EQ(line_posts, 2u) << name;
        } else {
            EXPECT_EQ(line_posts, 0u) << name;
        }
        // Counts orders, not requests: one patched and one created give 2, although the lines
        // needed requests of their own.
        EXPECT_EQ(pushed->pushed, c.creates ? 2u : 1u) << name;
    }
}

TEST_F(PurchaseOrderPushOnline, SalesSendsNothingAndPrunesNothing) {
    sign_in_as(UserRole::Sales);
    exec(database, "INSERT INTO purchase_orders (po_code, updated_at) VALUES ('PO-1', '')");
    auto pushed = push(UserRole::Sales);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    // Left unset, which is not the same as an empty set: an empty set would claim that the cloud
    // holds no orders, and local ones could be pruned on that ground.
    EXPECT_FALSE(pushed->live_ids);
    // Checks the whole log and not just writes, so even a read would fail here.
    EXPECT_TRUE(log().empty());
}

// Two purchase orders buy for lines of one sales order: its cloud lines are
// fetched once, and each line carries the cloud id of its sales-order line.
TEST_F(PurchaseOrderPushOnline, OneLineKeyFetchPerSalesOrder) {
    sign_in_as(UserRole::Purchasing);
    const std::int64_t so = sql("INSERT INTO public.sales_orders (so_code) VALUES ('SO-1') RETURNING id")[0]["id"];
    const json so_lines = sql("INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name) VALUES "
                              "($1, 1, 'VAN-01', 'Van'), ($1, 2, 'ONG-02', 'Ống') RETURNING id",
                              json::array({so}));
    exec(database, "INSERT INTO sales_orders (id, so_code, cloud_id, updated_at) VALUES (1, 'SO-1', " +
                       std::to_string(so) + ", '')");
    // Local line ids 11 and 12 are fixed by hand so that the purchase lines below can refer to
    // them; the push has to turn them into the cloud's own ids.
    exec(database, "INSERT INTO sales_order_items (id, so_id, sku, item_name) VALUES "
                   "(11, 1, 'VAN-01', 'Van'), (12, 1, 'ONG-02', 'Ống')");
    exec(database, "INSERT INTO purchase_orders (id, po_code, updated_at) VALUES (1, 'PO-1', ''), (2, 'PO-2', '')");
    exec(database, "INSERT INTO purchase_order_items (po_id, sales_order_item_id, sku, item_name) VALUES "
                   "(1, 11, 'VAN-01', 'Van'), (2, 12, 'ONG-02', 'Ống'), (2, NULL, 'KEP-03', 'Kẹp')");
    // Local sales order 1 stands for the cloud order created above. The push gets this link from
    // the caller.
    const db::IdMap so_ids = {{1, so}};
    auto pushed = push(UserRole::Purchasing, &so_ids);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    // PO-1 and PO-2 both need the lines of sales order 1, so the second has to reuse what was
    // fetched for the first.
    EXPECT_EQ(of("GET", "/rest/v1/sales_order_items_safe").size(), 1u);
    // Sorted by order code and then position, so index 0 is PO-1's line, 1 is ONG-02 of PO-2 and 2
    // is KEP-03, the one with no sales line.
    const json lines = sql("SELECT i.sku, i.sales_order_item_id FROM public.purchase_order_items i "
                           "JOIN public.purchase_orders o ON o.id = i.po_id ORDER BY o.po_code, i.sort_order");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["sales_order_item_id"], so_lines[0]["id"]);
    EXPECT_EQ(lines[1]["sales_order_item_id"], so_lines[1]["id"]);
    EXPECT_TRUE(lines[2]["sales_order_item_id"].is_null());
    // The line without a sales-order line leaves the member out.
    const auto posts = of("POST", "/rest/v1/purchase_order_items");
    // One POST per new order with its lines as an array, so posts[1] holds both lines of PO-2.
    ASSERT_EQ(posts.size(), 2u);
    const json second = json::parse(posts[1].body);
    EXPECT_TRUE(second[0].contains("sales_order_item_id"));
    EXPECT_FALSE(second[1].contains("sales_order_item_id"));
}

TEST_F(PurchaseOrderPushOnline, LineMappingAsksNothingWithoutACloudOrder) {
    sign_in_as(UserRole::Admin);
    exec(database, "INSERT INTO sales_orders (id, so_code, updated_at) VALUES (1, 'SO-1', '')");
    CloudSession session = load_cloud_session();
    // A cloud id of 0 means the sales order is not on the cloud. The result is a successful empty
    // map, not an error, so a caller can go on without links.
    auto none = map_so_items_to_cloud_ids(database, session, 1, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // Changes this copy of the session only. The next call passes a cloud id of 5, so the offline
    // mode alone must stop the request.
    session.storage_mode = StorageMode::Offline;
    auto offline = map_so_items_to_cloud_ids(database, session, 1, 5);
    ASSERT_TRUE(offline);
    EXPECT_TRUE(offline->empty());
    // Covers both calls: neither may reach the cloud to find out that there is nothing to map.
    EXPECT_TRUE(log().empty());
}

}  // namespace
}  // namespace zarem::cloud
