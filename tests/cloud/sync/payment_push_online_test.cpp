// The payment push against the loopback double: one project per case, a real
// database file in a temp folder.
#include "cloud/sync/payment_push.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/records_push_payments.h"
#include "cloud/rpc_actions.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Each test starts with a fresh project and database, and tests that loop over cases call SetUp
// again to get the same for every case. The push is judged from three sides: the requests the
// project logged, the rows on the cloud, and the marks left in the local database.
class PaymentPushOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // The log has to be kept, because writes() reads the push's requests back from it.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // On a repeated call the old database handle is let go first and then its folder, before a
        // new folder is made. Assigning the new folder directly would create it while the old one
        // still existed.
        database = {};
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
        sign_in_as(UserRole::Accountant);
        // Two orders on both sides (local 1, 2 -> cloud so1, so2) and a
        // third only here; a customer on both sides.
        cloud_customer = sql("INSERT INTO public.customers (name) VALUES ('Hòa Bình') RETURNING id")[0]["id"];
        // The required deposit matters to the test that later pays 1990000 on this order and
        // checks deposit_status.
        so1 = sql("INSERT INTO public.sales_orders (so_code, deposit_required) VALUES ('SO-1', 2000000) "
                  "RETURNING id")[0]["id"];
        so2 = sql("INSERT INTO public.sales_orders (so_code) VALUES ('SO-2') RETURNING id")[0]["id"];
        exec(database, "INSERT INTO customers (id, cloud_id, name) VALUES (1, " + std::to_string(cloud_customer) +
                           ", 'Hòa Bình'), (2, NULL, 'Chưa lên Cloud');"
                           "INSERT INTO sales_orders (id, cloud_id, so_code, customer_id) VALUES (1, " +
                           std::to_string(so1) + ", 'SO-1', 1), (2, " + std::to_string(so2) +
                           ", 'SO-2', 1), (3, NULL, 'SO-3', 1)");
        // Order 3 and customer 2 are left out on purpose: a local id without an entry is how the
        // push learns that the cloud lacks the row. Assigning whole maps also drops the ids of the
        // previous case's project.
        so_ids = {{1, so1}, {2, so2}};
        customer_ids = {{1, cloud_customer}};
        // Empties the log, so that the tests see the requests of the push and nothing left from
        // the preparation above.
        ASSERT_TRUE(project.hook("DELETE", "requests"));
    }

    void sign_in_as(UserRole role) {
        test::SeedUser u;
        u.email = "ketoan@zarem.test";
        u.role = role;
        u.full_name = "Khánh Kế Toán";
        auto seeded = project.seed({u});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        ASSERT_TRUE(project.sign_in(seeded->users[0], role, "Khánh Kế Toán"));
    }

    // A failed statement is reported and gives an empty array. EXPECT is used because ASSERT
    // cannot return from a function that has a result. Callers that read [0]["id"] then convert a
    // null to a number, which throws and ends the test.
    json sql(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << rows.error().full_text() << "\n" << statement;
        return rows ? *rows : json::array();
    }
    std::int64_t cloud_count(const std::string& table) {
        return sql("SELECT count(*)::int AS n FROM public." + table)[0]["n"];
    }

    // The session is loaded anew on each call, so it follows the latest sign-in. The role is
    // passed separately and need not match that sign-in, which lets a test try the push's own role
    // check. The maps go in by pointer and stay owned by the fixture; those for purchase orders
    // and suppliers are empty here.
    Result<PaymentPushResult> push(UserRole role = UserRole::Accountant) {
        CloudSession session = load_cloud_session();
        PaymentPushInput in;
        in.role = role;
        in.so_ids = &so_ids;
        in.po_ids = &po_ids;
        in.customer_ids = &customer_ids;
        in.supplier_ids = &supplier_ids;
        return push_payment_records_to_cloud(session, database, in);
    }

    // A posted cloud voucher on SO-1.
    std::int64_t cloud_voucher(const std::string& event_id, const std::string& status = "posted") {
        // An empty event id is stored as NULL. The voucher refers to the cloud's id of SO-1,
        // whereas local rows refer to the same order as 1.
        return sql("INSERT INTO public.payment_records (direction, ref_type, ref_id, amount, event_id, status) "
                   "VALUES ('ar', 'so', $1, 500, NULLIF($2, ''), $3) RETURNING id",
                   json::array({so1, event_id, status}))[0]["id"];
    }

    struct Logged {
        std::string method;
        std::string path;
        std::string body;
    };
    // Gives the logged requests other than GET, in log order. The path is cut to start at /rest/,
    // so expectations need not know what the project puts before it. A path without /rest/ would
    // make substr throw.
    std::vector<Logged> writes() {
        std::vector<Logged> out;
        auto entries = project.requests();
        EXPECT_TRUE(entries);
        for (const auto& e : *entries) {
            if (e["method"] == "GET") continue;
            const std::string path = e["path"];
            // The query may be something other than a string, and converting that would throw, so
            // it is read as empty.
            const std::string query = e["raw_query"].is_string() ? std::string(e["raw_query"]) : std::string();
            out.push_back({e["method"], path.substr(path.find("/rest/")) + (query.empty() ? "" : "?" + query),
                           e["body"].is_string() ? std::string(e["body"]) : std::string()});
        }
        return out;
    }
    // Drops the query for tests that care only about which calls were made and in what order.
    // Without a '?' find gives npos and the whole path stays.
    std::vector<std::string> write_paths() {
        std::vector<std::string> out;
        for (const auto& w : writes()) out.push_back(w.method + " " + w.path.substr(0, w.path.find('?')));
        return out;
    }

    test::CloudDouble cloud;
    test::CloudProject project;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
    std::int64_t cloud_customer = 0, so1 = 0, so2 = 0;
    // Each map goes from a local id to the cloud id of the same row.
    db::IdMap so_ids, po_ids, customer_ids, supplier_ids;
};

