// The quotation step of the run and the single-quotation push, against a
// project of the loopback double: a real database file in a temp folder, the
// session written by sign_in, one project per case.
#include "cloud/sync/quote_push.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/rpc_actions.h"
#include "cloud/sync/rpc_calls.h"
#include "cloud/sync/sync_run.h"
#include "db/creation_keys.h"
#include "db/quotes.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Holds one cloud project, four seeded users and one local database. A case runs in a fixed order:
// sign_in fills session and role, cloud_quote and local_quote place the rows, push() runs the
// step, and count() and cloud_text() read back what was asked of the cloud and what it stored. The
// table-driven tests call SetUp() again for each row, so it has to work on an object that has
// already been used.
class QuotePushOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // requests() and count() read the project's log, so it has to be kept. With a new project
        // per case, the expected counts hold for that case alone.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // On a repeated call the old database handle is dropped first, then the old folder object,
        // and only then is a new folder made. The order keeps this handle from outliving the
        // folder its file lies in.
        database = {};
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
        std::vector<test::SeedUser> seeds;
        // The order here is the numbering that sign_in and the case tables use: users[2] is the
        // second Sales user because it is seeded third. A new user belongs at the end, or those
        // indexes shift.
        for (const auto& [email, role] : {std::pair{"admin@zarem.test", UserRole::Admin},
                                          std::pair{"sales@zarem.test", UserRole::Sales},
                                          std::pair{"sales2@zarem.test", UserRole::Sales},
                                          std::pair{"mua@zarem.test", UserRole::Purchasing}}) {
            test::SeedUser u;
            u.email = email;
            u.role = role;
            u.full_name = email;
            seeds.push_back(u);
        }
        auto seeded = project.seed(seeds);
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        users = seeded->users;
    }
    // The status change's steps are process-wide: what a case installs
    // never reaches the next test.
    void TearDown() override { set_quote_status_cloud_steps({}); }

    // 0 admin, 1 sales, 2 another sales user, 3 purchasing.
    void sign_in(int who) {
        // Repeats the roles in seeding order, so sign_in(3) pairs users[3] with Purchasing.
        // Neither index is checked: who has to lie between 0 and 3.
        static constexpr UserRole roles[] = {UserRole::Admin, UserRole::Sales, UserRole::Sales, UserRole::Purchasing};
        ASSERT_TRUE(project.sign_in(users[who], roles[who], "Người dùng"));
        // Read back after the sign-in, because SetUp leaves session and role as they were. A case
        // that calls SetUp has to sign in again before it pushes, or it would carry the previous
        // user's session into the new project.
        session = load_cloud_session();
        role = roles[who];
    }

    // Takes session and role as the last sign_in left them, and leaves the last two arguments
    // empty for all cases of this fixture.
    Result<QuotePushResult> push() { return push_quotes_to_cloud(session, database, role, {}, {}); }

    // Wraps the query as a scalar subquery, so it may yield one column and at most one row. No row
    // and a NULL both come back as "-", numbers come back as text ("1"), and a failed query marks
    // the test failed and gives "?".
    std::string cloud_text(const std::string& sql) {
        auto rows = project.sql("SELECT coalesce((" + sql + ")::text, '-') AS v");
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().full_text());
        return rows ? std::string((*rows)[0]["v"]) : "?";
    }

    // A cloud quotation; its id.
    // `key`: the creation key the row was made with; empty: none.
    std::int64_t cloud_quote(const std::string& code, const std::string& status, const std::string& creator,
                             const std::string& updated_at = "2026-01-01T00:00:00Z", bool deducted = false,
                             const std::string& key = "") {
        // An empty creator or key turns into NULL before it is stored. For the creator this also
        // has to happen before the cast, since an empty string is no valid uuid. The version is
        // fixed at 1, the same as in local_quote.
        auto rows = project.sql(
            "INSERT INTO public.quotes (quote_code, version, status, created_by, updated_at, inventory_deducted, "
            "creation_key) VALUES ($1, 1, $2, NULLIF($3, '')::uuid, $4::timestamptz, $5, NULLIF($6, '')) RETURNING id",
            json::array({code, status, creator, updated_at, deducted, key}));
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().full_text());
        return rows ? (*rows)[0]["id"].get<std::int64_t>() : 0;
    }

    // Writes a version 1 quotation with one line. cloud_id goes into the SQL bare, so it is either
    // the word NULL or digits; the other values go between quotes and may hold no apostrophe. In a
    // fresh database the row gets id 1, which several tests rely on.
    void local_quote(const std::string& code, const std::string& status, const std::string& cloud_id = "NULL",
                     const std::string& updated_at = "2099-01-01T00:00:00Z", const std::string& lost_reason = "",
                     const std::string& creator = "") {
        exec(database, "INSERT INTO quotes (cloud_id, quote_code, version, status, issue_date, lost_reason, "
                       "updated_at, created_by_id) VALUES (" +
                           cloud_id + ", '" + code + "', 1, '" + status + "', '2026-03-01', '" + lost_reason +
                           "', '" + updated_at + "', '" + creator + "')");
        // last_insert_rowid() means the quotation inserted just above, so no other insert may come
        // between the two statements.
        exec(database, "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price, "
                       "line_total) VALUES (last_insert_rowid(), 1, 'MAY-1', 'Máy', 2, 100, 200)");
        // A quotation stamped later than the cloud's stands for one edited here.
        if (updated_at == "2099-01-01T00:00:00Z")
            db::test_sync::mark_edited_here(database, "quotes", "quote_code = '" + code + "'");
    }

    // "METHOD path" of each request since the log began (query kept).
    std::vector<std::string> requests() {
        // Keeps the order in which the log lists the requests, which the tests on the first
        // request and on header before procedure depend on.
        std::vector<std::string> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        for (const auto& e : *log) {
            std::string path = e["path"];
            // Cuts off whatever stands before /rest/, so expectations can start at "/rest/v1/". A
            // request without that part is left out and never counted.
            const auto rest = path.find("/rest/");
            if (rest == std::string::npos) continue;
            const std::string query = e.value("raw_query", "");
            out.push_back(std::string(e["method"]) + " " + path.substr(rest) + (query.empty() ? "" : "?" + query));
        }
        return out;
    }
    // Matches by prefix, so a query string does not matter: "POST /rest/v1/quotes" also counts
    // "POST /rest/v1/quotes?x=1". It does not count quote_items or the rpc paths, which differ
    // before the prefix ends.
    int count(const std::string& prefix) {
        const auto all = requests();
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [&](const std::string& r) { return r.starts_with(prefix); }));
    }

    test::CloudDouble cloud;
    test::CloudProject project;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
    std::vector<test::SeededUser> users;
    CloudSession session;
    // Handed to push() as an argument of its own beside the session; sign_in sets the two together
    // so that they agree.
    UserRole role = UserRole::Admin;
};

