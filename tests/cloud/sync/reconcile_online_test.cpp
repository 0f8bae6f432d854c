// The reconcile step and the runs around it against the loopback double: one
// project per case, a real database file in a temp folder, the cloud's own
// read rules deciding what each role still sees.
#include "cloud/sync/reconcile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Holds one cloud project and one local database at a time. Tests that walk a table of cases call
// SetUp again at the top of each case, so no case sees the rows, rules or request log of the one
// before.
class ReconcileOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // The project is created with its request log kept, because most tests judge the step by
        // the requests it sent and not only by the rows it left.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // On a repeated SetUp the old database handle goes first, then its temp folder, then both
        // are made anew. The folder must not be removed while this fixture still has a file open
        // in it.
        database = {};
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
    }

    // Seeds `users` (the first signs in) and clears the request log.
    std::vector<test::SeededUser> sign_in(UserRole role, int others = 0) {
        // User 0 gets the asked role and is the one signed in; the `others` are admins who only
        // exist on the cloud, for example as the creator of a row.
        std::vector<test::SeedUser> users;
        for (int i = 0; i <= others; ++i) {
            test::SeedUser u;
            u.email = "nv" + std::to_string(i) + "@zarem.test";
            u.role = i == 0 ? role : UserRole::Admin;
            u.full_name = "Người dùng";
            users.push_back(u);
        }
        auto seeded = project.seed(users);
        EXPECT_TRUE(seeded) << seeded.error().full_text();
        // EXPECT with an early return stands in for ASSERT, which only compiles in functions
        // returning void. A failed seed therefore gives an empty list, and a caller that indexes
        // it must check the size first.
        if (!seeded) return {};
        EXPECT_TRUE(project.sign_in(seeded->users[0], role, "Người dùng"));
        // Seeding and signing in may leave requests of their own; after this the log holds only
        // what the test itself causes.
        clear_requests();
        return seeded->users;
    }

    void clear_requests() { EXPECT_TRUE(project.hook("DELETE", "requests")); }

    // Runs the statement directly on the project's database, around the sync code, so a test can
    // change the cloud behind the client's back. A failure is recorded and comes back as an empty
    // array.
    json sql(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << rows.error().full_text() << "\n" << statement;
        return rows ? *rows : json::array();
    }

    // "METHOD /rest/…?query" of each request since the log was cleared.
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        if (!log) return out;
        for (const auto& e : *log) {
            const std::string path = e["path"];
            const std::string query = e.value("raw_query", "");
            // Drops whatever stands before "/rest/", so entries read like "GET
            // /rest/v1/customers?select=id". Each logged path has to contain "/rest/", since
            // substr throws when find returns npos.
            out.push_back(std::string(e["method"]) + " " + path.substr(path.find("/rest/")) +
                          (query.empty() ? "" : "?" + query));
        }
        return out;
    }

    // The requests whose text holds `part`.
    std::vector<std::string> requests_with(const std::string& part) {
        // Reads the log again on each call, so the answer covers everything up to now. Matching is
        // plain substring search on the raw query, where quotes still appear as %22.
        std::vector<std::string> out;
        for (const std::string& r : requests())
            if (r.find(part) != std::string::npos) out.push_back(r);
        return out;
    }

    // The statement must name its column v and cast it to text, as in "id::text AS v";
    // get<std::string> throws on a JSON number.
    std::string cloud_text(const std::string& statement) {
        const json rows = sql(statement);
        return rows.empty() ? "no row" : rows[0]["v"].get<std::string>();
    }

    // A whole sync run, not just the reconcile step. The session is loaded anew for each run.
    Result<CloudSyncSummary> run() { return run_cloud_sync_steps(database, load_cloud_session(), false); }

    // The count comes back as text, so callers compare with "2" and not 2. The default condition 1
    // is true for each row.
    std::string count(const std::string& table, const std::string& where = "1") {
        return text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM " + table + " WHERE " + where);
    }

    test::CloudDouble cloud;
    test::CloudProject project;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
};