// Written in the form write_paths() produces, method, space, path, so the lists can be compared
// directly.
const std::string kVoidRpc = "POST /rest/v1/rpc/void_payment_record_rpc";
const std::string kCreateRpc = "POST /rest/v1/rpc/record_payment_voucher_v2";

// A locally voided voucher, in each state the cloud may hold it: the void
// goes up once, and the voucher is marked synced whatever happened. One the
// cloud never saw goes up as recorded (with its allocation) and is voided.
TEST_F(PaymentPushOnline, VoidsAreSentOnceAndAlwaysMarked) {
    struct Case {
        const char* name;
        const char* cloud_status;  // "": no cloud row
        bool linked;               // local cloud_id set (else found by event id)
        std::vector<std::string> sent;
    };
    // The push first has to learn what the cloud holds. A posted voucher needs one void call, one
    // already voided needs none, and an unknown one needs two calls, the creation and then the
    // void.
    const Case cases[] = {
        {"linked, posted on the cloud", "posted", true, {kVoidRpc}},
        {"found by its event id", "posted", false, {kVoidRpc}},
        {"already voided on the cloud", "voided", true, {}},
        {"never reached the cloud", "", false, {kCreateRpc, kVoidRpc}},
    };
    for (const Case& c : cases) {
        // Without a new project, the voucher 'ev-1' of the previous case would still be on the
        // cloud and the last case would find it.
        SetUp();
        const std::string status = c.cloud_status;
        const std::int64_t existing = status.empty() ? 0 : cloud_voucher("ev-1", status);
        exec(database, "INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, amount, event_id, "
                       "status, void_reason, synced) VALUES (1, " +
                           (c.linked ? std::to_string(existing) : std::string("NULL")) +
                           ", 'ar', 'so', 1, 500, 'ev-1', 'voided', ' nhập sai ', 0);"
                           "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) "
                           "VALUES (1, 'so', 1, 500)");
        ASSERT_TRUE(project.hook("DELETE", "requests"));
        auto out = push();
        ASSERT_TRUE(out) << c.name << ": " << out.error().full_text();
        // Every call counts, so the voucher that is created and then voided counts as 2.
        EXPECT_EQ(out->pushed, c.sent.size()) << c.name;
        EXPECT_EQ(write_paths(), c.sent) << c.name;
        // The subquery counts allocations by the cloud id of SO-1, so it also shows that the local
        // order id 1 was translated on the way up.
        const auto cloud_rows = sql("SELECT id, status, void_reason, event_id, "
                                    "(SELECT count(*)::int FROM public.payment_allocations a "
                                    "WHERE a.payment_id = p.id AND a.ref_id = $1) AS allocations "
                                    "FROM public.payment_records p", json::array({so1}));
        // One row in every case: a voucher that was already there must not be created a second
        // time.
        ASSERT_EQ(cloud_rows.size(), 1u) << c.name;
        const std::int64_t cloud_id = cloud_rows[0]["id"];
        if (!c.sent.empty()) {
            // The void is the last call whether or not a creation came before it. The reason was
            // stored locally with spaces around it and must arrive trimmed.
            EXPECT_EQ(writes().back().body,
                      R"({"p_payment_id":)" + std::to_string(cloud_id) + R"(,"p_reason":"nhập sai"})");
            EXPECT_EQ(cloud_rows[0]["status"], "voided") << c.name;
            EXPECT_EQ(cloud_rows[0]["void_reason"], "nhập sai") << c.name;
        }
        if (status.empty()) {
            EXPECT_EQ(cloud_rows[0]["event_id"], "ev-1") << c.name;
            EXPECT_EQ(cloud_rows[0]["allocations"], 1) << c.name;
            EXPECT_EQ(sql("SELECT paid_amount FROM public.sales_orders WHERE id = $1", json::array({so1}))[0],
                      (json{{"paid_amount", 0}}))
                << c.name << ": a voided voucher pays nothing";
        }
        // Holds for the case that sends nothing too: the local row is linked and marked although
        // the cloud needed no change.
        EXPECT_EQ(text_of(database, "SELECT synced || '/' || COALESCE(cloud_id, '-') FROM payment_records"),
                  "1/" + std::to_string(cloud_id))
            << c.name;
        // A negative number marks an allocation as settled by the push before its real cloud id is
        // known; here it is -1 for local row 1.
        EXPECT_EQ(text_of(database, "SELECT COALESCE(cloud_id, 'null') || '' FROM payment_allocations"), "-1") << c.name;
    }
}