// Which pairs of cloud and local status let a Sales user's edit through. The local row is stamped
// 2099 and marked as edited in each case, so a quotation that stays behind is held by its statuses
// and not by its age.
TEST_F(QuotePushOnline, SalesGates) {
    struct Case {
        const char* name;
        const char* cloud_status;
        bool cloud_creator_is_self;  // else nobody
        const char* local_status;
        const char* lost_reason;
        bool sent;
        bool submitted;
    };
    // A cloud row already sent or approved takes nothing. One pending approval takes a local draft
    // or a rejection with a reason, but not a local "sent". The last case has "negotiating" on the
    // cloud: the content goes up first and the submit call follows.
    const Case cases[] = {
        {"own draft edited", "draft", true, "draft", "", true, false},
        {"creator-less draft", "draft", false, "draft", "", true, false},
        {"cloud sent", "sent", true, "draft", "", false, false},
        {"cloud approved", "approved", true, "draft", "", false, false},
        {"pending, local draft", "pending_approval", true, "draft", "", true, false},
        {"pending, local sent", "pending_approval", true, "sent", "", false, false},
        {"pending, local rejected with reason", "pending_approval", true, "rejected", "đắt", true, false},
        {"draft, local approved", "draft", true, "approved", "", false, false},
        {"draft, local rejected without reason", "draft", true, "rejected", "", false, false},
        {"draft, local sent: draft then submit", "negotiating", true, "sent", "", true, true},
    };
    for (const Case& c : cases) {
        // Replaces the project and database of the previous row, and on the first pass those gtest
        // had just set up. The request counts start again and the local quotation is id 1 again.
        SetUp();
        sign_in(1);
        const std::int64_t id = cloud_quote("BG-1", c.cloud_status, c.cloud_creator_is_self ? users[1].id : "");
        local_quote("BG-1", c.local_status, std::to_string(id), "2099-01-01T00:00:00Z", c.lost_reason);
        auto pushed = push();
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(count("POST /rest/v1/quotes"), c.sent ? 1 : 0) << c.name;
        EXPECT_EQ(count("POST /rest/v1/rpc/replace_quote_items"), c.sent ? 1 : 0) << c.name;
        EXPECT_EQ(count("POST /rest/v1/rpc/submit_or_approve_quote"), c.submitted ? 1 : 0) << c.name;
        EXPECT_EQ(pushed->pushed, c.sent ? 1u : 0u) << c.name;
        // The map is keyed by the local id, 1 here, and holds the cloud id even when the quotation
        // was held back. at() throws if the entry is missing.
        EXPECT_EQ(pushed->quote_ids.at(1), id) << c.name;
        // cloud_quote inserts no lines, so the one line found here can only have come from this
        // push.
        if (c.sent) {
            EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quote_items WHERE quote_id = " + std::to_string(id)), "1")
                << c.name;
        }
    }
}