// One linked row per prunable table, each with a cloud id the cloud does not
// hold, beside rows that never met the cloud (and a placeholder) that no
// prune may touch. Notes and receipts hang on unlinked parents, so their
// fate is their own.
constexpr const char* kOneGhostPerTable =
    "INSERT INTO customers (name, cloud_id) VALUES ('Ma', 9001), ('Chưa gửi', NULL), ('Chỗ giữ', -3);"
    "INSERT INTO catalog_items (name, cloud_id) VALUES ('Vật tư ma', 9002);"
    "INSERT INTO sourcing_requests (item_name, cloud_id) VALUES ('Hỏi ma', 9003);"
    "INSERT INTO purchase_orders (po_code, cloud_id) VALUES ('PO-MA', 9004), ('PO-LOCAL', NULL);"
    "INSERT INTO goods_receipts (grn_code, po_id, cloud_id) "
    "  VALUES ('GRN-MA', (SELECT id FROM purchase_orders WHERE po_code = 'PO-LOCAL'), 9005);"
    "INSERT INTO payment_records (direction, ref_type, ref_id, cloud_id) VALUES ('ar', 'so', 0, 9006);"
    "INSERT INTO rma_tickets (rma_code, ticket_type, cloud_id) VALUES ('RMA-MA', 'warranty', 9007);"
    "INSERT INTO quotes (quote_code, issue_date, cloud_id) VALUES ('BG-MA', '2030-01-01', 9008);"
    "INSERT INTO sales_orders (so_code, cloud_id) VALUES ('SO-MA', 9009), ('SO-LOCAL', NULL);"
    "INSERT INTO delivery_notes (dn_code, so_id, cloud_id) "
    "  VALUES ('DN-MA', (SELECT id FROM sales_orders WHERE so_code = 'SO-LOCAL'), 9010);"
    "INSERT INTO suppliers (name, cloud_id) VALUES ('NCC ma', 9011);";

// The local tables kOneGhostPerTable fills. "cloud_id > 9000" finds just the ghost in each, as the
// other rows hold NULL or -3. A name added here needs a ghost there too: without one the count is
// "0" from the start and the table would pass for pruned.
const std::vector<std::string> kTables = {"customers",      "catalog_items",  "sourcing_requests", "purchase_orders",
                                          "goods_receipts", "payment_records", "rma_tickets",      "quotes",
                                          "sales_orders",   "delivery_notes", "suppliers"};