// What a new voucher needs on the cloud before it is sent; a skipped one is
// left as it was for the next run.
TEST_F(PaymentPushOnline, CreationWaitsForWhatItNames) {
    struct Case {
        const char* name;
        // Pasted into the INSERT as it stands, so the quotes belong to the text.
        const char* voucher;     // direction, ref_type, ref_id, partner_id
        const char* allocation;  // "" or type, order
        bool sent;
        const char* partner_sent;  // p_partner_id as sent
    };
    // A missing customer stops a voucher whose ref_type is customer, since that customer is what
    // it refers to. On an order voucher it is only extra information, so the voucher goes up with
    // a null partner. The expense refers to id 9, which no map holds, and is still sent.
    const Case cases[] = {
        {"order not on the cloud", "'ar', 'so', 3, 1", "", false, ""},
        {"customer voucher, customer not on the cloud", "'ar', 'customer', 2, 2", "", false, ""},
        {"allocation's order not on the cloud", "'ar', 'multi', 0, 1", "'so', 3", false, ""},
        {"allocation of another type", "'ar', 'multi', 0, 1", "'quote', 1", false, ""},
        {"order voucher, customer not on the cloud", "'ar', 'so', 1, 2", "", true, "null"},
        {"expense: never a partner", "'expense', 'expense', 9, 1", "", true, "null"},
        {"unknown direction", "'transfer', 'so', 1, 1", "", false, ""},
        {"receipt with its customer", "'ar', 'so', 1, 1", "'so', 2", true, "customer"},
    };
    for (const Case& c : cases) {
        SetUp();
        exec(database, std::string("INSERT INTO payment_records (id, direction, ref_type, ref_id, partner_id, "
                                   "amount, event_id, synced) VALUES (1, ") +
                           c.voucher + ", 700, 'ev-1', 0)");
        if (std::string(c.allocation).size())
            exec(database, std::string("INSERT INTO payment_allocations (payment_id, ref_type, ref_id, "
                                       "allocated_amount) VALUES (1, ") +
                               c.allocation + ", 300)");
        auto out = push();
        ASSERT_TRUE(out) << c.name << ": " << out.error().full_text();
        // A single creation call is expected even for the receipt with an allocation, because
        // allocations travel inside that call.
        EXPECT_EQ(write_paths(), c.sent ? std::vector<std::string>{kCreateRpc} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(cloud_count("payment_records"), c.sent ? 1 : 0) << c.name;
        // Only the synced part is compared, since the cloud id after the slash is chosen by the
        // cloud.
        EXPECT_EQ(text_of(database, "SELECT synced || '/' || COALESCE(cloud_id, '-') FROM payment_records")
                      .substr(0, 2),
                  c.sent ? "1/" : "0/")
            << c.name;
        if (c.sent) {
            const json body = json::parse(writes()[0].body);
            const std::string partner = c.partner_sent;
            // The word "customer" in the table stands for the cloud id of customer 1, which is not
            // known until SetUp has run.
            if (partner == "null") EXPECT_TRUE(body["p_partner_id"].is_null()) << c.name;
            else EXPECT_EQ(body["p_partner_id"], cloud_customer) << c.name;
            EXPECT_EQ(out->pushed, 1u);
            EXPECT_EQ(out->live_ids.size(), 1u);
        }
    }
}

TEST_F(PaymentPushOnline, ANewVoucherGoesUpWithItsAllocationsInOneCall) {
    // The values are untidy on purpose: mixed case, outer spaces, a blank method and a blank event
    // id. The third allocation names order 3, which the cloud lacks, but with an amount of 0 it is
    // dropped and does not hold the voucher back. The other two add up to the voucher's 3000000.
    exec(database, "INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, "
                   "partner_name, amount, payment_date, method, event_id, synced) VALUES "
                   "(1, ' AR ', ' Multi ', 0, ' SO-1 ', 1, ' Hòa Bình ', 3000000, '2026-12-31', ' ', '', 0);"
                   "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES "
                   "(1, 'SO', 1, 1990000), (1, 'so', 2, 1010000), (1, 'so', 3, 0)");
    auto out = push();
    ASSERT_TRUE(out) << out.error().full_text();
    const auto sent = writes();
    ASSERT_EQ(sent.size(), 1u);
    // The blank event id was stored before the call and sent.
    const std::string event_id = text_of(database, "SELECT event_id FROM payment_records");
    ASSERT_FALSE(event_id.empty());
    // The body is compared as text, so field order and spacing count as well. Text is trimmed,
    // direction and type are lower-cased, the blank method becomes bank_transfer, order ids are
    // the cloud's, and p_proposed_id is the local voucher id.
    EXPECT_EQ(sent[0].body,
              R"({"p_direction":"ar","p_ref_type":"multi","p_ref_id":0,"p_ref_code":"SO-1","p_partner_id":)" +
                  std::to_string(cloud_customer) +
                  R"(,"p_partner_name":"Hòa Bình","p_amount":3000000,"p_payment_date":"2026-12-31",)"
                  R"("p_method":"bank_transfer","p_bank_ref":"","p_expense_category":"","p_note":"",)"
                  R"("p_event_id":")" +
                  event_id + R"(","p_allocations":[{"ref_type":"so","ref_id":)" + std::to_string(so1) +
                  R"(,"allocated_amount":1990000},{"ref_type":"so","ref_id":)" + std::to_string(so2) +
                  R"(,"allocated_amount":1010000}],"p_proposed_id":1})");
    const std::int64_t cloud_id = sql("SELECT id FROM public.payment_records")[0]["id"];
    EXPECT_EQ(text_of(database, "SELECT cloud_id || '/' || synced FROM payment_records"),
              std::to_string(cloud_id) + "/1");
    // The allocation of no amount was left out: the cloud takes only
    // allocations above 0, so it is never sent and carries no mark of it.
    EXPECT_EQ(text_of(database, "SELECT group_concat(COALESCE(cloud_id, 'none')) FROM payment_allocations"),
              "-1,-2,none");
    EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM payment_allocations WHERE cloud_id IS NULL "
                                "AND allocated_amount > 0"),
              "0");
    EXPECT_EQ(cloud_count("payment_allocations"), 2);
    // 1990000 is 10000 short of the required 2000000, and the deposit still counts as paid.
    EXPECT_EQ(sql("SELECT paid_amount, deposit_status FROM public.sales_orders WHERE id = $1", json::array({so1}))[0],
              (json{{"paid_amount", 1990000}, {"deposit_status", "paid"}}));
    // The result maps the local voucher id to its cloud id.
    EXPECT_EQ(out->payment_ids.at(1), cloud_id);
}

