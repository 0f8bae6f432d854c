// The sourcing-request push and the document pull of the run against the
// loopback double: one project per test, a real database file in a temp
// folder, the session written by sign_in.
#include "cloud/sync/sourcing_push.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "utils/text.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Tests that loop over roles or cases call SetUp() again inside the loop, which gives each round
// its own cloud project, database file and request log. Nothing a round seeds, pushes or signs in
// can then change what the next one counts.
class SourcingSyncOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // The project keeps its request log because requests() reads it back.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // On a repeated SetUp() the old database handle is let go before the folder object its
        // file lives in, and the new folder is made before the new database is opened inside it.
        // Changing this order would pull the folder away from under an open file.
        database = {};
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
    }

    test::SeededUser seed_user(UserRole role, const std::string& email, const std::string& full_name) {
        test::SeedUser u;
        u.email = email;
        u.role = role;
        u.full_name = full_name;
        auto seeded = project.seed({u});
        EXPECT_TRUE(seeded) << seeded.error().full_text();
        return seeded->users[0];
    }

    // Must run before push() or a sync run, since both get their session from
    // load_cloud_session(). The address is fixed, so a second user in the same project is added
    // through seed_user() with another one.
    test::SeededUser sign_in_as(UserRole role) {
        const test::SeededUser u = seed_user(role, "nv@zarem.test", "Người dùng");
        EXPECT_TRUE(project.sign_in(u, role, "Người dùng"));
        return u;
    }

    // Returns the id the cloud gave the row, which tests use for links and for the expected text.
    // A failed seeding is recorded as a test failure and gives 0.
    std::int64_t seed_row(const std::string& table, const json& row) {
        auto seeded = project.seed({}, json{{table, json::array({row})}});
        EXPECT_TRUE(seeded) << seeded.error().full_text();
        return seeded ? seeded->rows[table][0] : 0;
    }

    // Goes to the project's database by SQL, so a test can look at cloud state without relying on
    // the push or pull it is checking.
    json cloud_rows(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << rows.error().full_text();
        return rows ? *rows : json::array();
    }

    // The role is put into the session as well as passed on its own, so that the two agree.
    // quote_ids leads from a local quotation id to its cloud id: {{1, quote}} says local quotation
    // 1 is on the cloud and any other is not.
    Result<SourcingPushResult> push(UserRole role, const db::IdMap& quote_ids) {
        CloudSession session = load_cloud_session();
        session.role = role;
        return push_sourcing_requests_to_cloud(session, database, role, quote_ids, {}, {});
    }

    // "METHOD path" of each logged request whose path holds `part`, the
    // query cut off; the bodies when asked.
    std::vector<std::string> requests(const std::string& part = "/rest/", bool bodies = false) {
        std::vector<std::string> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        // Entries are used in the order they were sent. Tests compare the whole list, so a request
        // too many, one missing or two swapped all fail.
        for (const auto& e : *log) {
            std::string path = e["path"];
            path = path.substr(path.find("/rest/"));
            if (path.find(part) == std::string::npos) continue;
            out.push_back(bodies ? std::string(e["body"]) : std::string(e["method"]) + " " + path);
        }
        return out;
    }

    // Called after sign-in and seeding, so that the lists compared later hold only what the step
    // under test sent.
    void clear_log() { ASSERT_TRUE(project.hook("DELETE", "requests")); }

    test::CloudDouble cloud;
    test::CloudProject project;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
};