// Calls the step directly with a hand-made run state, so each case decides what the pushes left
// behind. It then compares three things: which id lists were read whole, which ghosts went, and
// how many confirmations were sent.
TEST_F(ReconcileOnline, EachTableTakesItsLiveSetFromThePushOrFetchesItWhenLinked) {
    enum class Push { SawEveryList, LeftNothing };
    struct Case {
        const char* name;
        UserRole role;
        Push push;
        std::vector<std::string> fetched;  // the id lists read whole, in order
        std::set<std::string> pruned;
    };
    const std::set<std::string> all(kTables.begin(), kTables.end());
    // Where a table is missing from `pruned`, its ghost must survive: with no live set there is
    // nothing to compare against. For the admin with empty-handed pushes that is purchase orders,
    // quotes, delivery notes and suppliers.
    const Case cases[] = {
        {"every push read its whole list", UserRole::Admin, Push::SawEveryList, {}, all},
        // Quotations, orders, notes and suppliers are never fetched here;
        // the sales-order push always reads its whole list, the catalog's
        // SKU map is the whole catalog for every role but Sales.
        {"admin, nothing from the pushes",
         UserRole::Admin,
         Push::LeftNothing,
         {"customers", "goods_receipts", "payment_records", "rma_tickets_safe"},
         {"customers", "catalog_items", "sourcing_requests", "goods_receipts", "payment_records", "rma_tickets",
          "sales_orders"}},
        // Sales fetches the catalog itself and never reads receipts.
        {"sales, nothing from the pushes",
         UserRole::Sales,
         Push::LeftNothing,
         {"customers", "catalog_items_safe", "payment_records", "rma_tickets_safe"},
         {"customers", "catalog_items", "sourcing_requests", "payment_records", "rma_tickets", "sales_orders"}},
        // The accountant's run pushes no sourcing request.
        {"accountant, nothing from the pushes",
         UserRole::Accountant,
         Push::LeftNothing,
         {"customers", "sourcing_requests_safe", "goods_receipts", "payment_records", "rma_tickets_safe"},
         {"customers", "catalog_items", "sourcing_requests", "goods_receipts", "payment_records", "rma_tickets",
          "sales_orders"}},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in(c.role);
        exec(database, kOneGhostPerTable);
        CloudSyncRunState state(database, load_cloud_session(), false);
        state.role = c.role;
        if (c.push == Push::SawEveryList) {
            // emplace() stores an empty set, which says "the list was read and holds nothing".
            // That differs from leaving the value unset, which says no push read it; only the
            // first makes the ghost a candidate without a fetch.
            state.customers.live_ids.emplace();
            state.quote_live_ids.emplace();
            state.purchase_orders.live_ids.emplace();
            state.suppliers.live_ids.emplace();
            // These four keep a separate flag for whether the push saw the whole list. Setting it
            // while no ids are collected has the same meaning: complete, and empty.
            state.goods_receipts.live_ids_complete = true;
            state.delivery_notes.live_ids_complete = true;
            state.payments.live_ids_complete = true;
            state.rma_tickets.live_ids_complete = true;
        }
        auto done = reconcile_and_prune_step(state);
        ASSERT_TRUE(done) << c.name << ": " << done.error().full_text();

        std::vector<std::string> fetched;
        // This text marks a page of a whole list. Confirmations carry "id=in." instead and do not
        // match, so they stay out of `fetched`.
        for (const std::string& r : requests_with("select=id&order=id.asc&limit=500")) {
            // The 9 is the length of "/rest/v1/". From "GET /rest/v1/customers?select=id&order=…"
            // this leaves "customers?select=…", and the next line cuts at the question mark.
            const std::string resource = r.substr(r.find("/rest/v1/") + 9);
            fetched.push_back(resource.substr(0, resource.find('?')));
        }
        EXPECT_EQ(fetched, c.fetched) << c.name;
        std::set<std::string> pruned;
        for (const std::string& t : kTables)
            if (count(t, "cloud_id > 9000") == "0") pruned.insert(t);
        EXPECT_EQ(pruned, c.pruned) << c.name;
        // One ghost per table makes the number of rows pruned equal to the number of tables
        // pruned. A higher count would mean a neighbour row went too.
        EXPECT_EQ(state.summary.local_rows_pruned, c.pruned.size()) << c.name;
        EXPECT_EQ(requests_with("id=in.").size(), c.pruned.size()) << c.name << ": each ghost asked once more";
        // The two are the customer without a cloud id and the placeholder with -3.
        EXPECT_EQ(count("customers", "cloud_id IS NULL OR cloud_id < 0"), "2") << c.name;
        EXPECT_EQ(count("sales_orders", "so_code = 'SO-LOCAL'"), "1") << c.name;
        EXPECT_EQ(count("purchase_orders", "po_code = 'PO-LOCAL'"), "1") << c.name;
    }
}