// A voucher recorded here carries this installation's id as its number until
// the cloud takes it (the ids here keep counting after every sign-out's
// wipe), and the paper printed meanwhile says so. The cloud keeps that
// number when no voucher of any kind holds it: nothing is renumbered and
// nothing told. Only where the number was taken does the voucher take the
// next free one, told as a duplicate.
TEST_F(PaymentPushOnline, AProposedNumberIsKeptUnlessAnotherVoucherHoldsIt) {
    struct Case {
        const char* name;
        const char* holder;  // the direction of a voucher of id 7 already on the cloud, or none
        bool kept;
    };
    // Receipts and supplier payments are rows of one table and share its ids, so a payment with id
    // 7 blocks receipt number 7 just as another receipt does.
    const Case cases[] = {
        {"nothing else holds number 7", nullptr, true},
        {"another receipt is PT-7 on the cloud", "ar", false},
        {"a supplier payment PC-7 holds the number", "ap", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The holder has an event id of its own. With the same one, the push would link to it as
        // this voucher and never propose a number.
        if (c.holder)
            sql("INSERT INTO public.payment_records (id, direction, ref_type, ref_id, amount, event_id) "
                "VALUES (7, $2, 'so', $1, 100, 'ev-khac')",
                json::array({so1, c.holder}));
        exec(database, "INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, amount, payment_date, "
                       "event_id, synced) VALUES (7, 'ar', 'so', 1, 'SO-1', 5000000, '2027-01-03', 'ev-pt7', 0)");
        auto out = push();
        ASSERT_TRUE(out) << out.error().full_text();
        // Looked up by event id, because the number is the very thing that may have changed.
        const std::int64_t kept = sql("SELECT id FROM public.payment_records WHERE event_id = 'ev-pt7'")[0]["id"];
        // The local id stays 7 even when the cloud gave another number; the new one is kept in
        // cloud_id.
        EXPECT_EQ(text_of(database, "SELECT cloud_id || '' FROM payment_records WHERE id = 7"), std::to_string(kept));
        if (c.kept) {
            EXPECT_EQ(kept, 7);
            EXPECT_TRUE(out->renumbered.empty());
            EXPECT_EQ(format_renumbered_codes_notice(out->renumbered), "");
            continue;
        }
        ASSERT_NE(kept, 7);
        // The prefix follows the voucher that was pushed, a receipt, and not the one holding the
        // number, so it is PT in the supplier payment case too.
        const std::string official = "PT-" + std::to_string(kept);
        ASSERT_EQ(out->renumbered.size(), 1u);
        EXPECT_EQ(out->renumbered[0].old_code, "PT-7");
        EXPECT_EQ(out->renumbered[0].new_code, official);
        EXPECT_EQ(format_renumbered_codes_notice(out->renumbered), "Đã đổi mã chứng từ trùng trên Cloud: PT-7 → " + official);
    }
}

// A voucher another device (or a lost answer) already put on the cloud.
TEST_F(PaymentPushOnline, AKnownEventIdIsLinkedNotCreated) {
    const std::int64_t cloud_id = cloud_voucher("ev-7");
    // The spaces around the event id must not keep it from matching 'ev-7' on the cloud; otherwise
    // a second voucher would be created.
    exec(database, "INSERT INTO payment_records (id, direction, ref_type, ref_id, amount, event_id, synced) "
                   "VALUES (1, 'ar', 'so', 1, 500, ' ev-7 ', 0)");
    auto out = push();
    ASSERT_TRUE(out) << out.error().full_text();
    EXPECT_TRUE(write_paths().empty());
    // Linking to an existing voucher sends nothing, so it does not count as pushed.
    EXPECT_EQ(out->pushed, 0u);
    EXPECT_EQ(text_of(database, "SELECT cloud_id || '/' || synced FROM payment_records"),
              std::to_string(cloud_id) + "/1");
    EXPECT_EQ(cloud_count("payment_records"), 1);
}

TEST_F(PaymentPushOnline, LaterAllocationsGoInOneRequestOrNotAtAll) {
    const std::int64_t cloud_id = cloud_voucher("ev-1");
    // The voucher is already linked, so its allocations cannot go up with a creation and need a
    // request of their own.
    exec(database, "INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, amount, event_id, "
                   "synced) VALUES (1, " + std::to_string(cloud_id) + ", 'ar', 'multi', 0, 500, 'ev-1', 0);"
                   "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount, created_at) "
                   "VALUES (1, 'so', 1, 200, '2026-01-01T00:00:00Z'), (1, 'so', 3, 300, '')");
    // SO-3 is not on the cloud: nothing is sent, the voucher is still synced.
    auto out = push();
    ASSERT_TRUE(out) << out.error().full_text();
    EXPECT_TRUE(write_paths().empty());
    EXPECT_EQ(text_of(database, "SELECT synced || '' FROM payment_records"), "1");
    // Both stay unmarked, also the one on SO-1 that could have gone alone: one order the cloud
    // lacks holds back the voucher's whole set.
    EXPECT_EQ(text_of(database, "SELECT COUNT(*) || '' FROM payment_allocations WHERE cloud_id IS NULL"), "2");

    // Now both orders are known to the cloud. The voucher is already marked synced, so the next
    // push must find it through its unmarked allocations.
    exec(database, "UPDATE payment_allocations SET ref_id = 2 WHERE ref_id = 3");
    ASSERT_TRUE(project.hook("DELETE", "requests"));
    out = push();
    ASSERT_TRUE(out) << out.error().full_text();
    const auto sent = writes();
    ASSERT_EQ(sent.size(), 1u);
    // The conflict target makes voucher, order type and order the identity of an allocation, so
    // sending the same one again meets the existing row and adds none.
    EXPECT_EQ(sent[0].path, "/rest/v1/payment_allocations?on_conflict=payment_id,ref_type,ref_id");
    const json body = json::parse(sent[0].body);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[0], (json{{"payment_id", cloud_id}, {"ref_type", "so"}, {"ref_id", so1},
                             {"allocated_amount", 200}, {"created_at", "2026-01-01T00:00:00Z"}}));
    EXPECT_EQ(body[1]["allocated_amount"], 300);
    // The second allocation was stored with an empty created_at, and the push has to fill in a
    // time before sending.
    EXPECT_FALSE(std::string(body[1]["created_at"]).empty());
    EXPECT_EQ(cloud_count("payment_allocations"), 2);
    EXPECT_EQ(text_of(database, "SELECT COUNT(*) || '' FROM payment_allocations WHERE cloud_id IS NULL"), "0");
    // Sent again (the marks lost): still two rows on the cloud.
    exec(database, "UPDATE payment_allocations SET cloud_id = NULL");
    // Clearing the marks makes the push send both allocations again, as if the answer to the
    // earlier request had never been recorded.
    ASSERT_TRUE(push());
    EXPECT_EQ(cloud_count("payment_allocations"), 2);
}