// A Sales user's quotation that is already "sent" here and unknown to the cloud takes two steps:
// the header is posted with status draft, then the procedure submits it under the id the cloud
// gave. The local status never travels in the header.
TEST_F(QuotePushOnline, NewSalesQuotationSentGoesAsDraftThenSubmits) {
    sign_in(1);
    local_quote("BG-2", "sent");
    auto pushed = push();
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(pushed->pushed, 1u);
    const std::string cloud_id = cloud_text("SELECT id FROM public.quotes WHERE quote_code = 'BG-2'");
    EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM quotes"), cloud_id);
    const auto log = project.requests();
    ASSERT_TRUE(log);
    // The bodies are searched as plain text, so these checks expect compact JSON with no space
    // after the colon.
    std::string header_body, submit_body;
    for (const auto& e : *log) {
        const std::string path = e["path"];
        // The log keeps the query apart from the path, so ends_with finds the header post whatever
        // its query holds.
        if (e["method"] == "POST" && path.ends_with("/rest/v1/quotes")) header_body = e.value("body", "");
        if (path.find("submit_or_approve_quote") != std::string::npos) submit_body = e.value("body", "");
    }
    EXPECT_NE(header_body.find("\"status\":\"draft\""), std::string::npos) << header_body;
    EXPECT_NE(submit_body.find("\"p_quote_id\":" + cloud_id), std::string::npos) << submit_body;
    EXPECT_NE(submit_body.find("\"p_action\":\"submit\""), std::string::npos) << submit_body;
    // The status list asks for the customer, for telling documents apart.
    EXPECT_NE(requests().front().find("customer_id"), std::string::npos) << requests().front();
}

// The deduction is decided apart from the header. It runs when the quotation is deducted here,
// approved on the cloud and not yet deducted there; each of the last three cases breaks one of
// these conditions.
TEST_F(QuotePushOnline, CloudDeductionRunsOnlyWhenDue) {
    struct Case {
        const char* name;
        bool local_deducted;
        bool cloud_deducted;
        const char* cloud_status;
        int deductions;
    };
    const Case cases[] = {
        {"approved, deducted here only", true, false, "approved", 1},
        {"already deducted on the cloud", true, true, "approved", 0},
        {"not approved on the cloud", true, false, "draft", 0},
        {"not deducted here", false, false, "approved", 0},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in(0);
        // The cloud row is stamped June and the local one January, so the header has no reason to
        // go. A deduction call seen below was therefore made without a header post.
        const std::int64_t id = cloud_quote("BG-3", c.cloud_status, users[0].id, "2026-06-01T00:00:00Z", c.cloud_deducted);
        local_quote("BG-3", "approved", std::to_string(id), "2026-01-01T00:00:00Z");
        exec(database, std::string("UPDATE quotes SET inventory_deducted = ") + (c.local_deducted ? "1" : "0"));
        // The copy as the cloud last took it: no edit of its own waits.
        exec(database, "DELETE FROM row_changes");
        // A stock movement still waiting to be synced, whose reference is the quotation's code
        // with ".1" behind it. It shows whether the run also settles the local movement.
        exec(database, "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, "
                       "reference_code, created_at, synced) VALUES ('Máy', 'quote_reserve', -2, 0, 'BG-3.1', 'n', 0)");
        auto pushed = push();
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(count("POST /rest/v1/quotes"), 0) << c.name << ": the header is not newer";
        EXPECT_EQ(count("POST /rest/v1/rpc/deduct_quote_inventory"), c.deductions) << c.name;
        // The movement is marked synced only in the case that made the deduction call. Where the
        // cloud had deducted already, it stays at 0.
        EXPECT_EQ(text_of(database, "SELECT CAST(synced AS TEXT) FROM inventory_movements"),
                  c.deductions ? "1" : "0")
            << c.name;
    }
}