// A read that fails ends the step before anything is deleted.
TEST_F(ReconcileOnline, AFailedReadEndsTheStepAndDeletesNothing) {
    struct Case {
        const char* name;
        json rule;
        const char* message;  // the start of the error
    };
    // The failures hit three different points: reading an id list, confirming candidates, and
    // parsing a movement page. The last one answers 200 with a text id, so the error comes from
    // reading the body and not from the status.
    const Case cases[] = {
        {"the id list is refused",
         {{"match", {{"query_contains", "order=id.asc"}, {"path_prefix", "/rest/v1/customers"}}}, {"status", 500}},
         "Không thể đối soát danh sách khách hàng trên Cloud"},
        {"the confirmation is refused",
         {{"match", {{"query_contains", "id=in."}, {"path_prefix", "/rest/v1/payment_records"}}}, {"status", 503}},
         "Không thể đối soát danh sách phiếu thu/chi trên Cloud"},
        {"a movement page does not read",
         {{"match", {{"path_prefix", "/rest/v1/inventory_movements_safe"}}},
          {"status", 200},
          {"body", "[{\"id\": \"x\"}]"}},
         "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP 200)"},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in(UserRole::Admin);
        exec(database, kOneGhostPerTable);
        // A synced movement with a cloud id the project does not hold. It would be pruned if the
        // step got that far, so its survival means something.
        exec(database,
             "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, created_at, "
             "cloud_id, synced) VALUES ('x', 'in', 1, 1, 't', 123456, 1)");
        ASSERT_TRUE(project.hook("POST", "fail", c.rule)) << c.name;
        CloudSyncRunState state(database, load_cloud_session(), false);
        state.role = UserRole::Admin;
        auto done = reconcile_and_prune_step(state);
        ASSERT_FALSE(done) << c.name;
        // rfind with position 0 only tries the start of the string, so this is a "starts with"
        // check; details after the fixed text may vary.
        EXPECT_EQ(done.error().message.rfind(c.message, 0), 0u) << c.name << ": " << done.error().message;
        // Each ghost is checked, also those in tables whose own reads succeeded. A step that
        // deleted table by table while still reading would fail here.
        for (const std::string& t : kTables) EXPECT_NE(count(t, "cloud_id > 9000"), "0") << c.name << ": " << t;
        EXPECT_EQ(count("inventory_movements"), "1") << c.name;
    }
}

TEST_F(ReconcileOnline, OnTheOfflineFileNothingIsAskedNorDeleted) {
    sign_in(UserRole::Admin);
    // Lets go of the online file before the offline one is opened in the same folder.
    database = {};
    database = test::open_test_database(*dir, "rovuda.db", StorageMode::Offline);
    exec(database, kOneGhostPerTable);
    CloudSyncRunState state(database, load_cloud_session(), false);
    state.role = UserRole::Admin;
    // An empty live set would make the linked customer a candidate, so it is the refusal that
    // keeps the row and not a lack of data.
    state.customers.live_ids.emplace();
    auto done = reconcile_and_prune_step(state);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, "Không được phép đối soát cắt tỉa trên cơ sở dữ liệu Offline (rovuda.db).");
    EXPECT_EQ(count("customers"), "3");
    // sign_in cleared the log, so an empty list shows the step refuses before it sends its first
    // request.
    EXPECT_EQ(requests(), std::vector<std::string>{});
}

// A live set older than the cloud (here: none at all) costs requests, never
// rows: every candidate is asked again, 100 to a request, and only the ones
// the cloud does not answer go.
TEST_F(ReconcileOnline, CandidatesAreConfirmedInGroupsOfAHundred) {
    // The live set is left empty on purpose: all 250 linked customers become candidates, 120 of
    // which the cloud still holds. Only the confirmation can tell the two groups apart.
    sign_in(UserRole::Admin);
    const json kept = sql("INSERT INTO public.customers (name) SELECT 'Khách ' || g FROM generate_series(1, 120) g "
                          "RETURNING id");
    std::string values;
    std::int64_t top = 0;
    for (const auto& r : kept) {
        const std::int64_t id = r["id"];
        // The lost ids start at top + 1001, above each id the cloud handed out, so none of them
        // can match a real customer.
        top = std::max(top, id);
        values += (values.empty() ? "" : ",") + ("('Còn " + std::to_string(id) + "', " + std::to_string(id) + ")");
    }
    for (int i = 1; i <= 130; ++i)
        values += ",('Mất " + std::to_string(i) + "', " + std::to_string(top + 1000 + i) + ")";
    exec(database, "INSERT INTO customers (name, cloud_id) VALUES " + values);

    CloudSyncRunState state(database, load_cloud_session(), false);
    state.role = UserRole::Admin;
    state.customers.live_ids.emplace();
    state.catalog_sku_map.clear();
    ASSERT_TRUE(reconcile_and_prune_step(state));

    const auto asked = requests_with("/rest/v1/customers?select=id&id=in.(");
    ASSERT_EQ(asked.size(), 3u);
    std::vector<std::size_t> sizes;
    // n ids are joined by n - 1 commas, and the rest of this request has none: 99 commas mean 100
    // ids. The 250 candidates thus split into 100, 100 and 50.
    for (const std::string& r : asked) sizes.push_back(static_cast<std::size_t>(std::count(r.begin(), r.end(), ',')) + 1);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(count("customers", "name LIKE 'Còn %'"), "120");
    EXPECT_EQ(count("customers", "name LIKE 'Mất %'"), "0");
    EXPECT_EQ(state.summary.local_rows_pruned, 130u);
}