// What the cloud takes none of is not sent: allocations of 0 or less, and
// allocations onto a voucher voided there; one the cloud refuses ends the
// run with the cloud's reason.
TEST_F(PaymentPushOnline, AllocationsTheCloudTakesNoneOf) {
    struct Case {
        const char* name;
        const char* cloud_status;
        const char* allocations;  // of local voucher 1 (500 đ)
        const char* sent;         // the ref_id:amount pairs sent, or "" for no request
        std::int64_t on_cloud;    // allocations on the cloud afterwards
        const char* marked;       // local allocations marked pushed
        const char* error;        // "" for success, else the message's start
    };
    // The allocation of -5 names order 3, which is not on the cloud, yet the 200 beside it still
    // goes: amounts of 0 or less are dropped before orders are looked up. In the last case 300 +
    // 300 = 600 exceeds the voucher's 500, and the refusal covers the whole request, so nothing is
    // stored and nothing is marked.
    const Case cases[] = {
        // Those of no amount are never sent, so they carry no mark of it.
        {"zero and negative left out", "posted", "(1, 'so', 1, 200), (1, 'so', 2, 0), (1, 'so', 3, -5)", "so1:200", 1,
         "1", ""},
        {"nothing above zero: no request, nothing marked", "posted", "(1, 'so', 1, 0)", "", 0, "0", ""},
        {"voided on the cloud: left for the pull", "voided", "(1, 'so', 1, 200)", "", 0, "0", ""},
        {"more than the voucher holds", "posted", "(1, 'so', 1, 300), (1, 'so', 2, 300)", "so1:300,so2:300", 0, "0",
         "Không thể đồng bộ phân bổ thanh toán (payment_allocations) lên Cloud (HTTP 400): Tổng số tiền phân bổ "
         "(600 đ) vượt quá số tiền của chứng từ thu/chi"},
    };
    for (const Case& c : cases) {
        SetUp();
        const std::int64_t cloud_id = cloud_voucher("ev-1", c.cloud_status);
        exec(database, "INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, amount, event_id, "
                       "synced) VALUES (1, " + std::to_string(cloud_id) + ", 'ar', 'multi', 0, 500, 'ev-1', 0);"
                       "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES " +
                           std::string(c.allocations));
        ASSERT_TRUE(project.hook("DELETE", "requests"));
        auto out = push();
        if (std::string(c.error).empty()) {
            ASSERT_TRUE(out) << c.name << ": " << out.error().full_text();
        } else {
            ASSERT_FALSE(out) << c.name;
            // Only the start is compared, so the cloud may add more after the quoted reason.
            EXPECT_TRUE(out.error().message.starts_with(c.error)) << c.name << ": " << out.error().message;
        }
        std::string sent;
        // Joins the allocations of all requests into one text, such as "so1:300,so2:300". An order
        // id that is neither of the two shows as "?:" and fails the comparison.
        for (const auto& w : writes()) {
            EXPECT_EQ(w.path, "/rest/v1/payment_allocations?on_conflict=payment_id,ref_type,ref_id") << c.name;
            for (const json& row : json::parse(w.body)) {
                if (!sent.empty()) sent += ",";
                sent += (row["ref_id"] == so1 ? "so1:" : row["ref_id"] == so2 ? "so2:" : "?:") +
                        std::to_string(row["allocated_amount"].get<std::int64_t>());
            }
        }
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(cloud_count("payment_allocations"), c.on_cloud) << c.name;
        EXPECT_EQ(text_of(database, "SELECT COUNT(*) || '' FROM payment_allocations WHERE cloud_id IS NOT NULL"),
                  c.marked)
            << c.name;
    }
}