TEST_F(QuotePushOnline, LinesFailedOnceAreCompletedByTheNextRun) {
    sign_in(0);
    // Not newer than the header the cloud will hold: only the missing link
    // tells the next run that the lines never followed.
    local_quote("BG-4", "draft", "NULL", "2026-01-01T00:00:00Z");
    // No "times" is given and the second push below gets through, so this refusal is used up by
    // the first run.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/rpc/replace_quote_items"}}},
                                  {"status", 500},
                                  {"body", {{"message", "mất kết nối"}}}}));
    auto first = push();
    ASSERT_FALSE(first);
    // The message is put together from the quotation's code, the HTTP status and the message field
    // of the answer.
    EXPECT_EQ(first.error().message, "Không thể cập nhật chi tiết hạng mục báo giá BG-4 lên Cloud (HTTP 500): mất kết nối");
    EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quotes WHERE quote_code = 'BG-4'"), "1");
    EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quote_items"), "0");
    EXPECT_EQ(text_of(database, "SELECT COALESCE(CAST(cloud_id AS TEXT), '-') FROM quotes"), "-")
        << "a header without its lines is not taken as pushed";

    // The cloud's header is newer than the local row now, and still the
    // same document: it is sent again with its lines.
    auto second = push();
    ASSERT_TRUE(second) << second.error().full_text();
    EXPECT_EQ(second->pushed, 1u);
    // Still one row: the second run took the header left by the first as its own, and neither
    // added another nor moved to a new code.
    EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quotes"), "1");
    EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quote_items"), "1");
    EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM quotes"),
              cloud_text("SELECT id FROM public.quotes"));
}

// The lines of one quotation go whole in one call, and the cloud takes at
// most 1,000: one line more is refused here, before it is sent.
TEST_F(QuotePushOnline, LinesUpToTheCloudsLimitGoInOneCall) {
    sign_in(0);
    local_quote("BG-9", "draft");
    // Counts from 2 to 1001, which makes 1000 lines; with the one from local_quote there are 1001.
    // Starting at 2 keeps clear of sort_order 1, and the bare subquery for the id works because
    // there is a single quotation.
    exec(database, "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                   "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price, line_total) "
                   "SELECT (SELECT id FROM quotes), i, 'MAY-1', 'Máy', 1, 100, 100 FROM n");
    auto refused = push();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Một báo giá chỉ gửi được tối đa 1000 hạng mục lên Cloud; báo giá này có 1001 hạng mục.");
    EXPECT_EQ(count("POST /rest/v1/rpc/replace_quote_items"), 0);
    EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quote_items"), "0");

    // Takes one line away and leaves exactly 1000, so the limit itself is shown to be allowed.
    exec(database, "DELETE FROM quote_items WHERE sort_order = 1001");
    auto sent = push();
    ASSERT_TRUE(sent) << sent.error().full_text();
    // The log spans both pushes, so a count of 1 says that the refused push sent no lines and that
    // the 1000 went in a single call.
    EXPECT_EQ(count("POST /rest/v1/rpc/replace_quote_items"), 1);
    EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quote_items"), "1000");
}

// A 201 with an empty list gives no id to hang the lines on. The run still succeeds, but the
// quotation is not counted, its lines are not sent and no link is stored, so it stays unlinked
// here.
TEST_F(QuotePushOnline, AnEmptyUpsertAnswerIsNotCounted) {
    sign_in(0);
    local_quote("BG-5", "draft");
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/quotes"}, {"method", "POST"}}},
                                  {"status", 201},
                                  {"body", json::array()}}));
    auto pushed = push();
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(pushed->pushed, 0u);
    EXPECT_EQ(count("POST /rest/v1/rpc/replace_quote_items"), 0);
    EXPECT_EQ(text_of(database, "SELECT COALESCE(CAST(cloud_id AS TEXT), '-') FROM quotes"), "-");
}

