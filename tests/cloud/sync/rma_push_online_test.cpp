// The RMA step against the loopback double: one project per case, a real
// database file in a temp folder, the server's own rules deciding what each
// role may write.
#include "cloud/sync/rma_push.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/rest_transport.h"
#include "cloud/sync/sync_online_fixture.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Seeds tickets on both sides, runs push_rma_tickets_to_cloud, then compares three records of what
// happened: the request bodies in the log, the server's rows and the local rows. A test signs in
// first, plants cloud rows through sql() and local rows through local_ticket() and local_line(),
// and then calls push(), which loads the session that the sign-in left. Tests that count request
// bodies clear the log between seeding and pushing, so setup traffic cannot be counted. Which side
// wins rests on time stamps: cloud_ticket() stamps 2020, and the two constants here lie on either
// side of it.
constexpr const char* kLocalNewer = "2099-01-01T00:00:00Z";
constexpr const char* kLocalOlder = "2000-01-01T00:00:00Z";

class RmaPushOnline : public test_online::SyncStepOnline {
protected:
    // Uses EXPECT because a gtest ASSERT cannot sit in a function that returns a value. A failing
    // statement is therefore reported with its text, and the caller goes on with an empty array.
    json sql(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << rows.error().full_text() << "\n" << statement;
        return rows ? *rows : json::array();
    }

    // A ticket already on the cloud, stamped long before any local edit.
    std::int64_t cloud_ticket(const std::string& code, const std::string& creator) {
        // The SKU and note differ on purpose from the ones local_ticket() writes ('SKU-CU' against
        // 'SKU-MOI', 'cũ' against ' mới '), so a test can tell from the server's row which columns
        // a push has overwritten.
        return sql("INSERT INTO public.rma_tickets (rma_code, ticket_type, created_by, customer_name, sku, note, "
                   "updated_at) VALUES ($1, 'warranty_repair', $2::uuid, 'Khách A', 'SKU-CU', 'cũ', "
                   "'2020-01-01T00:00:00Z') RETURNING id",
                   json::array({code, creator}))[0]["id"];
    }

    // The arguments cloud_id and dn_id go into the statement as bare SQL, so a caller may pass
    // NULL, a number or a bracketed subquery. The other texts are placed between single quotes as
    // they stand and must not contain one. The edited mark hangs on equality with kLocalNewer, so
    // a ticket given some other late stamp would not be marked as edited here.
    void local_ticket(const std::string& code, const std::string& type, const std::string& status,
                      std::int64_t credit, const std::string& cloud_id, const std::string& updated_at,
                      double qty = 2, const std::string& dn_id = "NULL") {
        exec(database, "INSERT INTO rma_tickets (rma_code, ticket_type, status, credit_note_amount, qty, cloud_id, "
                       "updated_at, customer_name, supplier_name, sku, item_name, note, dn_id) VALUES ('" +
                           code + "', '" + type + "', '" + status + "', " + std::to_string(credit) + ", " +
                           std::to_string(qty) + ", " + cloud_id + ", '" + updated_at +
                           "', 'Khách A', 'NCC Bình Minh', 'SKU-MOI', 'Máy in', ' mới ', " + dn_id + ")");
        // A ticket stamped later than the cloud's stands for one edited here.
        if (updated_at == kLocalNewer)
            db::test_sync::mark_edited_here(database, "rma_tickets", "rma_code = '" + code + "'");
    }

    // Finds the ticket by its code through INSERT ... SELECT, so local_ticket() must have run
    // first: with no matching ticket the statement inserts nothing and raises no error. The refund
    // price is fixed at -5 to let a test see that a negative price is sent as 0.
    void local_line(const std::string& code, const std::string& sku, const std::string& name, double qty,
                    const std::string& condition) {
        exec(database, "INSERT INTO rma_ticket_items (rma_id, sku, item_name, unit, qty, condition, "
                       "unit_refund_price) SELECT id, '" +
                           sku + "', '" + name + "', 'Cái', " + std::to_string(qty) + ", '" + condition +
                           "', -5 FROM rma_tickets WHERE rma_code = '" + code + "'");
    }