// A voucher's allocations go whole in its creation, and the cloud takes at
// most 200: one more is refused here, before anything is sent.
TEST_F(PaymentPushOnline, ANewVoucherWithMoreAllocationsThanTheCloudTakesIsNotSent) {
    // The recursive query makes 201 allocations of 1 each for a voucher of 201. The sum fits
    // exactly and the order is known to the cloud, so the number of rows is the one thing left to
    // refuse.
    exec(database, "INSERT INTO payment_records (id, direction, ref_type, ref_id, partner_id, amount, event_id, synced) "
                   "VALUES (1, 'ar', 'multi', 0, 1, 201, 'ev-1', 0);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 201) "
                   "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) "
                   "SELECT 1, 'so', 1, 1 FROM n");
    auto out = push();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message,
              "Một chứng từ thu/chi chỉ gửi được tối đa 200 dòng phân bổ lên Cloud; chứng từ này có 201 dòng.");
    EXPECT_TRUE(write_paths().empty());
    EXPECT_EQ(cloud_count("payment_records"), 0);
}

// The answer lost after the cloud stored the voucher: the next run finds it
// by the event id stored before the call, and the cloud holds one voucher.
TEST_F(PaymentPushOnline, ALostAnswerDoesNotMakeASecondVoucher) {
    // The event id is blank, so the push must create one and store it locally before the call; the
    // second run has nothing else to recognise the voucher by.
    exec(database, "INSERT INTO payment_records (id, direction, ref_type, ref_id, amount, event_id, synced) "
                   "VALUES (1, 'ar', 'so', 1, 500, '', 0)");
    // With "after" set, the connection is cut once the request has been handled, so the voucher
    // exists on the cloud while the push sees a failure.
    ASSERT_TRUE(project.hook("POST", "drop",
                             json{{"match", {{"path_prefix", "/rest/v1/rpc/record_payment_voucher_v2"}}},
                                  {"kind", "tcp"},
                                  {"after", true}}));
    EXPECT_FALSE(push());
    EXPECT_EQ(cloud_count("payment_records"), 1);
    // After the failed run the voucher is neither linked nor synced, which is why the next run
    // takes it up again.
    EXPECT_EQ(text_of(database, "SELECT COALESCE(cloud_id, '-') || '/' || synced FROM payment_records"), "-/0");
    auto out = push();
    ASSERT_TRUE(out) << out.error().full_text();
    EXPECT_EQ(cloud_count("payment_records"), 1);
    // The log was not cleared between the runs, so a single creation in it covers both and the
    // second run sent no write.
    EXPECT_EQ(write_paths(), std::vector<std::string>{kCreateRpc}) << "only the first, cut call";
    EXPECT_EQ(text_of(database, "SELECT cloud_id || '/' || synced FROM payment_records"),
              std::to_string(sql("SELECT id FROM public.payment_records")[0]["id"].get<std::int64_t>()) + "/1");
}