// Two quotations with one code are the same document only if the creation key matches; sharing the
// creator is not enough. A different document on the cloud keeps its code, and the local one moves
// to the next number.
TEST_F(QuotePushOnline, ACodeAnotherDocumentHoldsIsRenumbered) {
    struct Case {
        const char* name;
        int who;            // who pushes
        int cloud_creator;  // who made the cloud row of the same code
        bool same_key;      // the row carries the local quotation's creation key
        bool renumbered;
        // 1 where the new code is chosen before the first post or none is needed. 2 where the
        // first post under 001 is refused and a second goes out under 002.
        int header_posts;
    };
    const Case cases[] = {
        // The status list shows the other row: the pre-check.
        {"admin meets another user's quotation", 0, 2, false, true, 1},
        // The row is out of this user's sight: the upsert is refused.
        {"sales meets another sales user's quotation", 1, 2, false, true, 2},
        // A lost reply: the row carries this quotation's key.
        {"the same user's retry is the same document", 1, 1, true, false, 1},
        // Made on another installation by the same user: another document.
        {"the same user's quotation made apart is another document", 1, 1, false, true, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in(c.who);
        // The creator is filled in here, so the last two cases differ in nothing but the key.
        local_quote("BG-20260301-001", "draft", "NULL", "2099-01-01T00:00:00Z", "", users[c.who].id);
        std::string key;
        // The key is fixed on the local row first and then given to the cloud row, as if an
        // earlier push had been stored and its answer lost. The push below then meets a row with
        // its own key.
        if (c.same_key) {
            auto given = db::ensure_creation_key(database, db::KeyedDocument::Quote,
                                                 std::stoll(text_of(database, "SELECT CAST(id AS TEXT) FROM quotes")));
            ASSERT_TRUE(given) << c.name;
            key = *given;
        }
        cloud_quote("BG-20260301-001", "draft", users[c.cloud_creator].id, "2026-01-01T00:00:00Z", false, key);
        auto pushed = push();
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(pushed->pushed, 1u) << c.name;
        EXPECT_EQ(count("POST /rest/v1/quotes"), c.header_posts) << c.name;
        if (c.renumbered) {
            ASSERT_EQ(pushed->renumbered.size(), 1u) << c.name;
            EXPECT_EQ(pushed->renumbered[0].old_code, "BG-20260301-001") << c.name;
            // The cloud holds 001, so the next number is 002. The Sales user gets the same number
            // although the row in the way is hidden from that user.
            EXPECT_EQ(pushed->renumbered[0].new_code, "BG-20260301-002") << c.name;
            EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quotes"), "2") << c.name;
            EXPECT_EQ(text_of(database, "SELECT quote_code FROM quotes"), "BG-20260301-002") << c.name;
            EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quote_items i JOIN public.quotes q ON q.id = "
                                 "i.quote_id WHERE q.quote_code = 'BG-20260301-001'"),
                      "0")
                << c.name << ": no line reaches the other document";
        } else {
            EXPECT_TRUE(pushed->renumbered.empty()) << c.name;
            EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quotes"), "1") << c.name;
        }
    }
}