    // Reloads the session on every call, so sign_in_as() has to come first. The role is handed
    // over separately from the session, and a test should pass the one it signed in with.
    Result<RmaPushResult> push(UserRole role) {
        session = load_cloud_session();
        RmaPushInput in;
        in.role = role;
        return push_rma_tickets_to_cloud(session, database, in);
    }

    // The bodies as sent, keys in their order.
    std::vector<nlohmann::ordered_json> bodies_of(const std::string& method, const std::string& path_start) {
        // The text is searched for anywhere in the path, not just at its start. Asking for
        // "/rest/v1/rma_tickets" still leaves out the line requests, because "rma_ticket_items"
        // has an underscore where the other has its "s". Parsing into ordered_json keeps the keys
        // as sent, which the accountant's test compares in order.
        std::vector<nlohmann::ordered_json> out;
        for (const auto& e : log()) {
            const std::string path = e["path"];
            if (e["method"] != method || path.find(path_start) == std::string::npos) continue;
            out.push_back(nlohmann::ordered_json::parse(std::string(e["body"])));
        }
        return out;
    }
};

TEST_F(RmaPushOnline, StatusTranslationAndCreditNotesOnCreation) {
    sign_in_as(UserRole::Admin);
    struct Case {
        const char* code;
        const char* type;
        const char* local_status;
        std::int64_t credit;
        const char* status;
        const char* workflow;
        const char* credit_sent;
        const char* supplier_name;
    };
    // Two rules run through the rows. The local status is trimmed and lowered, kept as the
    // workflow status and folded into a coarser status: " Cancelled " gives closed with workflow
    // cancelled, while "pending" and an empty status both give received. The credit goes out just
    // for returns to the vendor and sales returns, and not below 0: RMA-3 keeps 700, RMA-1 is a
    // repair so its 500 becomes 0, and RMA-7 turns -3 into 0.
    const Case cases[] = {
        {"RMA-1", "warranty_repair", "inspecting", 500, "received", "inspecting", "0", ""},
        {"RMA-2", "warranty_repair", " Cancelled ", 0, "closed", "cancelled", "0", ""},
        {"RMA-3", "rtv", "sent_vendor", 700, "sent_vendor", "sent_vendor", "700", "NCC Bình Minh"},
        {"RMA-4", "sales_return_good", "resolved", 800, "resolved", "resolved", "800", ""},
        {"RMA-5", "SALES_RETURN_DEFECTIVE", "swapped", 900, "resolved", "swapped", "900", ""},
        {"RMA-6", "warranty_swap", "repaired", 100, "resolved", "repaired", "0", ""},
        {"RMA-7", "sales_return_good", "closed", -3, "closed", "closed", "0", ""},
        {"RMA-8", "warranty_repair", "pending", 0, "received", "received", "0", ""},
        {"RMA-9", "warranty_repair", "", 0, "received", "received", "0", ""},
    };
    // A NULL cloud id makes these creations, and the quantity of -1 is what the check for "1"
    // further down relies on.
    for (const Case& c : cases) local_ticket(c.code, c.type, c.local_status, c.credit, "NULL", kLocalNewer, -1);
    auto pushed = push(UserRole::Admin);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(pushed->pushed, std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const json row = sql("SELECT status, workflow_status, credit_note_amount::text AS credit, supplier_name, "
                             "qty::text AS qty, note, ticket_type FROM public.rma_tickets WHERE rma_code = $1",
                             json::array({c.code}))[0];
        EXPECT_EQ(row["status"], c.status);
        EXPECT_EQ(row["workflow_status"], c.workflow);
        EXPECT_EQ(row["credit"], c.credit_sent);
        EXPECT_EQ(row["supplier_name"], c.supplier_name) << "only a return to vendor carries its supplier";
        EXPECT_EQ(row["qty"], "1") << "a quantity of 0 or less goes as 1";
        EXPECT_EQ(row["note"], "mới");
        // The id given by the server has to be written back to the local row, so the test checks
        // the link as well as the uploaded content.
        EXPECT_EQ(text_of(database, std::string("SELECT CAST(cloud_id IS NOT NULL AS TEXT) FROM rma_tickets WHERE rma_code = '") +
                                        c.code + "'"),
                  "1");
    }
    EXPECT_EQ(pushed->live_ids.size(), std::size(cases));
}