TEST_F(PaymentPushOnline, OnlyVoucherRolesPushAndAZeroAmountIsNeverTouched) {
    exec(database, "INSERT INTO payment_records (id, direction, ref_type, ref_id, amount, event_id, status, synced) "
                   "VALUES (1, 'ar', 'so', 1, 500, 'ev-1', 'posted', 0), (2, 'ar', 'so', 1, 0, 'ev-2', 'voided', 0)");
    // The sign-in is still the accountant's and just the role passed in differs, so it is the push
    // itself that stops, before the server could refuse.
    for (const UserRole role : {UserRole::Sales, UserRole::Purchasing}) {
        auto out = push(role);
        ASSERT_TRUE(out) << out.error().full_text();
        EXPECT_TRUE(out->live_ids.empty());
    }
    // Reads the raw log and not writes(), because here not even a GET may have been made.
    auto entries = project.requests();
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->empty()) << entries->dump();
    ASSERT_TRUE(push(UserRole::Accountant));
    // Voucher 2 has the amount 0 and stays unsynced, even though it is voided and a void would
    // otherwise be sent.
    EXPECT_EQ(text_of(database, "SELECT group_concat(synced) FROM payment_records"), "1,0");
}

// The server's own refusal, whatever a client sends: a Sales or Purchasing
// token calling either procedure gets 403 and nothing is written.
TEST_F(PaymentPushOnline, TheServerRefusesSalesAndPurchasingTokens) {
    for (const UserRole role : {UserRole::Sales, UserRole::Purchasing}) {
        SetUp();
        test::SeedUser u;
        u.email = std::string(user_role_code(role)) + "@zarem.test";
        u.role = role;
        auto seeded = project.seed({u});
        ASSERT_TRUE(seeded);
        ASSERT_TRUE(project.sign_in(seeded->users[0], role));
        // Loaded after the second sign-in, so that it belongs to this role and not to the
        // accountant from SetUp.
        CloudSession session = load_cloud_session();
        // Inserted through SQL and not through the session, so the role just signed in does not
        // matter. It gives the void call a real target.
        const std::int64_t voucher_id = cloud_voucher("ev-1");
        RecordPaymentVoucherV2RpcPayload voucher;
        voucher.p_direction = "ar";
        voucher.p_ref_type = "so";
        voucher.p_ref_id = so1;
        voucher.p_amount = 1000;
        // Differs from the event id already on the cloud, so a creation let through would show as
        // a second row in the count below.
        voucher.p_event_id = "ev-2";
        // The bodies come from the same serializers that build real payloads, so a refusal is
        // about the role and not about a malformed request.
        const std::pair<const char*, std::string> calls[] = {
            {"record_payment_voucher_v2", serialize_record_payment_voucher_v2_payload_json(voucher)},
            {"void_payment_record_rpc", serialize_void_payment_record_payload_json({voucher_id, "x"})}};
        for (const auto& [procedure, body] : calls) {
            auto out = post_cloud_rpc(session, procedure, body, "Từ chối");
            ASSERT_FALSE(out) << procedure;
            EXPECT_NE(out.error().full_text().find("403"), std::string::npos) << out.error().full_text();
        }
        // Checked after both calls: a count of 1 shows that no voucher was created, and the status
        // "posted" that the void had no effect.
        EXPECT_EQ(cloud_count("payment_records"), 1);
        EXPECT_EQ(sql("SELECT status FROM public.payment_records")[0]["status"], "posted");
    }
}