// Renumbering cures only a code the cloud holds: a refusal of a free code
// ends the run under the code it had, and a code taken again before every
// try ends it after a bounded number of posts.
TEST_F(QuotePushOnline, ARefusalRenumberingCannotCureEndsTheRun) {
    struct Case {
        const char* name;
        // Picks the hook: another user takes the code ahead of each post, or the cloud refuses a
        // code that is free.
        bool taken_before_every_post;
        int header_posts;
        const char* code_after;
    };
    const Case cases[] = {
        {"a refusal of a code nobody holds", false, 1, "BG-20260301-001"},
        {"a code another user takes before every post", true, 6, "BG-20260301-006"},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in(1);
        local_quote("BG-20260301-001", "draft");
        // Traced for the taken code: the cloud is empty, so the hook inserts 001 just before the
        // post of 001, which is refused. The quotation becomes 002, the hook inserts 002, and so
        // on until the sixth post fails under 006: one first try and five renumberings. The prefix
        // has 12 characters, so substr from 13 reads the number.
        if (c.taken_before_every_post) {
            // The next number after the highest on the cloud, by the other
            // Sales user, just before each of this user's posts.
            ASSERT_TRUE(project.hook(
                "POST", "when",
                json{{"match", {{"path_prefix", "/rest/v1/quotes"}, {"method", "POST"}}},
                     {"times", 100},
                     {"sql", "INSERT INTO public.quotes (quote_code, version, created_by) SELECT 'BG-20260301-' || "
                             "lpad((coalesce(max(substr(quote_code, 13)::int), 0) + 1)::text, 3, '0'), 1, $1::uuid "
                             "FROM public.quotes WHERE quote_code LIKE 'BG-20260301-%'"},
                     {"params", json::array({users[2].id})}}));
        } else {
            // Armed for two posts while one is expected. A second try would be refused as well and
            // show up in the count, so the 1 proves that the run stopped after the first refusal.
            ASSERT_TRUE(project.hook("POST", "fail",
                                     json{{"match", {{"path_prefix", "/rest/v1/quotes"}, {"method", "POST"}}},
                                          {"status", 403},
                                          {"times", 2},
                                          {"body", {{"message", "new row violates row-level security policy"}}}}));
        }
        auto pushed = push();
        ASSERT_FALSE(pushed) << c.name;
        // Names the code held at the end, 001 or 006, and not always the one the run began with.
        // The check stops before the status number.
        EXPECT_TRUE(pushed.error().message.starts_with(std::string("Không thể đồng bộ báo giá ") + c.code_after +
                                                       " lên Cloud (HTTP"))
            << c.name << ": " << pushed.error().message;
        EXPECT_EQ(count("POST /rest/v1/quotes"), c.header_posts) << c.name;
        EXPECT_EQ(text_of(database, "SELECT quote_code FROM quotes"), c.code_after) << c.name;
        // Counted by creator, because in the second case the table holds the rows that the hook
        // inserted for the other Sales user.
        EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quotes WHERE created_by = '" + users[1].id + "'"), "0")
            << c.name;
    }
}