// Movements have two keys, the cloud id and the event id, and a shortcut for a cloud that holds
// none at all. Both cases use the same six local rows, five of them synced.
TEST_F(ReconcileOnline, MovementsGoWhenTheCloudLostThem) {
    struct Case {
        const char* name;
        bool cloud_has_one;
        const char* left;  // item names, by local id
    };
    const Case cases[] = {
        // Every synced movement goes in one statement; unsynced ones wait
        // for their push.
        {"the cloud holds none", false, "chưa gửi"},
        // By cloud id where there is one, otherwise by event id in any
        // letter case; without either nothing can say it is gone.
        {"the cloud holds one", true, "còn theo mã,còn theo sự kiện,không mã sự kiện,chưa gửi"},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in(UserRole::Admin);
        // Stands when the cloud is empty: an id it does not hold, so even the first row has to go
        // in that case.
        std::int64_t live_id = 777777;
        if (c.cloud_has_one)
            live_id = sql("INSERT INTO public.inventory_movements (item_name, movement_type, event_id) "
                          "VALUES ('x', 'in', 'EV-Con') RETURNING id")[0]["id"];
        // With one movement on the cloud, the second row shows that the cloud id decides alone:
        // its event id EV-Con exists there, yet 888888 does not, so it goes. The third matches
        // EV-Con only after trimming and ignoring case. The fifth has a blank event id and stays.
        exec(database,
             "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, created_at, "
             "cloud_id, event_id, synced) VALUES "
             "('còn theo mã', 'in', 1, 1, 't', " + std::to_string(live_id) + ", '', 1),"
             "('mất theo mã', 'in', 1, 1, 't', 888888, 'EV-Con', 1),"
             "('còn theo sự kiện', 'in', 1, 1, 't', NULL, '  ev-con ', 1),"
             "('mất theo sự kiện', 'in', 1, 1, 't', NULL, 'ev-mat', 1),"
             "('không mã sự kiện', 'in', 1, 1, 't', NULL, '  ', 1),"
             "('chưa gửi', 'in', 1, 1, 't', NULL, 'ev-moi', 0)");
        CloudSyncRunState state(database, load_cloud_session(), false);
        state.role = UserRole::Admin;
        auto done = reconcile_and_prune_step(state);
        ASSERT_TRUE(done) << c.name << ": " << done.error().full_text();
        EXPECT_EQ(text_of(database, "SELECT group_concat(item_name, ',') FROM (SELECT item_name FROM "
                                    "inventory_movements ORDER BY id)"),
                  c.left)
            << c.name;
        // Five is each synced row; two is the row lost by cloud id plus the one lost by event id.
        EXPECT_EQ(state.summary.local_rows_pruned, c.cloud_has_one ? 2u : 5u) << c.name;
        if (c.cloud_has_one) {
            // Only the missing id is asked again. The live one was already found in the list read
            // before, so it does not appear in the confirmation.
            EXPECT_EQ(requests_with("inventory_movements_safe?select=id&id=in.(888888)").size(), 1u) << c.name;
            EXPECT_EQ(requests_with("inventory_movements_safe?select=id,event_id&event_id=in.(%22ev-mat%22)").size(),
                      1u)
                << c.name;
        } else {
            // One request for a single row is enough to learn that the cloud holds no movement.
            EXPECT_EQ(requests_with("inventory_movements_safe?select=id&limit=1").size(), 1u) << c.name;
        }
    }
}