TEST_F(SourcingSyncOnline, LocalRequestsAreLinkedByTheirKeysOrCreatedOnce) {
    sign_in_as(UserRole::Admin);
    // Two cloud requests exist beforehand, one for each way of matching: on_line by its quotation
    // and SKU, loose by SKU, quantity, date and note, as it has no quotation.
    const std::int64_t quote = seed_row("quotes", {{"quote_code", "BG-1"}});
    const std::int64_t on_line = seed_row("sourcing_requests", {{"quote_id", quote}, {"sku", "VAN"}, {"item_name", "Van"}});
    const std::int64_t loose = seed_row("sourcing_requests", {{"sku", "BOM"},
                                                              {"item_name", "Bơm"},
                                                              {"requested_qty", 3},
                                                              {"needed_by", "2026-05-01"},
                                                              {"public_note", "gấp"}});
    // Row 1 matches on_line once ' van ' is trimmed and its case ignored. Row 2 matches loose:
    // 3.0004 counts as 3 to the thousandth, the date is trimmed and 'Gấp' equals 'gấp'. Rows 3 and
    // 4 share keys because quantities 0 and -1 both count as 1. Row 6 has no SKU, so its item name
    // stands in for it.
    exec(database,
         "INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (1, 'BG-1', 1, ''), (2, 'BG-2', 1, '');"
         "INSERT INTO sourcing_requests (id, quote_id, sku, item_name, requested_qty, needed_by, public_note) VALUES "
         "(1, 1, ' van ', 'Van', 1, '', ''),"
         "(2, NULL, 'BOM', 'Bơm', 3.0004, '2026-05-01 ', 'Gấp'),"
         "(3, NULL, 'ONG', 'Ống', 0, '', ''),"
         "(4, NULL, 'ong ', 'Ống', -1, '', ''),"  // the same keys as 3
         "(5, 2, 'VAN', 'Van', 1, '', ''),"       // its quotation is not on the cloud
         "(6, NULL, '', '  Dây điện  ', 2, '', '')");
    clear_log();
    auto pushed = push(UserRole::Admin, {{1, quote}});
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    // Only the creations for rows 6 and 4 count; linking rows 1 and 2 to requests already there
    // adds nothing.
    EXPECT_EQ(pushed->pushed, 2u);

    const std::vector<std::string> bodies = requests("create_sourcing_request", true);
    ASSERT_EQ(bodies.size(), 2u);
    // Row 6 comes before row 4 because local requests are taken from the highest id down. The SKU
    // goes out trimmed but in its own case, 'ong ' as "ong", and the quantity -1 as 1.0.
    const std::vector<std::string> expected = {
        R"({"p_quote_id":null,"p_quote_item_id":null,"p_catalog_item_id":null,"p_sku":"","p_item_name":"Dây điện",)"
        R"("p_unit":"Cái","p_requested_qty":2.0,"p_needed_by":"","p_public_note":""})",
        R"({"p_quote_id":null,"p_quote_item_id":null,"p_catalog_item_id":null,"p_sku":"ong","p_item_name":"Ống",)"
        R"("p_unit":"Cái","p_requested_qty":1.0,"p_needed_by":"","p_public_note":""})",
    };
    EXPECT_EQ(bodies, expected) << "newest first; 3 finds the request 4 created";

    const json created = cloud_rows(
        "SELECT coalesce(string_agg(id::text, ',' ORDER BY id), '') AS ids FROM public.sourcing_requests "
        "WHERE id NOT IN ($1, $2)",
        json::array({on_line, loose}));
    const std::string created_ids = created[0]["ids"];
    // One comma means two ids, so two requests were created in all.
    ASSERT_EQ(std::count(created_ids.begin(), created_ids.end(), ','), 1) << created_ids;
    // Ids rise in the order of creation, so the lower one belongs to row 6 and the higher to row
    // 4. With "12,13", row 6 is expected to hold 12 and row 4 to hold 13.
    const std::string wire = created_ids.substr(0, created_ids.find(','));
    const std::string ong = created_ids.substr(created_ids.find(',') + 1);
    // Row 3 stays unlinked although it finds row 4's request, so each cloud request ends up on a
    // single local row. Row 5 has no link either, as it was never sent.
    EXPECT_EQ(text_of(database, "SELECT group_concat(id || ':' || COALESCE(cloud_id, '-'), ' ') FROM "
                                "(SELECT id, cloud_id FROM sourcing_requests ORDER BY id)"),
              "1:" + std::to_string(on_line) + " 2:" + std::to_string(loose) + " 3:- 4:" + ong + " 5:- 6:" + wire);
    // The live ids cover the requests found on the cloud as well as the ones just created.
    EXPECT_EQ(pushed->live_ids, (std::set<std::int64_t>{on_line, loose, std::stoll(wire), std::stoll(ong)}));

    clear_log();
    auto again = push(UserRole::Admin, {{1, quote}});
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_EQ(again->pushed, 0u);
    // Rows 4 and 6 now carry cloud ids, row 3 finds row 4's request by its keys and row 5 still
    // waits, so one read of the list is all the second push needs.
    EXPECT_EQ(requests(), std::vector<std::string>{"GET /rest/v1/sourcing_requests_safe"}) << "nothing created twice";
}