// A whole run, the pull included: every allocation ends with the cloud's own
// id, those of a voucher voided before it ever went up too, and the
// cloud's paid figures count only the posted voucher.
TEST_F(PaymentPushOnline, AfterARunEveryAllocationHoldsItsCloudId) {
    // Order 3 exists only locally, so it is removed and the run works on the two orders both sides
    // know. Voucher 1 is split 300 and 500, the voided voucher 2 puts 500 on SO-1, and voucher 3
    // has 200 on SO-1 and an allocation of 0.
    exec(database, "DELETE FROM sales_orders WHERE id = 3;"
                   "INSERT INTO payment_records (id, direction, ref_type, ref_id, partner_id, amount, event_id, "
                   "status, void_reason, synced) VALUES "
                   "(1, 'ar', 'multi', 0, 1, 800, 'ev-1', 'posted', '', 0), "
                   "(2, 'ar', 'multi', 0, 1, 500, 'ev-2', 'voided', 'ghi nhầm', 0), "
                   "(3, 'ar', 'multi', 0, 1, 200, 'ev-3', 'posted', '', 0);"
                   "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES "
                   "(1, 'so', 1, 300), (1, 'so', 2, 500), (2, 'so', 1, 500), (3, 'so', 1, 200), (3, 'so', 2, 0)");
    auto out = run_cloud_sync_steps(database, load_cloud_session(), false);
    ASSERT_TRUE(out) << out.error().full_text();
    // The allocation of no amount stays local: the cloud takes none.
    EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM payment_allocations "
                                "WHERE allocated_amount > 0 AND (cloud_id IS NULL OR cloud_id < 1)"),
              "0");
    EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM payment_allocations "
                                "WHERE allocated_amount = 0 AND cloud_id IS NULL"),
              "1");
    EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM payment_records WHERE cloud_id IS NULL OR "
                                "cloud_id < 1 OR synced = 0"),
              "0");
    // Two allocations from voucher 1, one from the voided voucher 2 and one from voucher 3, whose
    // allocation of 0 is not sent.
    EXPECT_EQ(sql("SELECT a.id FROM public.payment_allocations a ORDER BY a.id").size(), 4u);
    // Compares the complete sorted id lists of both sides, so a missing, repeated or swapped-in
    // foreign id would show. The inner query sorts before the ids are joined.
    EXPECT_EQ(text_of(database, "SELECT group_concat(cloud_id, ',') FROM (SELECT cloud_id FROM payment_allocations "
                                "WHERE cloud_id IS NOT NULL ORDER BY cloud_id)"),
              [&] {
                  std::string ids;
                  for (const auto& r : sql("SELECT id FROM public.payment_allocations ORDER BY id"))
                      ids += (ids.empty() ? "" : ",") + std::to_string(r["id"].get<std::int64_t>());
                  return ids;
              }());
    // 300 from voucher 1 and 200 from voucher 3. If the voided 500 counted too, it would be 1000.
    EXPECT_EQ(sql("SELECT paid_amount FROM public.sales_orders WHERE id = $1", json::array({so1}))[0]["paid_amount"],
              500);
}

}  // namespace
}  // namespace zarem::cloud