TEST_F(RmaPushOnline, AccountantNeverCreatesAndSendsOnlyItsEightMembers) {
    const auto me = sign_in_as(UserRole::Accountant);
    const std::int64_t id = cloud_ticket("RMA-1", me.id);
    // RMA-1 already has a cloud id, so the accountant may update it; RMA-2 below has none and
    // would need a creation. The push is expected to pass over RMA-2 without an error, which is
    // why the count is 1.
    local_ticket("RMA-1", "sales_return_good", "resolved", 1200, std::to_string(id), kLocalNewer);
    local_line("RMA-1", "A", "Máy A", 1, "good");
    local_ticket("RMA-2", "warranty_repair", "received", 0, "NULL", kLocalNewer);
    clear_requests();

    auto pushed = push(UserRole::Accountant);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(pushed->pushed, 1u);
    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.rma_tickets"), "1") << "the accountant creates none";
    EXPECT_TRUE(bodies_of("POST", "/rest/v1/rma_ticket_items").empty()) << "nor sends lines";
    const auto patches = bodies_of("PATCH", "/rest/v1/rma_tickets");
    ASSERT_EQ(patches.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : patches[0].items()) keys.push_back(k);
    // Comparing vectors checks the set of keys and their order together. An added key matters
    // here, because the server turns down the whole update when it holds a column that this role
    // may not write, as the request at the end of the test shows.
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "workflow_status", "credit_note_amount",
                                              "vendor_ap_credit_amount", "note", "hold_released", "closure_outcome",
                                              "updated_at"}));
    const json row = sql("SELECT status, note, sku, credit_note_amount::text AS credit FROM public.rma_tickets")[0];
    EXPECT_EQ(row["status"], "resolved");
    EXPECT_EQ(row["note"], "mới");
    EXPECT_EQ(row["credit"], "1200");
    EXPECT_EQ(row["sku"], "SKU-CU") << "not the accountant's column";

    // A ninth member is refused by the server, naming the column.
    auto refused = cloud_rest_request(session, "PATCH", "/rest/v1/rma_tickets?id=eq." + std::to_string(id),
                                      {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}},
                                      R"({"note":"x","sku":"SKU-KHAC"})");
    // A refusal by the server still counts as an answer, so the result itself is good and the 403
    // has to be read from its status.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_NE(refused->body.find("sku"), std::string::npos) << refused->body;
    EXPECT_EQ(cloud_text("SELECT sku AS v FROM public.rma_tickets"), "SKU-CU");
}

TEST_F(RmaPushOnline, SalesSendsNothingAndTheServerTakesNoTicketFromIt) {
    sign_in_as(UserRole::Sales);
    local_ticket("RMA-1", "warranty_repair", "received", 0, "NULL", kLocalNewer);
    auto pushed = push(UserRole::Sales);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->pushed, 0u);
    // An empty log means that not even a read went out for this role. The request below bypasses
    // the push step, so that the server's own rule is tested and not just the client's restraint.
    EXPECT_TRUE(requests().empty());
    auto refused = cloud_rest_request(session, "POST", "/rest/v1/rma_tickets?on_conflict=rma_code",
                                      {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}},
                                      R"({"rma_code":"RMA-S"})");
    ASSERT_TRUE(refused);
    EXPECT_GE(refused->status, 400);
    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.rma_tickets"), "0");
}