TEST_F(ReconcileOnline, ACustomerDeletedOnTheCloudWithoutTombstoneLeavesAfterTheNextRun) {
    sign_in(UserRole::Admin);
    exec(database, "INSERT INTO customers (name, phone, updated_at) VALUES ('Còn', '0901', ''), ('Mất', '0902', '')");
    // The first run pushes both customers and links them. Without a cloud id the second run would
    // treat the lost one as not yet sent, and no prune would touch it.
    ASSERT_TRUE(run());
    ASSERT_EQ(count("customers", "cloud_id IS NOT NULL"), "2");
    sql("DELETE FROM public.customers WHERE name = 'Mất'");
    auto summary = run();
    ASSERT_TRUE(summary) << summary.error().full_text();
    EXPECT_EQ(text_of(database, "SELECT group_concat(name, ',') FROM customers"), "Còn");
    EXPECT_EQ(summary->local_rows_pruned, 1u);
    // A prune is local only. If it were recorded like a user's deletion, the next push would carry
    // it to the cloud as a tombstone.
    EXPECT_EQ(sql("SELECT count(*)::int AS n FROM public.deleted_records")[0]["n"], 0) << "nothing told the cloud";
}

// The delivery-note push reads every note the role may see, so a note the
// cloud lost without a tombstone leaves as the customer above does.
TEST_F(ReconcileOnline, ADeliveryNoteDeletedOnTheCloudLeavesAfterTheNextRun) {
    sign_in(UserRole::Admin);
    sql("INSERT INTO public.sales_orders (so_code, customer_name) VALUES ('SO-GIAO', 'Khách')");
    // The join with VALUES makes two notes from the one order. They are written on the cloud only,
    // so the first run has to bring them down.
    sql("INSERT INTO public.delivery_notes (dn_code, so_id, so_code, customer_name, status) "
        "SELECT c, id, so_code, customer_name, 'delivered' FROM public.sales_orders, "
        "(VALUES ('DN-CON'), ('DN-MAT')) AS v(c) WHERE so_code = 'SO-GIAO'");
    ASSERT_TRUE(run());
    ASSERT_EQ(count("delivery_notes", "cloud_id IS NOT NULL"), "2");
    sql("DELETE FROM public.delivery_notes WHERE dn_code = 'DN-MAT'");
    auto summary = run();
    ASSERT_TRUE(summary) << summary.error().full_text();
    EXPECT_EQ(text_of(database, "SELECT group_concat(dn_code, ',') FROM delivery_notes"), "DN-CON");
    EXPECT_EQ(summary->local_rows_pruned, 1u);
}

// The order push reads its list before the document pull; an order another
// user writes in between arrives with the pull and is not in that list.
TEST_F(ReconcileOnline, AnOrderWrittenOnTheCloudDuringTheRunStays) {
    sign_in(UserRole::Admin);
    ASSERT_TRUE(run());
    // The hook runs its SQL when the run reads purchase orders, which places the new sales order
    // after the push's list and before the document pull.
    ASSERT_TRUE(project.hook("POST", "when",
                             json{{"match", {{"method", "GET"}, {"path_prefix", "/rest/v1/purchase_orders"}}},
                                  {"sql", "INSERT INTO public.sales_orders (so_code, customer_name) "
                                          "VALUES ('SO-CHEN', 'Công ty Hòa Bình')"}}));
    clear_requests();
    auto summary = run();
    ASSERT_TRUE(summary) << summary.error().full_text();
    const std::string cloud_id = cloud_text("SELECT id::text AS v FROM public.sales_orders WHERE so_code = 'SO-CHEN'");
    EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM sales_orders WHERE so_code = 'SO-CHEN'"), cloud_id);
    // The pulled order is missing from the push's list, so it becomes a candidate; the
    // confirmation is what saves it.
    EXPECT_EQ(requests_with("/rest/v1/sales_orders?select=id&id=in.(" + cloud_id + ")").size(), 1u)
        << "asked once more, and the cloud answered it";
    EXPECT_EQ(summary->local_rows_pruned, 0u);
}