TEST_F(SourcingSyncOnline, ASalesRequestOnAnotherUsersQuotationWaitsUntilItIsVisible) {
    const test::SeededUser me = sign_in_as(UserRole::Sales);
    const test::SeededUser other = seed_user(UserRole::Sales, "khac@zarem.test", "Người khác");
    // The quotation belongs to the other Sales user, while its id is still in the map given to
    // push(). Whether the request goes through is therefore settled on the cloud and not by a
    // missing id.
    const std::int64_t quote = seed_row("quotes", {{"quote_code", "BG-7"}, {"created_by", other.id}});
    exec(database,
         "INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (1, 'BG-7', 1, '');"
         "INSERT INTO sourcing_requests (id, quote_id, quote_code, sku, item_name, requested_qty) VALUES "
         "(1, 1, 'BG-7', 'VAN', 'Van', 2)");
    // One request the cloud does not take is no error of the whole push: the result is a success
    // with nothing pushed. The local row must stay unlinked, or the next push would have no reason
    // to try it again.
    auto refused = push(UserRole::Sales, {{1, quote}});
    ASSERT_TRUE(refused) << refused.error().full_text();
    EXPECT_EQ(refused->pushed, 0u);
    EXPECT_EQ(text_of(database, "SELECT COALESCE(cloud_id, 'none') FROM sourcing_requests"), "none");
    EXPECT_EQ(cloud_rows("SELECT count(*)::int AS n FROM public.sourcing_requests")[0]["n"], 0);

    // The quotation is handed over to this user; the next push creates the request.
    ASSERT_TRUE(project.sql("WITH k AS (SELECT set_config('app.portfolio_handover', 'on', true)) "
                            "UPDATE public.quotes SET created_by = $1::uuid FROM k WHERE id = $2",
                            json::array({me.id, quote})));
    auto created = push(UserRole::Sales, {{1, quote}});
    ASSERT_TRUE(created) << created.error().full_text();
    EXPECT_EQ(created->pushed, 1u);
    // The local insert names no requester, so the name and id found here come from the signed-in
    // user.
    const json row = cloud_rows(
        "SELECT id, quote_code, status, requested_by, requested_by_id::text AS requested_by_id, requested_qty "
        "FROM public.sourcing_requests")[0];
    EXPECT_EQ(row["quote_code"], "BG-7");
    EXPECT_EQ(row["status"], "pending_sourcing");
    EXPECT_EQ(row["requested_by"], "Người dùng");
    EXPECT_EQ(row["requested_by_id"], me.id);
    EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM sourcing_requests"),
              std::to_string(row["id"].get<std::int64_t>()));
}