// The session is the admin's in all cases and only the role argument changes, so the difference
// between accountant and admin comes from that argument. Both look the customer up, but only the
// admin's push creates one.
TEST_F(QuotePushOnline, SingleQuotationPushCustomerByRole) {
    struct Case {
        const char* name;
        UserRole role;
        const char* customer_sql;
        int customer_reads;
        int customer_posts;
    };
    const Case cases[] = {
        {"accountant: an unmatched customer is not created", UserRole::Accountant,
         "INSERT INTO customers (id, name) VALUES (1, 'Khách Mới')", 1, 0},
        {"no name and no company: nothing asked", UserRole::Admin, "INSERT INTO customers (id, name) VALUES (1, ' ')",
         0, 0},
        {"admin: an unmatched customer is created", UserRole::Admin,
         "INSERT INTO customers (id, name) VALUES (1, 'Khách Mới')", 1, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in(0);
        exec(database, c.customer_sql);
        local_quote("BG-8", "rejected", "NULL", "2099-01-01T00:00:00Z", " quá đắt ");
        // Sets up values that must not go up as they are: version 0 and an approver's name, beside
        // the reason with spaces around it from the line above.
        exec(database, "UPDATE quotes SET customer_id = 1, version = 0, approved_by = 'An'");
        auto bundle = db::load_quote_with_customer_and_items(database, 1);
        // The result can be an error or hold no quotation, and both have to be ruled out before
        // the double dereference below.
        ASSERT_TRUE(bundle && *bundle) << c.name;
        auto pushed = push_quote_with_customer_to_cloud(database, session, c.role, **bundle, "rejected", false);
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(count("GET /rest/v1/customers"), c.customer_reads) << c.name;
        EXPECT_EQ(count("POST /rest/v1/customers"), c.customer_posts) << c.name;
        // Read as version:reason:approver:customer. "1:quá đắt::none" means that version 0 went up
        // as 1, the reason was trimmed, the approver is empty and no customer is linked. The
        // approver has to be an empty string: a NULL would turn the whole text to NULL and give
        // "-".
        EXPECT_EQ(cloud_text("SELECT version || ':' || lost_reason || ':' || approved_by || ':' || "
                             "coalesce(customer_id::text, 'none') FROM public.quotes"),
                  std::string("1:quá đắt::") + (c.customer_posts ? cloud_text("SELECT max(id) FROM public.customers")
                                                                 : std::string("none")))
            << c.name;
    }
}

// A submit on a quotation the cloud does not know yet pushes it first, customer included, and then
// calls the procedure. The cases cover no customer, one already linked, one found by tax code and
// one that has to be created.
TEST_F(QuotePushOnline, SingleQuotationPushBeforeAStatusChange) {
    struct Case {
        const char* name;
        int who;
        const char* customer_sql;  // the local customer, or "" for a walk-in
        const char* cloud_customer_sql;
        const char* expected_customer;  // the cloud quotation's customer name, "-" for none
        int customer_posts;
    };
    const Case cases[] = {
        {"walk-in", 0, "", "", "-", 0},
        {"customer linked", 0, "INSERT INTO customers (id, cloud_id, name) VALUES (1, {cloud}, 'Đã nối')",
         "INSERT INTO public.customers (name) VALUES ('Đã nối')", "Đã nối", 0},
        {"customer matched by tax code", 0,
         "INSERT INTO customers (id, name, tax_code) VALUES (1, 'Tên khác', '0101')",
         "INSERT INTO public.customers (name, tax_code) VALUES ('Trên Cloud', '0101')", "Trên Cloud", 0},
        {"customer created by sales", 1, "INSERT INTO customers (id, name) VALUES (1, 'Khách Mới')", "",
         "Khách Mới", 1},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in(c.who);
        std::string cloud_customer = "NULL";
        if (*c.cloud_customer_sql) {
            ASSERT_TRUE(project.sql(c.cloud_customer_sql));
            cloud_customer = cloud_text("SELECT max(id) FROM public.customers");
        }
        if (*c.customer_sql) {
            std::string sql = c.customer_sql;
            // The cloud id is known only after the insert above, so the local row's SQL carries
            // the 7-character mark {cloud}, which is replaced here.
            if (const auto at = sql.find("{cloud}"); at != std::string::npos) sql.replace(at, 7, cloud_customer);
            exec(database, sql);
        }
        local_quote("BG-6", "draft");
        if (*c.customer_sql) exec(database, "UPDATE quotes SET customer_id = 1");

        // Both are installed before the status change, which reaches the cloud through them.
        install_cloud_sync_rpc_calls();
        install_quote_status_push();
        auto done = change_quote_status_on_cloud(database, session, 1, "submit", "");
        ASSERT_TRUE(done) << c.name << ": " << done.error().full_text();
        // Copied once, since both searches have to run over the same vector for their positions to
        // be comparable.
        const auto log = requests();
        const auto header = std::find_if(log.begin(), log.end(),
                                         [](const std::string& r) { return r.starts_with("POST /rest/v1/quotes"); });
        const auto procedure = std::find_if(log.begin(), log.end(), [](const std::string& r) {
            return r.starts_with("POST /rest/v1/rpc/submit_or_approve_quote");
        });
        ASSERT_NE(header, log.end()) << c.name;
        ASSERT_NE(procedure, log.end()) << c.name;
        EXPECT_LT(header - log.begin(), procedure - log.begin()) << c.name << ": pushed before the procedure";
        EXPECT_EQ(count("POST /rest/v1/customers"), c.customer_posts) << c.name;
        // The LEFT JOIN keeps the walk-in's quotation, whose missing name reads as "-". In the tax
        // code case the two names differ, so "Trên Cloud" shows that the existing cloud customer
        // was linked by its tax code.
        EXPECT_EQ(cloud_text("SELECT c.name FROM public.quotes q LEFT JOIN public.customers c ON c.id = q.customer_id"),
                  c.expected_customer)
            << c.name;
        // The link is written back to the local row by the status change itself; no run of push()
        // is involved.
        EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM quotes"),
                  cloud_text("SELECT id FROM public.quotes"))
            << c.name;
        EXPECT_EQ(cloud_text("SELECT count(*) FROM public.quote_items"), "1") << c.name;
    }
}

// The same empty answer that the run passes over is an error here, because without the cloud id
// the lines cannot follow. The caller gets a message naming the quotation, and no lines are sent.
TEST_F(QuotePushOnline, SingleQuotationPushRefusesAnEmptyHeaderAnswer) {
    sign_in(0);
    local_quote("BG-7", "draft");
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/quotes"}, {"method", "POST"}}},
                                  {"status", 201},
                                  {"body", json::array()}}));
    auto bundle = db::load_quote_with_customer_and_items(database, 1);
    ASSERT_TRUE(bundle && *bundle);
    auto pushed = push_quote_with_customer_to_cloud(database, session, UserRole::Admin, **bundle, "draft", false);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().message, "Cloud không trả về mã định danh cho báo giá BG-7.");
    EXPECT_EQ(count("POST /rest/v1/rpc/replace_quote_items"), 0);
}

}  // namespace
}  // namespace zarem::cloud