// What the purges keep by the local copy (an order whose creator the copy
// never held) the cloud no longer shows the user turned Sales.
TEST_F(ReconcileOnline, ARowHiddenFromSalesAfterARoleChangeIsPruned) {
    const auto users = sign_in(UserRole::Admin, 1);
    ASSERT_EQ(users.size(), 2u);
    sql("INSERT INTO public.sales_orders (so_code, customer_name, created_by) VALUES ('SO-KHAC', 'Khách', $1::uuid)",
        json::array({users[1].id}));
    ASSERT_TRUE(run());
    ASSERT_EQ(count("sales_orders", "so_code = 'SO-KHAC' AND cloud_id IS NOT NULL"), "1");
    // Blanks the creator in the local copy, so a purge that judges by that copy cannot tell the
    // order belongs to someone else. The row is then left for the reconcile step.
    exec(database, "UPDATE sales_orders SET created_by_id = '' WHERE so_code = 'SO-KHAC'");
    // The role changes on the cloud alone; nothing here touches the local session, so the run has
    // to find out for itself.
    sql("UPDATE public.user_profiles SET role = 'sales' WHERE id = $1::uuid", json::array({users[0].id}));
    clear_requests();
    auto summary = run();
    ASSERT_TRUE(summary) << summary.error().full_text();
    EXPECT_EQ(count("sales_orders", "so_code = 'SO-KHAC'"), "0");
    EXPECT_EQ(summary->local_rows_pruned, 1u);
    EXPECT_EQ(requests_with("/rest/v1/sales_orders?select=id&id=in.(").size(), 1u);
}

// The UI shares the run's connection: it must never wait for the cloud.
TEST_F(ReconcileOnline, TheUiIsNeverKeptWaitingWhileTheRunWaitsOnTheCloud) {
    sign_in(UserRole::Admin);
    exec(database, "INSERT INTO customers (name, phone, updated_at) VALUES ('Còn', '0901', ''), ('Mất', '0902', '')");
    ASSERT_TRUE(run());
    sql("DELETE FROM public.customers WHERE name = 'Mất'");
    // Slow answers: the customers (the push's list and the reconcile's
    // confirmation), the document pull, the catalog.
    constexpr int kDelayMs = 700;
    for (const char* prefix :
         {"/rest/v1/customers", "/rest/v1/sales_orders", "/rest/v1/catalog_items_safe", "/rest/v1/delivery_notes"})
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"path_prefix", prefix}}}, {"delay_ms", kDelayMs}, {"times", 9}}));

    // Written by the run's thread and polled by this one, hence atomic.
    std::atomic<bool> finished{false};
    // launch::async forces a thread of its own. A deferred task would not start before get(), and
    // the loop below would wait for `finished` without end.
    auto running = std::async(std::launch::async, [&] {
        auto r = run();
        finished = true;
        return r;
    });
    using Clock = std::chrono::steady_clock;
    Clock::duration slowest{};
    int probes = 0;
    while (!finished) {
        const auto start = Clock::now();
        // Uses the same database handle as the run. The customer it counts exists throughout, so
        // the answer is "1" at whatever point of the run the probe lands.
        EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM customers WHERE name = 'Còn'"), "1");
        slowest = std::max(slowest, Clock::now() - start);
        ++probes;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto summary = running.get();
    ASSERT_TRUE(summary) << summary.error().full_text();
    EXPECT_EQ(summary->local_rows_pruned, 1u);
    // Each probe is followed by a sleep of at least 20 ms, so more than 50 of them mean the run
    // lasted over a second. This guards against delays that never took effect, which would make
    // the next check pass for nothing.
    EXPECT_GT(probes, 50) << "the run took as long as its slow answers";
    // The limit is 350 ms, half of one delayed answer. A connection held locked across a cloud
    // request would keep some probe waiting close to the full 700 ms.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count(), kDelayMs / 2);
}

}  // namespace
}  // namespace zarem::cloud