TEST_F(SourcingSyncOnline, AnswersGoOnlyFromAnsweringRolesAndOnlyWhenNewer) {
    // A case sets the local side only. The cloud row is the same in all of them: SKU VAN, unit
    // Cái, stamped 2026-03-01.
    struct Case {
        const char* name;
        UserRole role;
        const char* status;
        const char* local_updated_at;
        const char* unit;
        // The procedure calls expected, in order; empty means the push must send none.
        std::vector<std::string> sent;
        const char* sku = "VAN";
        bool edited_here = true;  // the local answer holds an edit the cloud has not taken
        // The cloud version the edit was made on; blank for a mark that
        // knows none.
        const char* base_at = "";
    };
    const std::string respond = "POST /rest/v1/rpc/respond_sourcing_request";
    const std::string standardize = "POST /rest/v1/rpc/standardize_sourcing_item_meta";
    // An answer goes out only if the role may answer, the status is an answered one and the row is
    // marked as edited here. The cases that expect nothing each break one of these three. The unit
    // and SKU then decide whether a second call follows: ' VAN-STD ' differs from VAN even when
    // trimmed, 'Bộ' differs from 'Cái'.
    const Case cases[] = {
        {"priced, newer, same SKU and unit: the answer only", UserRole::Purchasing, "priced", "2026-04-01T00:00:00Z",
         "Cái", {respond}},
        // The answer first: the standardising restamps the request, which the
        // answer's own version would then find moved on.
        {"a unit that differs is standardised after the answer", UserRole::Purchasing, "priced",
         "2026-04-01T00:00:00Z", "Bộ", {respond, standardize}, "VAN", true, "2026-03-01T00:00:00Z"},
        {"a SKU that differs is standardised after the answer", UserRole::Admin, "priced", "2026-04-01T00:00:00Z",
         "Cái", {respond, standardize}, " VAN-STD ", true, "2026-03-01T00:00:00Z"},
        {"onto the version the cloud holds", UserRole::Purchasing, "priced", "2026-04-01T00:00:00Z", "Cái", {respond},
         "VAN", true, "2026-03-01T00:00:00Z"},
        {"no source, by a manager", UserRole::Manager, "no_source", "2026-04-01T00:00:00Z", "Cái", {respond}},
        {"not edited here: nothing", UserRole::Purchasing, "priced", "2026-03-01T00:00:00Z", "Bộ", {}, "VAN", false},
        // The edit's mark decides, never the two clocks' times.
        {"edited here, its clock behind the cloud's", UserRole::Purchasing, "priced", "2026-02-01T00:00:00Z", "Cái",
         {respond}},
        {"not answered: nothing", UserRole::Admin, "pending_sourcing", "2026-04-01T00:00:00Z", "Bộ", {}},
        {"sales never answers", UserRole::Sales, "priced", "2026-04-01T00:00:00Z", "Bộ", {}},
    };
    for (const Case& c : cases) {
        // Starts from a fresh project, because the case before may have changed the very cloud row
        // this one compares with.
        SetUp();
        sign_in_as(c.role);
        const std::int64_t id = seed_row("sourcing_requests", {{"sku", "VAN"}, {"item_name", "Van"}, {"unit", "Cái"}});
        // The third argument of set_config limits the setting to the current transaction, so it
        // has to be made in the statement that does the update. The FROM k matters too: PostgreSQL
        // does not run a SELECT in a WITH that nothing refers to.
        ASSERT_TRUE(project.sql("WITH k AS (SELECT set_config('app.keep_client_timestamps', 'on', true)) "
                                "UPDATE public.sourcing_requests SET updated_at = '2026-03-01T00:00:00Z' FROM k",
                                json::array()));
        // The row already holds its cloud id, so it is matched by that id and a changed SKU cannot
        // send the push looking for another request.
        exec(database, "INSERT INTO sourcing_requests (id, cloud_id, sku, item_name, unit, status, cost_price, "
                       "supplier_name, updated_at) VALUES (1, " +
                           std::to_string(id) + ", '" + c.sku + "', 'Van', '" + c.unit + "', '" + c.status +
                           "', 1200000, 'NCC', '" + c.local_updated_at + "')");
        if (c.edited_here) db::test_sync::mark_edited_here(database, "sourcing_requests", "id = 1");
        // Comes after the marking, since an UPDATE reaches only marks that are already there. It
        // sets the version the edit claims to be based on.
        exec(database, std::string("UPDATE row_changes SET base_at = '") + c.base_at +
                           "' WHERE tbl = 'sourcing_requests'");
        clear_log();
        auto pushed = push(c.role, {});
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(requests("/rpc/"), c.sent) << c.name;
        // The answer and the standardising call for one request count as a single push.
        EXPECT_EQ(pushed->pushed, c.sent.empty() ? 0u : 1u) << c.name;
        if (c.sent.empty()) continue;
        const json row =
            cloud_rows("SELECT status, sku, unit, cost_price, supplier_name FROM public.sourcing_requests")[0];
        EXPECT_EQ(row["status"], c.status) << c.name;
        // The cloud holds the trimmed SKU, so ' VAN-STD ' is expected as VAN-STD.
        EXPECT_EQ(row["sku"], trim_text(c.sku)) << c.name;
        EXPECT_EQ(row["unit"], c.unit) << c.name;
        EXPECT_EQ(row["cost_price"], 1200000) << c.name;
    }
}