TEST_F(RmaPushOnline, PurchasingSendsUnsentLinesEvenWhenTheTicketIsNotNewer) {
    const auto me = sign_in_as(UserRole::Purchasing);
    const std::int64_t id = cloud_ticket("RMA-1", me.id);
    // The local stamp of 2000 is older than the cloud's 2020, so the ticket has nothing to send.
    // Its two lines have no cloud id yet, and that alone must be enough to send them.
    local_ticket("RMA-1", "warranty_repair", "received", 0, std::to_string(id), kLocalOlder);
    local_line("RMA-1", "A", "Máy A", 2, "good");
    local_line("RMA-1", "B", "Máy B", 1, "defective");
    clear_requests();

    auto pushed = push(UserRole::Purchasing);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(pushed->pushed, 0u) << "the ticket itself is not newer";
    EXPECT_TRUE(bodies_of("PATCH", "/rest/v1/rma_tickets").empty());
    EXPECT_EQ(bodies_of("POST", "/rest/v1/rma_ticket_items").size(), 1u) << "one array for every line";
    EXPECT_EQ(cloud_text("SELECT string_agg(sku, ',' ORDER BY id) AS v FROM public.rma_ticket_items"), "A,B");
    // The ids came back in array order and sit on the lines in id order.
    EXPECT_EQ(text_of(database, "SELECT group_concat(cloud_id, ',') FROM (SELECT cloud_id FROM rma_ticket_items "
                                "ORDER BY id)"),
              cloud_text("SELECT string_agg(id::text, ',' ORDER BY id) AS v FROM public.rma_ticket_items"));

    // The second push runs on the same database. The lines now hold the cloud ids from the first
    // push, and these keep them from being sent again.
    clear_requests();
    ASSERT_TRUE(push(UserRole::Purchasing));
    EXPECT_TRUE(bodies_of("POST", "/rest/v1/rma_ticket_items").empty()) << "lines go once";
}