TEST_F(SourcingSyncOnline, TheRunPushesAndPullsRequestsPerRole) {
    struct Case {
        UserRole role;
        std::vector<std::string> sourcing_requests;
        std::uint64_t pushed;
        const char* local_cloud_id;
    };
    const std::string fetch = "GET /rest/v1/sourcing_requests_safe";
    const std::string create = "POST /rest/v1/rpc/create_sourcing_request";
    // The first read lets the push match local requests, and the second, after the creation, is
    // the pull. An accountant's run reads once and creates nothing, so the local request stays
    // unlinked.
    const Case cases[] = {
        {UserRole::Admin, {fetch, create, fetch}, 1, "linked"},
        {UserRole::Manager, {fetch, create, fetch}, 1, "linked"},
        {UserRole::Purchasing, {fetch, create, fetch}, 1, "linked"},
        {UserRole::Sales, {fetch, create, fetch}, 1, "linked"},
        {UserRole::Accountant, {fetch}, 0, "unlinked"},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in_as(c.role);
        exec(database, "INSERT INTO sourcing_requests (sku, item_name, requested_qty) VALUES ('VAN', 'Van', 2)");
        auto summary = run_cloud_sync_steps(database, load_cloud_session(), false);
        const std::string name(user_role_code(c.role));
        ASSERT_TRUE(summary) << name << ": " << summary.error().full_text();
        // The filter is a plain substring, so "sourcing" catches the list reads and the
        // create_sourcing_request call alike.
        EXPECT_EQ(requests("sourcing"), c.sourcing_requests) << name;
        EXPECT_EQ(summary->pushed_documents, c.pushed) << name;
        EXPECT_EQ(summary->pulled_documents, c.pushed) << name << ": the pulled copy of the request just created";
        // The count after the slash must stay 1: the pulled copy has to merge into the local row
        // it came from and not arrive as a second one.
        EXPECT_EQ(text_of(database, "SELECT CASE WHEN cloud_id IS NULL THEN 'unlinked' ELSE 'linked' END || '/' || "
                                    "COUNT(*) FROM sourcing_requests"),
                  std::string(c.local_cloud_id) + "/1")
            << name;
        if (c.role == UserRole::Sales) {
            EXPECT_EQ(requests("/rest/v1/suppliers"), std::vector<std::string>{}) << "no supplier request for Sales";
        }
    }
}

TEST_F(SourcingSyncOnline, ARequestChangedOnTheCloudDuringARunArrivesWithTheNextOne) {
    sign_in_as(UserRole::Admin);
    // Stops the double's clock at a given time, so the start of each run and the stamp of the
    // added row have a fixed order.
    const auto freeze = [&](const char* at) {
        ASSERT_TRUE(project.hook("POST", "clock", json{{"frozen_at", at}}));
    };
    // This run finds no requests. It is there so that the next one has an earlier run behind it
    // and is not a first sync.
    freeze("2030-01-05T00:00:00Z");
    ASSERT_TRUE(run_cloud_sync_steps(database, load_cloud_session(), false));
    freeze("2030-01-05T01:00:00Z");
    // After the run has read the sourcing requests for the merge, another
    // user adds one, stamped later than the run's start.
    ASSERT_TRUE(project.hook(
        "POST", "when",
        // The run reads the orders twice: the order push's list, then the
        // document pull, after its read of the sourcing requests.
        json{{"match", {{"path_prefix", "/rest/v1/sales_orders"}, {"nth", 2}}},
             {"sql",
              "WITH k AS (SELECT set_config('app.keep_client_timestamps', 'on', true)) "
              "INSERT INTO public.sourcing_requests (sku, item_name, updated_at) SELECT 'CHEN', 'Chen vào', "
              "'2030-01-05T01:10:00Z' FROM k"}}));
    ASSERT_TRUE(run_cloud_sync_steps(database, load_cloud_session(), false));
    EXPECT_EQ(cloud_rows("SELECT count(*)::int AS n FROM public.sourcing_requests")[0]["n"], 1)
        << "the change lands during the run";
    // The row landed after this run had read the list, so it cannot be here yet. This also shows
    // that the insert came at the intended moment.
    EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM sourcing_requests"), "0");
    freeze("2030-01-05T02:00:00Z");
    auto third = run_cloud_sync_steps(database, load_cloud_session(), false);
    ASSERT_TRUE(third) << third.error().full_text();
    // The row is stamped 01:10, later than the second run's start at 01:00 but earlier than this
    // run at 02:00. If the second run had noted a point after 01:10 as read, the row would be
    // skipped here and in later runs as well.
    EXPECT_EQ(text_of(database, "SELECT sku || '/' || item_name FROM sourcing_requests"), "CHEN/Chen vào");
    EXPECT_EQ(third->pulled_documents, 1u);
}

TEST_F(SourcingSyncOnline, TheCreationBodyNamesEveryArgumentOfTheProcedureInOrder) {
    // The argument names are read from PostgreSQL's own catalog, so the test follows the procedure
    // as it is defined in the project and needs no second list kept by hand.
    const json rows = cloud_rows(
        "SELECT array_to_json(p.proargnames) AS names FROM pg_proc p "
        "WHERE p.proname = 'create_sourcing_request' AND p.pronamespace = 'public'::regnamespace");
    // An overload would have a row of its own in pg_proc, and it would then be unclear which
    // argument list the body must match.
    ASSERT_EQ(rows.size(), 1u) << "one procedure of that name";
    // An empty payload is enough, because unset values are still written as null or blank and
    // their keys stay in the body.
    auto body = serialize_create_sourcing_request_rpc_payload_json({});
    ASSERT_TRUE(body);
    std::vector<std::string> keys;
    // ordered_json keeps the keys as they stand in the text. Plain nlohmann::json sorts them by
    // name, which would lose the order being compared.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(*body);
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(json(keys), rows[0]["names"]);
}

// Steps 24 and 25 on a state the catalog steps would have filled: each pulled
// request finds its local catalog item through the cloud id, by the pulled
// catalog row first and the run's SKU map second; only non-Sales roles set
// preferred suppliers, and Sales never asks for suppliers.
TEST_F(SourcingSyncOnline, TheDocumentStepsUseTheRunsCatalogLookups) {
    for (const UserRole role : {UserRole::Admin, UserRole::Sales}) {
        SetUp();
        const std::string name(user_role_code(role));
        sign_in_as(role);
        const std::int64_t supplier = seed_row("suppliers", {{"name", "NCC Một"}});
        const std::int64_t van = seed_row("catalog_items", {{"sku", "VAN-1"}, {"name", "Van"}});
        const std::int64_t bom = seed_row("catalog_items", {{"sku", "BOM-2"}, {"name", "Bơm"}});
        const std::int64_t ong = seed_row("catalog_items", {{"sku", "ONG-3"}, {"name", "Ống"}});
        // This item is meant to end without a SKU: its pulled row below has a blank one and its
        // map entry has the id 0.
        const std::int64_t blank = seed_row("catalog_items", {{"sku", "DAY-4"}, {"name", "Dây"}});
        // Names and SKUs that match no local item, so only the cloud id can link them.
        for (const std::int64_t item : {van, bom, ong, blank}) {
            seed_row("sourcing_requests", {{"catalog_item_id", item},
                                           {"sku", "LA-" + std::to_string(item)},
                                           {"item_name", "Hàng lạ " + std::to_string(item)}});
        }
        // Items 1 and 2 have the same SKU once blanks and case are ignored. That shows which of
        // them a request is linked to and whether both receive the preferred supplier.
        exec(database,
             "INSERT INTO catalog_items (id, sku, name) VALUES (1, 'VAN-1', 'Van'), (2, ' van-1 ', 'Van cũ'),"
             "(3, 'BOM-2', 'Bơm'), (4, 'ONG-3', 'Ống'), (5, 'DAY-4', 'Dây')");
        clear_log();

        // The state is filled by hand in place of the catalog steps, so only the two document
        // steps run. The role has to be set here, as the steps read it from the state.
        CloudSyncRunState state(database, load_cloud_session(), false);
        state.role = role;
        CatalogItem pulled_van;
        pulled_van.id = van;
        pulled_van.sku = " VAN-1 ";
        pulled_van.preferred_supplier_id = supplier;
        CatalogItem pulled_ong;
        pulled_ong.id = ong;
        pulled_ong.sku = "ONG-3";
        CatalogItem pulled_blank;
        pulled_blank.id = blank;
        pulled_blank.sku = "  ";
        state.pulled_catalog_items = {pulled_van, pulled_ong, pulled_blank};
        // The map names ONG-3's id under another SKU: the pulled row wins.
        state.catalog_sku_map = {{"bom-2", bom}, {"van-1", ong}, {"", 77}, {"day-4", 0}};

        // Pull comes before merge: it builds pulled_documents, lookups included, and the merge
        // works from that.
        ASSERT_TRUE(pull_cloud_documents_step(state)) << name;
        // VAN-1 and ONG-3 come from the pulled rows, trimmed and in their own case. BOM-2 was not
        // pulled, so it is known only by the map's key form "bom-2". The map entries with a blank
        // SKU or the id 0 are left out.
        EXPECT_EQ(state.pulled_documents.catalog_sku_by_cloud_id,
                  (std::unordered_map<std::int64_t, std::string>{{van, "VAN-1"}, {bom, "bom-2"}, {ong, "ONG-3"}}))
            << name;
        // Only the pulled VAN-1 row names a supplier, hence one entry, and none for Sales.
        EXPECT_EQ(state.pulled_documents.preferred_supplier_by_sku.size(), role == UserRole::Sales ? 0u : 1u)
            << name;
        auto merged = merge_cloud_documents_step(state);
        ASSERT_TRUE(merged) << name << ": " << merged.error().full_text();

        // Cloud ids rise in seeding order: van, bom, ong, blank. The first links to item 1, the
        // lower id of the two VAN-1 forms, "bom-2" finds BOM-2 in spite of its case, and the last
        // stays unlinked for want of a SKU.
        EXPECT_EQ(text_of(database, "SELECT group_concat(sku || '>' || COALESCE(catalog_item_id, '-'), ' ') FROM "
                                    "(SELECT sku, catalog_item_id FROM sourcing_requests ORDER BY cloud_id)"),
                  "LA-" + std::to_string(van) + ">1 LA-" + std::to_string(bom) + ">3 LA-" + std::to_string(ong) +
                      ">4 LA-" + std::to_string(blank) + ">-")
            << name;
        if (role == UserRole::Sales) {
            EXPECT_EQ(requests("/rest/v1/suppliers"), std::vector<std::string>{}) << "no supplier request for Sales";
            EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM suppliers"), "0");
            EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(preferred_supplier_id) AS TEXT) FROM catalog_items"), "0");
        } else {
            // Unlike the request link, which picks one item, the preferred supplier goes to both
            // items 1 and 2. The inner ORDER BY fixes the order in which group_concat joins the
            // rows.
            EXPECT_EQ(text_of(database, "SELECT group_concat(COALESCE(c.preferred_supplier_id, '-') || ':' || "
                                        "COALESCE(s.cloud_id, '-'), ',') FROM (SELECT * FROM catalog_items ORDER "
                                        "BY id) c LEFT JOIN suppliers s ON s.id = c.preferred_supplier_id"),
                      "1:" + std::to_string(supplier) + ",1:" + std::to_string(supplier) + ",-:-,-:-,-:-")
                << "every item of the SKU form";
        }
    }
}

}  // namespace
}  // namespace zarem::cloud