TEST_F(RmaPushOnline, LinesTakeTheCloudNoteLinesTheyReturn) {
    struct Case {
        const char* name;
        bool key_fetch_fails;
        std::vector<bool> linked;  // per local line in id order
    };
    const Case cases[] = {
        {"matched, the third left without a note line", false, {true, true, false}},
        {"the note's lines could not be read", true, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already run once before the body; running it again per case gives the next
        // case a fresh start. The seeds reuse the codes SO-1, DN-1 and RMA-1, and the subqueries
        // below expect a single local order and a single local note.
        SetUp();
        sign_in_as(UserRole::Admin);
        const std::int64_t so = sql("INSERT INTO public.sales_orders (so_code, customer_name) VALUES ('SO-1', 'Khách A') "
                                    "RETURNING id")[0]["id"];
        const std::int64_t dn =
            sql("INSERT INTO public.delivery_notes (dn_code, so_id) VALUES ('DN-1', $1) RETURNING id", json::array({so}))[0]["id"];
        const json dn_lines = sql("INSERT INTO public.delivery_note_items (dn_id, sort_order, sku, item_name) VALUES "
                                  "($1, 1, 'A', 'Máy A'), ($1, 2, 'B', 'Máy B') RETURNING id",
                                  json::array({dn}));
        exec(database, "INSERT INTO sales_orders (so_code, customer_name) VALUES ('SO-1', 'Khách A')");
        exec(database, "INSERT INTO delivery_notes (dn_code, so_id, cloud_id) SELECT 'DN-1', id, " +
                           std::to_string(dn) + " FROM sales_orders");
        local_ticket("RMA-1", "sales_return_good", "received", 0, "NULL", kLocalNewer, 1,
                     "(SELECT id FROM delivery_notes)");
        local_line("RMA-1", "B", "Máy B", 1, "defective");
        local_line("RMA-1", "A", "Máy A", 0, "");
        local_line("RMA-1", "C", "Máy C", -2, " good ");
        // The server answers 500 when the note's lines are asked for. The push must still succeed
        // and send the three lines, just without their links, since the link is an extra and the
        // return itself is not.
        if (c.key_fetch_fails)
            ASSERT_TRUE(project.hook("POST", "fail",
                                     json{{"match", {{"path_prefix", "/rest/v1/delivery_note_items_safe"}}},
                                          {"status", 500},
                                          {"body", {{"message", "mất kết nối"}}}}));
        clear_requests();

        auto pushed = push(UserRole::Admin);
        ASSERT_TRUE(pushed) << pushed.error().full_text();
        const auto arrays = bodies_of("POST", "/rest/v1/rma_ticket_items");
        ASSERT_EQ(arrays.size(), 1u);
        const nlohmann::ordered_json& lines = arrays[0];
        ASSERT_EQ(lines.size(), 3u);
        const std::int64_t dn_of[] = {dn_lines[1]["id"], dn_lines[0]["id"], 0};
        for (std::size_t i = 0; i < 3; ++i) {
            if (c.linked[i]) EXPECT_EQ(lines[i]["dn_item_id"], dn_of[i]) << i;
            else EXPECT_TRUE(lines[i]["dn_item_id"].is_null()) << i;
        }
        // Quantities of 0 and -2 both go as 1, and the local price of -5 goes as 0.
        EXPECT_EQ(lines[1]["qty"], 1.0);
        EXPECT_EQ(lines[2]["qty"], 1.0);
        EXPECT_EQ(lines[1]["condition"], "good") << "a blank condition is good";
        EXPECT_EQ(lines[2]["condition"], "good");
        EXPECT_EQ(lines[0]["unit_refund_price"], 0);
        const nlohmann::ordered_json ticket = bodies_of("POST", "/rest/v1/rma_tickets")[0];
        EXPECT_EQ(ticket["dn_id"], dn) << "the note's cloud id stored on the local note";
        // Asking for ids of at least 1 tells real server ids from the negative placeholders that
        // the push can also store.
        EXPECT_EQ(text_of(database, "SELECT CAST(count(*) AS TEXT) FROM rma_ticket_items WHERE cloud_id >= 1"), "3");
    }
}

TEST_F(RmaPushOnline, LinesAlreadyOnTheCloudGetPlaceholdersAndNoneIsSent) {
    const auto me = sign_in_as(UserRole::Manager);
    const std::int64_t id = cloud_ticket("RMA-1", me.id);
    sql("INSERT INTO public.rma_ticket_items (rma_id, sku) VALUES ($1, 'A')", json::array({id}));
    local_ticket("RMA-1", "warranty_repair", "received", 0, std::to_string(id), kLocalOlder);
    local_line("RMA-1", "A", "Máy A", 1, "good");
    local_line("RMA-1", "B", "Máy B", 1, "good");
    clear_requests();

    auto pushed = push(UserRole::Manager);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_TRUE(bodies_of("POST", "/rest/v1/rma_ticket_items").empty());
    EXPECT_EQ(text_of(database, "SELECT CAST(count(*) AS TEXT) FROM rma_ticket_items WHERE cloud_id = -id"), "2");
    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.rma_ticket_items"), "1");
}

TEST_F(RmaPushOnline, AnotherInstallationsCodeSendsTheTicketUnderANewCode) {
    const auto me = sign_in_as(UserRole::Admin);
    (void)me;
    test::SeedUser u;
    u.email = "khac@zarem.test";
    u.role = UserRole::Admin;
    u.full_name = "Người khác";
    auto other = project.seed({u});
    ASSERT_TRUE(other) << other.error().full_text();
    // The same code is already taken by a ticket that another user created, and the local ticket
    // has no cloud id. The push must therefore treat the two as different tickets and not
    // overwrite the other one.
    cloud_ticket("RMA-20270101-001", other->users[0].id);
    local_ticket("RMA-20270101-001", "warranty_repair", "received", 0, "NULL", kLocalNewer);
    // This movement points to the ticket by its code alone and has not been synced. If it kept the
    // old code after the renumbering, it would refer to the other user's ticket.
    exec(database, "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
                   "stock_after, unit_cost, reference_code, note, actor_email, created_at, event_id, synced) VALUES "
                   "(NULL, 'A', 'Máy A', 'rma_swap_out', -1, 0, 0, 'RMA-20270101-001', '', '', '', 'ev-1', 0)");

    auto pushed = push(UserRole::Admin);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    ASSERT_EQ(pushed->renumbered.size(), 1u);
    EXPECT_EQ(pushed->renumbered[0].new_code, "RMA-20270101-002");
    // Both tickets must be there: the other user's under 001, and this one under the next number,
    // 002.
    EXPECT_EQ(cloud_text("SELECT string_agg(rma_code, ',' ORDER BY id) AS v FROM public.rma_tickets"),
              "RMA-20270101-001,RMA-20270101-002");
    EXPECT_EQ(text_of(database, "SELECT rma_code FROM rma_tickets"), "RMA-20270101-002");
    EXPECT_EQ(text_of(database, "SELECT reference_code FROM inventory_movements"), "RMA-20270101-002")
        << "the unsynced movement follows its ticket";
}

}  // namespace
}  // namespace zarem::cloud
