// The single-action procedures and the quotation status change against a
// project of the cloud double: what goes out (its request log), what the
// server did (its tables), and how its answers come back.
#include "cloud/rpc_actions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "db/creation_keys.h"
#include "db/quotes.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Every test gets a project of its own, which is why tests can count log entries from zero and
// reuse table ids freely. Calls go out through a real session, while setup and checks go through
// `project.sql`, which leaves no entry in the request log.
class RpcActionsOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // The order matters: the session helpers and several tests pick users by position. Index 4
        // is the accountant, and index 3, the second Sales user, has no helper and stands in as
        // "another user". New seeds belong at the end.
        const std::vector<test::SeedUser> seeds = {
            {"admin@zarem.test", UserRole::Admin},           {"ql@zarem.test", UserRole::Manager},
            {"kd@zarem.test", UserRole::Sales},              {"kd2@zarem.test", UserRole::Sales},
            {"kt@zarem.test", UserRole::Accountant},         {"kho@zarem.test", UserRole::Purchasing},
        };
        auto seeded = project.seed(seeds);
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        users = seeded->users;
    }
    // The steps are held globally and those of the quotation fixture capture `this`, so they must
    // be emptied before the fixture is destroyed.
    void TearDown() override { set_quote_status_cloud_steps({}); }

    // A signed-in Online session of seeded user `i` with `role`.
    CloudSession session_of(std::size_t i, UserRole role) const {
        // Nothing here checks that `role` matches the seeded role of user `i`, or that `i` is in
        // range. The server goes by the user it knows, so a mismatch would make client and server
        // judge two different roles.
        CloudSession s;
        s.project_url = project.url();
        s.publishable_key = project.publishable_key();
        s.access_token = users[i].access_token;
        s.refresh_token = users[i].refresh_token;
        s.user_id = users[i].id;
        s.user_email = users[i].email;
        s.role = role;
        s.cloud_bound = true;
        s.storage_mode = StorageMode::Online;
        return s;
    }
    CloudSession admin() const { return session_of(0, UserRole::Admin); }
    CloudSession manager() const { return session_of(1, UserRole::Manager); }
    CloudSession sales() const { return session_of(2, UserRole::Sales); }
    CloudSession accountant() const { return session_of(4, UserRole::Accountant); }
    CloudSession purchasing() const { return session_of(5, UserRole::Purchasing); }

    // Returns the project's whole log so far, oldest first. If the log can't be read the failure
    // is recorded and an empty array comes back, so the test runs on.
    json log() const {
        auto entries = project.requests();
        EXPECT_TRUE(entries) << (entries ? "" : entries.error().full_text());
        return entries ? *entries : json::array();
    }
    // A failing statement is reported with its SQL and yields an empty array, the same value as a
    // query that matches nothing.
    json rows(const std::string& sql, const json& params = json::array()) const {
        auto r = project.sql(sql, params);
        EXPECT_TRUE(r) << sql << ": " << (r ? "" : r.error().full_text());
        return r ? *r : json::array();
    }
    // " RETURNING id" is appended to the text, so `sql` must be an INSERT without a RETURNING
    // clause or closing semicolon. Returns the first id, or 0 when no row came back.
    std::int64_t insert(const std::string& sql, const json& params = json::array()) const {
        const json r = rows(sql + " RETURNING id", params);
        return r.empty() ? 0 : r[0]["id"].get<std::int64_t>();
    }
    // The next request under `prefix` is answered with `status` and `body`.
    void answer_next(const std::string& prefix, int status, const std::string& body,
                     const std::string& type = "application/json") const {
        // The assertion leaves only this helper when the hook is refused; the calling test goes on
        // and then meets the server's real answer.
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"path_prefix", prefix}}},
                                      {"status", status},
                                      {"body", body},
                                      {"content_type", type}}));
    }
    // The total of 1000000 is above every payment the tests book, so each one is a part payment.
    std::int64_t sales_order(const std::string& code) const {
        return insert("INSERT INTO public.sales_orders (so_code, total_amount) VALUES ($1, 1000000)", json::array({code}));
    }

    // Members are destroyed in reverse order, so the project goes before the cloud double it
    // belongs to.
    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
    std::vector<test::SeededUser> users;
};

// Follows one payment through all three stages: the request that was sent, the reply with its new
// id, and the rows the procedure wrote under that id.
TEST_F(RpcActionsOnline, APaymentIsBookedWithItsAllocation) {
    const std::int64_t so = sales_order("SO-TT-1");
    RecordPaymentRpcPayload p;
    p.direction = "ar";
    p.ref_type = "so";
    p.ref_id = so;
    p.amount = 300000;
    p.payment_date = "2025-03-07";
    p.bank_ref = " FT-1 ";
    p.note = " Cọc đợt 1 ";
    auto r = record_payment_on_cloud(accountant(), p);
    ASSERT_TRUE(r) << r.error().full_text();
    // The result has two layers. The outer one holds an error or a success; the inner optional is
    // empty when nothing was sent. `**r` is then the JSON of the reply.
    ASSERT_TRUE(r->has_value());
    ASSERT_TRUE((**r).contains("payment_id"));
    const std::int64_t payment_id = (**r)["payment_id"].get<std::int64_t>();

    const json entries = log();
    // One entry, although the order was inserted before: SQL run on the project is not logged, and
    // the payment takes a single call.
    ASSERT_EQ(entries.size(), 1u);
    const json& e = entries[0];
    EXPECT_EQ(e["method"], "POST");
    EXPECT_TRUE(e["path"].get<std::string>().ends_with("/rest/v1/rpc/record_payment_record")) << e["path"];
    EXPECT_EQ(e["headers"]["content-type"], "application/json");
    EXPECT_EQ(e["headers"]["accept"], "application/json");
    // The first comparison shows that the body on the wire is exactly what the writer produces.
    // The literal below then pins that text, key order included: references and notes are trimmed,
    // the method nobody set goes out as "bank_transfer", and the missing event id as null.
    EXPECT_EQ(e["body"], write_record_payment_rpc_payload(p));
    EXPECT_EQ(e["body"].get<std::string>(),
              "{\"p_direction\":\"ar\",\"p_ref_type\":\"so\",\"p_ref_id\":" + std::to_string(so) +
                  ",\"p_amount\":300000,\"p_payment_date\":\"2025-03-07\",\"p_method\":\"bank_transfer\","
                  "\"p_bank_ref\":\"FT-1\",\"p_note\":\"Cọc đợt 1\",\"p_event_id\":null}");

    const json paid = rows("SELECT amount, method, bank_ref, note FROM public.payment_records WHERE id = $1",
                           json::array({payment_id}));
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0]["amount"], 300000);
    EXPECT_EQ(paid[0]["method"], "bank_transfer");
    EXPECT_EQ(paid[0]["note"], "Cọc đợt 1");
    const json alloc = rows("SELECT ref_type, ref_id, allocated_amount FROM public.payment_allocations WHERE payment_id = $1",
                            json::array({payment_id}));
    // The procedure makes a single allocation, carrying the full 300000 to the order the payment
    // refers to.
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0]["ref_id"], so);
    EXPECT_EQ(alloc[0]["allocated_amount"], 300000);
}

// The same reservation of 4 is held twice, on the catalog item and on the order line. Both
// counters have to reach 0, or stock would look taken by an order that no longer holds it.
TEST_F(RpcActionsOnline, AReleaseFreesTheReservedStockAndMayCancel) {
    const std::int64_t item =
        insert("INSERT INTO public.catalog_items (sku, name, stock_qty, reserved_qty) VALUES ('M-1', 'Máy', 10, 4)");
    const std::int64_t so = sales_order("SO-GC-1");
    insert("INSERT INTO public.sales_order_items (so_id, catalog_item_id, sku, ordered_qty, reserved_qty) "
           "VALUES ($1, $2, 'M-1', 4, 4)",
           json::array({so, item}));
    ReleaseSoReservationRpcPayload rel;
    rel.so_id = so;
    // Asks for the cancellation along with the release; the "cancelled" status in the reply comes
    // from this flag.
    rel.cancel_so = true;
    rel.note = " Khách hủy ";
    auto r = release_sales_order_reservation_on_cloud(purchasing(), rel);
    ASSERT_TRUE(r) << r.error().full_text();
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((**r)["status"], "cancelled");
    EXPECT_EQ(rows("SELECT reserved_qty FROM public.catalog_items WHERE id = $1", json::array({item}))[0]["reserved_qty"], 0);
    EXPECT_EQ(rows("SELECT reserved_qty FROM public.sales_order_items WHERE so_id = $1", json::array({so}))[0]["reserved_qty"],
              0);
    EXPECT_EQ(log()[0]["body"], write_release_so_reservation_rpc_payload(rel));
}

// The reason is trimmed before it is sent, as the logged body shows, so the stored text matches.
// The override also moves the order's deposit status to "overridden", a column the request never
// mentions.
TEST_F(RpcActionsOnline, AnOverrideIsRecordedWithItsTrimmedReason) {
    const std::int64_t so = sales_order("SO-NL-1");
    auto r = set_sales_order_credit_override_on_cloud(manager(), so, "  Khách quen  ");
    ASSERT_TRUE(r) << r.error().full_text();
    const json row = rows("SELECT credit_override_reason, deposit_status FROM public.sales_orders WHERE id = $1",
                          json::array({so}))[0];
    EXPECT_EQ(row["credit_override_reason"], "Khách quen");
    EXPECT_EQ(row["deposit_status"], "overridden");
    EXPECT_EQ(log()[0]["body"], "{\"p_so_id\":" + std::to_string(so) + ",\"p_reason\":\"Khách quen\"}");
}

// Posts through `post_cloud_rpc` directly instead of through the `..._on_cloud` functions, so that
// the answer is the server's own. The refusal text is compared with the client's constants, which
// keeps both sides saying the same thing.
TEST_F(RpcActionsOnline, TheServerRefusesTheRolesTheClientGatesRefuse) {
    const std::int64_t so = sales_order("SO-TC-1");
    RecordPaymentRpcPayload p;
    p.direction = "ar";
    p.ref_type = "so";
    p.ref_id = so;
    p.amount = 1000;
    struct Case {
        const char* name;
        CloudSession session;
        const char* procedure;
        std::string body;
        const char* failure;
        const char* refusal;
    };
    // Each case pairs a role with a procedure it may not call. The bodies are well formed and name
    // a real order, so the role is what is left to refuse.
    const Case cases[] = {
        {"sales recording a payment", sales(), "record_payment_record", write_record_payment_rpc_payload(p),
         kRecordPaymentFailure, kRecordPaymentRoleMessage},
        {"accountant releasing", accountant(), "release_sales_order_reservation",
         write_release_so_reservation_rpc_payload({so, false, "", std::nullopt}), kReleaseReservationFailure,
         kReleaseReservationRoleMessage},
        {"sales overriding", sales(), "set_sales_order_credit_override", write_credit_override_rpc_payload(so, "x"),
         kCreditOverrideFailure, kCreditOverrideRoleMessage},
    };
    for (const Case& c : cases) {
        CloudSession s = c.session;
        auto r = post_cloud_rpc(s, c.procedure, c.body, c.failure);
        ASSERT_FALSE(r) << c.name;
        const std::string& m = r.error().message;
        // `rfind(..., 0) == 0` means "starts with". The message must open with the action's own
        // failure text and an HTTP status in the 400s, which proves that the request reached the
        // server.
        EXPECT_EQ(m.rfind(std::string(c.failure) + " (HTTP 4", 0), 0u) << c.name << ": " << m;
        EXPECT_NE(m.find(c.refusal), std::string::npos) << c.name << ": " << m;
        // Error messages are shown to users, so the access token must not be carried into them.
        EXPECT_EQ(m.find(s.access_token), std::string::npos) << c.name;
    }
    // A refusal must leave no trace: no payment booked and the order's override reason still
    // empty.
    EXPECT_TRUE(rows("SELECT id FROM public.payment_records").empty());
    EXPECT_EQ(rows("SELECT credit_override_reason FROM public.sales_orders WHERE id = $1", json::array({so}))[0]
                  ["credit_override_reason"],
              "");
}

// The replies are staged, so only their handling is tested here. Each staged answer serves one
// request, hence one before every call.
TEST_F(RpcActionsOnline, RepliesEmptyOrNotJson) {
    const std::int64_t so = sales_order("SO-PH-1");
    answer_next("/rest/v1/rpc/", 204, "");
    auto empty = set_sales_order_credit_override_on_cloud(manager(), so, "Lý do");
    ASSERT_TRUE(empty) << empty.error().full_text();
    // An empty body counts as a success whose value is JSON null. The optional is still filled,
    // which keeps "sent, nothing returned" apart from "not sent", where it is empty.
    ASSERT_TRUE(empty->has_value());
    EXPECT_TRUE((**empty).is_null());

    // Status 200 is not enough: a body that is not JSON becomes an error naming the procedure,
    // even though the server may have done the work.
    answer_next("/rest/v1/rpc/", 200, "ok, đã ghi", "text/plain");
    auto garbled = set_sales_order_credit_override_on_cloud(manager(), so, "Lý do");
    ASSERT_FALSE(garbled);
    EXPECT_EQ(garbled.error().message, "Phản hồi JSON từ RPC set_sales_order_credit_override không hợp lệ");

    // White space after the JSON value is accepted.
    answer_next("/rest/v1/rpc/", 200, "{\"so_id\": 1} ");
    auto spaced = set_sales_order_credit_override_on_cloud(manager(), so, "Lý do");
    ASSERT_TRUE(spaced) << spaced.error().full_text();
}

// Offline is neither a failure nor a reply. Each function succeeds with an empty optional, so a
// caller can tell that nothing was attempted.
TEST_F(RpcActionsOnline, OfflineSendsNothing) {
    CloudSession s = accountant();
    s.storage_mode = StorageMode::Offline;
    RecordPaymentRpcPayload p;
    p.ref_id = 1;
    p.amount = 1;
    auto a = record_payment_on_cloud(s, p);
    auto b = release_sales_order_reservation_on_cloud(s, {1, false, "", std::nullopt});
    auto c = set_sales_order_credit_override_on_cloud(s, 1, "x");
    // The three results share one type, so pointers to them let a single loop check them all.
    for (const auto* r : {&a, &b, &c}) {
        ASSERT_TRUE(*r);
        EXPECT_FALSE((*r)->has_value());
    }
    // An empty log is the real proof; the results alone would not show that no request went out.
    EXPECT_TRUE(log().empty());
}

// Runs the path a caller takes that knows only the table of installed calls, from the installation
// to the row on the server.
TEST_F(RpcActionsOnline, AReceiptThroughTheInstalledHookReachesTheProcedure) {
    install_cloud_rpc_actions();
    const std::int64_t so = sales_order("SO-HK-1");
    RecordPaymentRpcPayload p;
    p.direction = "ar";
    p.ref_type = "so";
    p.ref_id = so;
    p.amount = 5000;
    auto r = installed_cloud_rpc_calls().record_payment(accountant(), p);
    ASSERT_TRUE(r) << r.error().full_text();
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM public.payment_records WHERE ref_id = $1", json::array({so}))[0]["n"], 1);
    // The table of calls is global, and `TearDown` empties only the quotation steps, so this test
    // clears its own installation.
    set_cloud_rpc_calls({});
}

// ---------------------------------------------------------------------------
// The quotation status change

struct PushCall {
    // Holds what a push was asked to write. This has to be recorded at the time, because the
    // procedure that follows changes the status on the cloud and the row no longer shows it.
    std::string code;
    std::string status;
    bool inventory_deducted = false;
};

class QuoteStatusOnline : public RpcActionsOnline {
protected:
    void SetUp() override {
        RpcActionsOnline::SetUp();
        // A skip in the base `SetUp` returns only from that function. Without this check the rest
        // would run with no project behind it.
        if (IsSkipped()) return;
        database = test::open_test_database(dir, "online.db", StorageMode::Online);
        QuoteStatusCloudSteps steps;
        steps.push_quote_with_customer_to_cloud = [this](const db::SharedDatabase&, CloudSession& s, UserRole,
                                                         const QuoteBundle& b, const std::string& status,
                                                         bool inventory) -> Result<std::int64_t> {
            {
                // The status change may run on another thread, as in the sync test below, so the
                // list is guarded. The inner block gives the lock back before the SQL starts.
                std::lock_guard lock(mutex);
                pushes.push_back({b.quote.quote_code, status, inventory});
            }
            return push_to_double(b, s.user_id, status, inventory);
        };
        // Wraps the reply in an optional to fit the step's result type; a failed call is handed on
        // with its error unchanged.
        steps.call_submit_or_approve_quote_rpc = [](CloudSession& s, std::int64_t id, const std::string& action,
                                                    const std::string& reason) -> CloudRpcResult {
            auto reply = post_cloud_rpc(s, "submit_or_approve_quote",
                                        write_submit_or_approve_quote_rpc_payload(id, action, reason),
                                        kQuoteStatusFailure);
            if (!reply) return std::unexpected(reply.error());
            return std::optional<json>(std::move(*reply));
        };
        set_quote_status_cloud_steps(std::move(steps));
    }

    // The push as the synchronisation makes it: the header (owned by the
    // pushing user) and its lines, by code and version.
    Result<std::int64_t> push_to_double(const QuoteBundle& b, const std::string& owner, const std::string& status,
                                        bool inventory) const {
        // On a conflict only the status and the inventory flag are updated, so a quotation pushed
        // over keeps its first creator. RETURNING gives the id in both cases, inserted or updated.
        auto head = project.sql(
            "INSERT INTO public.quotes (quote_code, version, status, inventory_deducted, created_by, discount_type, "
            "discount_value) VALUES ($1, $2, $3, $4, $5::uuid, $6, $7) ON CONFLICT (quote_code, version) DO UPDATE "
            "SET status = excluded.status, inventory_deducted = excluded.inventory_deducted RETURNING id",
            json::array({b.quote.quote_code, b.quote.version, status, inventory, owner,
                 b.quote.discount_is_amount ? "amount" : "percent", b.quote.discount_value}));
        if (!head) return std::unexpected(head.error());
        const std::int64_t id = (*head)[0]["id"].get<std::int64_t>();
        // Lines are removed and written anew, so pushing the same quotation twice does not double
        // them.
        ZTRY(project.sql("DELETE FROM public.quote_items WHERE quote_id = $1", json::array({id})));
        for (const QuoteItem& l : b.items)
            ZTRY(project.sql("INSERT INTO public.quote_items (quote_id, item_name, quantity, unit_price, cost_price, "
                             "floor_price, sort_order) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                             json::array({id, l.item_name, l.quantity, l.unit_price, l.cost_price, l.floor_price,
                                  l.sort_order})));
        return id;
    }

    // A local quotation with one priced line.
    std::int64_t local_quote(const std::string& code, QuoteStatus status = QuoteStatus::Draft,
                             std::int64_t price = 1500, std::int64_t cost = 1000) {
        Quote q;
        q.quote_code = code;
        q.version = 1;
        q.status = status;
        q.issue_date = "2025-03-07";
        QuoteItem l;
        l.item_name = "Máy bơm";
        l.quantity = 1;
        l.unit_price = price;
        l.cost_price = cost;
        // Equal to the unit price because the quantity is 1; a different quantity would need this
        // total changed too.
        l.line_total = price;
        std::vector<QuoteItem> lines{l};
        // Saving fills in `q.id`, which is returned below, so the read of `q.id` must come after
        // this call.
        auto saved = db::save_quote(database, q, lines);
        EXPECT_TRUE(saved) << (saved ? "" : saved.error().full_text());
        return q.id;
    }
    // A quotation already on the cloud; `owner` empty: no creator. Made by
    // the local quotation `keyed_local` (its creation key, as its own push
    // would have sent it), or by none when 0.
    std::int64_t cloud_quote(const std::string& code, const std::string& status, const std::string& owner,
                             bool inventory = false, std::int64_t keyed_local = 0) const {
        // The key decides whether the status change takes the cloud row for this quotation's own.
        // It stays empty when `keyed_local` is 0, and the row then looks like one made elsewhere.
        std::string key;
        if (keyed_local) {
            auto given = db::ensure_creation_key(database, db::KeyedDocument::Quote, keyed_local);
            EXPECT_TRUE(given) << (given ? "" : given.error().full_text());
            if (given) key = *given;
        }
        // NULLIF turns an empty owner or key into NULL, since an empty text is not a valid uuid
        // and must not pass for a key. The version is fixed at 1 to match `local_quote`.
        return insert("INSERT INTO public.quotes (quote_code, version, status, inventory_deducted, created_by, "
                      "creation_key) VALUES ($1, 1, $2, $3, NULLIF($4, '')::uuid, NULLIF($5, ''))",
                      json::array({code, status, inventory, owner, key}));
    }
    // Returns a copy made under the lock, so callers can keep the list while further pushes are
    // added.
    std::vector<PushCall> pushed() {
        std::lock_guard lock(mutex);
        return pushes;
    }
    // Paths of the log after the first entry `from`.
    std::vector<std::string> paths(std::size_t from = 0) const {
        // `from` is the number of entries to pass over: with 5 entries already in the log,
        // `paths(5)` starts at the sixth. Passing an earlier `log().size()` therefore gives just
        // what was sent since.
        std::vector<std::string> out;
        const json entries = log();
        for (std::size_t i = from; i < entries.size(); ++i) {
            std::string p = entries[i]["path"].get<std::string>();
            // Drops the part in front of "/rest/v1/", which belongs to the project. Each logged
            // path must contain that text, otherwise `substr` throws.
            p = p.substr(p.find("/rest/v1/"));
            // The query is joined on again so that a lookup reads "/rest/v1/quotes?..." and can be
            // told from a procedure call.
            if (const auto& q = entries[i]["raw_query"]; q.is_string() && !q.get<std::string>().empty())
                p += "?" + q.get<std::string>();
            out.push_back(std::move(p));
        }
        return out;
    }
    std::string status_on_cloud(const std::string& code) const {
        const json r = rows("SELECT status FROM public.quotes WHERE quote_code = $1", json::array({code}));
        return r.empty() ? "<none>" : r[0]["status"].get<std::string>();
    }

    db::SharedDatabase database;
    std::mutex mutex;
    std::vector<PushCall> pushes;
};

// Each case fixes the action, the role and both statuses, then states whether a push is made
// first, with which status, and where the procedure leaves the cloud row.
TEST_F(QuoteStatusOnline, DecisionTable) {
    struct Case {
        const char* name;
        std::string action;
        UserRole role;
        std::optional<std::string> cloud_status;  // none: not on the cloud
        bool cloud_inventory;
        QuoteStatus local_status;
        std::optional<std::string> push_status;  // none: no push
        bool push_inventory;
        std::string after;  // the cloud's status afterwards
    };
    // A quotation not on the cloud is always pushed, as the procedure needs a row to act on. One
    // that is found is pushed again only for some submits: a rejected one goes straight to the
    // procedure for Sales but is first reset to "draft" for an Admin. A push keeps the cloud's
    // inventory flag. Actions are trimmed and matched without case, and an empty action counts as
    // a submit.
    const Case cases[] = {
        {"submit, none", "submit", UserRole::Sales, std::nullopt, false, QuoteStatus::Draft, "draft", false, "sent"},
        {"submit, draft", "submit", UserRole::Sales, "draft", true, QuoteStatus::Draft, "draft", true, "sent"},
        {"submit, negotiating", " Submit ", UserRole::Sales, "negotiating", false, QuoteStatus::Draft,
         "negotiating", false, "sent"},
        {"submit, pending approval (sales)", "submit", UserRole::Sales, "pending_approval", true,
         QuoteStatus::Draft, "draft", true, "sent"},
        {"submit, rejected (sales)", "submit", UserRole::Sales, "rejected", false, QuoteStatus::Draft, std::nullopt,
         false, "sent"},
        {"submit, rejected (admin)", "", UserRole::Admin, "rejected", true, QuoteStatus::Draft, "draft", true,
         "sent"},
        {"approve, none, sent here", " APPROVE ", UserRole::Manager, std::nullopt, false, QuoteStatus::Sent,
         "pending_approval", false, "sent"},
        {"approve, none, draft here", "approve", UserRole::Admin, std::nullopt, false, QuoteStatus::Draft, "draft",
         false, "sent"},
        {"approve, found", "approve", UserRole::Manager, "pending_approval", false, QuoteStatus::Draft, std::nullopt,
         false, "sent"},
        {"return to draft, none", "return_draft", UserRole::Sales, std::nullopt, false, QuoteStatus::Draft,
         "pending_approval", false, "draft"},
        {"reject, none", "reject", UserRole::Sales, std::nullopt, false, QuoteStatus::Draft, "draft", false,
         "rejected"},
        {"reject, found", "reject", UserRole::Admin, "negotiating", false, QuoteStatus::Draft, std::nullopt, false,
         "rejected"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // All cases share one project, so each takes its own code; otherwise a case would find the
        // row the last one left.
        const std::string code = "BG-DT-" + std::to_string(++n);
        // Pushes and log entries pile up across the cases, so each one measures from the counts
        // taken before it acts.
        const std::size_t pushes_before = pushed().size();
        const std::size_t log_before = log().size();
        const std::int64_t local = local_quote(code, c.local_status);
        CloudSession s = c.role == UserRole::Sales ? sales() : c.role == UserRole::Admin ? admin() : manager();
        std::int64_t cloud_id = 0;
        // The row carries the local quotation's creation key. Without it the status change would
        // treat the row as someone else's and refuse.
        if (c.cloud_status) cloud_id = cloud_quote(code, *c.cloud_status, s.user_id, c.cloud_inventory, local);

        auto r = change_quote_status_on_cloud(database, s, local, c.action, "Giá cao");
        ASSERT_TRUE(r) << c.name << ": " << r.error().full_text();
        ASSERT_TRUE(r->has_value()) << c.name;
        const auto calls = pushed();
        if (c.push_status) {
            ASSERT_EQ(calls.size(), pushes_before + 1) << c.name;
            EXPECT_EQ(calls.back().code, code) << c.name;
            EXPECT_EQ(calls.back().status, *c.push_status) << c.name;
            EXPECT_EQ(calls.back().inventory_deducted, c.push_inventory) << c.name;
        } else {
            // No push at all is expected here, which is a different outcome from a push that
            // leaves the status as it was.
            EXPECT_EQ(calls.size(), pushes_before) << c.name;
        }
        const std::vector<std::string> sent = paths(log_before);
        ASSERT_FALSE(sent.empty()) << c.name;
        EXPECT_EQ(sent.front().rfind("/rest/v1/quotes?", 0), 0u) << c.name;
        EXPECT_EQ(sent.back(), "/rest/v1/rpc/submit_or_approve_quote") << c.name;
        EXPECT_EQ(status_on_cloud(code), c.after) << c.name;
        // For a quotation found on the cloud, the local one must also be linked to it afterwards,
        // under the id the lookup returned.
        if (cloud_id) {
            auto stored = db::get_quote_cloud_id(database, local);
            ASSERT_TRUE(stored && *stored) << c.name;
            EXPECT_EQ(**stored, cloud_id) << c.name;
        }
    }
}

// The cloud status is trimmed and compared without case, so " SENT " counts as sent. The answer is
// then built locally in the shape of a procedure reply, with `idempotent` set, and neither a push
// nor a procedure call follows.
TEST_F(QuoteStatusOnline, AQuotationSentAlreadyIsAnsweredHere) {
    const std::int64_t local = local_quote("BG-DG-1");
    const std::int64_t cloud_id = cloud_quote("BG-DG-1", " SENT ", users[2].id, false, local);
    auto r = change_quote_status_on_cloud(database, sales(), local, "submit", "");
    ASSERT_TRUE(r) << r.error().full_text();
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ(**r, (json{{"quote_id", cloud_id}, {"status", "sent"}, {"needs_approval", false}, {"idempotent", true}}));
    EXPECT_TRUE(pushed().empty());
    EXPECT_EQ(paths().size(), 1u);  // the lookup only
}

TEST_F(QuoteStatusOnline, ASalesUserMaySubmitOnlyHisOwnCloudQuotation) {
    const std::int64_t local = local_quote("BG-CS-1");
    // A cloud that shows Sales every quotation answers the lookup with another user's.
    answer_next("/rest/v1/quotes", 200,
                json::array({{{"id", 77},
                              {"quote_code", "BG-CS-1"},
                              {"version", 1},
                              {"status", "draft"},
                              {"inventory_deducted", false},
                              {"created_by", users[3].id},
                              {"updated_at", "2025-03-07T00:00:00Z"}}})
                    .dump());
    // The owner in the staged row is the second Sales user, while the session belongs to the
    // first. The refusal must come from that comparison, made before anything is written.
    auto r = change_quote_status_on_cloud(database, sales(), local, "submit", "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kSalesSubmitOthersMessage);
    EXPECT_TRUE(pushed().empty());
    // Only the lookup went out; the refusal came before the procedure call.
    EXPECT_EQ(paths().size(), 1u);

    // No creator on the cloud: not refused on that ground; the creator is
    // compared without case.
    const std::int64_t no_owner_local = local_quote("BG-CS-2");
    // An empty owner is stored as NULL. The creation key still ties the row to the local
    // quotation, so the ownership rule is the only thing this case leaves open.
    cloud_quote("BG-CS-2", "draft", "", false, no_owner_local);
    auto no_owner = change_quote_status_on_cloud(database, sales(), no_owner_local, "submit", "");
    EXPECT_TRUE(no_owner) << no_owner.error().full_text();
    CloudSession upper = sales();
    // `toupper` needs a value in the range of unsigned char, hence the inner cast. Only the user
    // id changes; the token stays that of the same user.
    for (char& ch : upper.user_id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::int64_t own_local = local_quote("BG-CS-3");
    cloud_quote("BG-CS-3", "draft", users[2].id, false, own_local);
    auto own = change_quote_status_on_cloud(database, upper, own_local, "submit", "");
    EXPECT_TRUE(own) << own.error().full_text();
}

// A quotation made here and never linked, whose code another user's
// quotation holds on the cloud: the status change neither writes this one
// over it nor acts on it. The copy pulled from that row may.
TEST_F(QuoteStatusOnline, AnotherUsersQuotationUnderTheCodeIsNeitherWrittenNorActedOn) {
    // In the first three cases the expected status is the one the row started with, so any write
    // or procedure call would show. Only the linked copy in the fourth case moves, from
    // "pending_approval" to "sent".
    struct Case {
        const char* name;
        std::string action;
        bool manager_acts;  // else the Admin acts on the Manager's row
        bool linked_here;
        const char* after;  // the cloud row's status afterwards
    };
    const Case cases[] = {
        {"submit over the manager's draft", "submit", false, false, "draft"},
        {"approve the manager's pending quotation", "approve", false, false, "pending_approval"},
        {"reject the admin's quotation", "reject", true, false, "negotiating"},
        {"approve the copy pulled from the manager's row", "approve", false, true, "sent"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string code = "BG-KH-" + std::to_string(++n);
        // Picks a starting status on which the action would normally take effect, so that a row
        // left unchanged really means a refusal.
        const std::string status = c.action == "approve" ? "pending_approval" : c.action == "reject" ? "negotiating"
                                                                                                   : "draft";
        const std::int64_t local = local_quote(code);
        const CloudSession acting = c.manager_acts ? manager() : admin();
        const std::string owner = c.manager_acts ? users[0].id : users[1].id;
        // Made without a creation key, so the code is all that the row and the local quotation
        // have in common.
        const std::int64_t cloud_id = cloud_quote(code, status, owner);
        if (c.linked_here) {
            // The stored cloud id plays the part of the link a pulled copy has. It is enough for
            // the action to be allowed, with no matching key.
            ASSERT_TRUE(db::set_quote_cloud_id(database, local, cloud_id)) << c.name;
        }
        const std::size_t pushes_before = pushed().size();

        auto r = change_quote_status_on_cloud(database, acting, local, c.action, "Giá cao");
        EXPECT_EQ(status_on_cloud(code), c.after) << c.name;
        auto stored = db::get_quote_cloud_id(database, local);
        // Checks that the link could be read; whether one exists is the inner optional, tested
        // further down.
        ASSERT_TRUE(stored) << c.name;
        if (c.linked_here) {
            EXPECT_TRUE(r) << c.name << ": " << r.error().full_text();
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        // The constant is a format pattern, and the message names the code the two quotations
        // share.
        EXPECT_EQ(r.error().message, fmt::format(kQuoteCodeOfAnotherMessage, code)) << c.name;
        EXPECT_EQ(pushed().size(), pushes_before) << c.name;
        EXPECT_FALSE(*stored) << c.name << ": not linked to the other quotation";
    }
}

// The same Sales user made a quotation of the same code on another
// installation and sent it ("Lưu & Gửi khách"): sending this one neither
// links it to that row nor answers "sent" for it. Only a row carrying this
// quotation's own creation key (its earlier send, whose reply was lost) is
// taken as its own.
TEST_F(QuoteStatusOnline, AQuotationMadeApartBySameUserIsNeitherLinkedNorAnsweredSent) {
    // Code, version, owner and status are alike in all three cases. The creation key alone
    // separates an earlier send of this quotation from a different one.
    struct Case {
        const char* name;
        const char* row_key;  // "own", "other" or "" (a row made before keys)
        bool answered;        // the send is answered "sent" for the row
    };
    const Case cases[] = {
        {"the other installation's row, its own key", "other", false},
        {"a row made before keys", "", false},
        {"this quotation's own earlier send", "own", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string code = "BG-MA-" + std::to_string(++n);
        const std::int64_t local = local_quote(code);
        std::int64_t cloud_id = 0;
        if (std::string(c.row_key) == "own") {
            cloud_id = cloud_quote(code, "sent", users[2].id, false, local);
        } else {
            // Written out here because `cloud_quote` can give a row only the key of a local
            // quotation or none, and this one needs a foreign key value.
            cloud_id = insert("INSERT INTO public.quotes (quote_code, version, status, created_by, creation_key) "
                              "VALUES ($1, 1, 'sent', $2::uuid, NULLIF($3, ''))",
                              json::array({code, users[2].id, std::string(c.row_key) == "other" ? "0123456789abcdef" : ""}));
        }
        const std::size_t pushes_before = pushed().size();
        auto r = change_quote_status_on_cloud(database, sales(), local, "submit", "");
        auto stored = db::get_quote_cloud_id(database, local);
        ASSERT_TRUE(stored) << c.name;
        // Holds for all three cases: a refused send must not write over the row, and an answered
        // one has nothing left to write.
        EXPECT_EQ(pushed().size(), pushes_before) << c.name;
        if (c.answered) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().full_text();
            ASSERT_TRUE(r->has_value()) << c.name;
            EXPECT_EQ((**r)["quote_id"], cloud_id) << c.name;
            // The link lost with the earlier reply is restored: the local quotation now stores the
            // id of the row that bears its key.
            EXPECT_EQ(stored->value_or(0), cloud_id) << c.name;
            continue;
        }
        // If the call succeeds by mistake, the message prints the answer it gave, guarded against
        // an empty optional.
        ASSERT_FALSE(r) << c.name << ": answered " << (r && r->has_value() ? (*r)->dump() : "");
        EXPECT_EQ(r.error().message, fmt::format(kQuoteCodeOfAnotherMessage, code)) << c.name;
        EXPECT_FALSE(*stored) << c.name << ": not linked to the other quotation";
    }
}

// The two calls reach different missing steps. The first quotation is not on the cloud and needs
// the push; the second is found, and its approval needs no push, so it fails at the procedure
// step.
TEST_F(QuoteStatusOnline, AnEmptyStepFailsAndSendsNothingAfterTheLookup) {
    set_quote_status_cloud_steps({});
    const std::int64_t local = local_quote("BG-ES-1");
    auto missing_push = change_quote_status_on_cloud(database, admin(), local, "submit", "");
    ASSERT_FALSE(missing_push);
    EXPECT_EQ(missing_push.error().message, kQuoteStatusFailure);
    const std::int64_t approved_local = local_quote("BG-ES-2");
    cloud_quote("BG-ES-2", "pending_approval", "", false, approved_local);
    auto missing_rpc = change_quote_status_on_cloud(database, manager(), approved_local, "approve", "");
    ASSERT_FALSE(missing_rpc);
    EXPECT_EQ(missing_rpc.error().message, kQuoteStatusFailure);
    const auto sent = paths();
    // One lookup for each call and nothing more: a missing step must not leave the action half
    // done.
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& p : sent) EXPECT_EQ(p.rfind("/rest/v1/quotes?", 0), 0u) << p;
    EXPECT_EQ(status_on_cloud("BG-ES-1"), "<none>");
}

TEST_F(QuoteStatusOnline, AStatusChangeWaitsForARunningSync) {
    const std::int64_t local = local_quote("BG-SY-1");
    std::atomic<bool> done{false};
    // Taken before the thread starts, so the status change cannot get in first.
    std::unique_lock held(cloud_sync_lock());
    std::thread change([&] {
        auto r = change_quote_status_on_cloud(database, sales(), local, "submit", "");
        EXPECT_TRUE(r) << r.error().full_text();
        done = true;
    });
    // A change that did not wait would very likely have sent its lookup within this time. The
    // empty log then shows that the lock is taken before the first request, not only before the
    // push.
    std::this_thread::sleep_for(300ms);
    // Non-fatal on purpose: a fatal assertion would return while the thread is still joinable, and
    // its destructor would end the program.
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(log().empty());
    // Must come before the join, as the thread can only finish once the lock is free.
    held.unlock();
    change.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(status_on_cloud("BG-SY-1"), "sent");
}

}  // namespace
}  // namespace zarem::cloud
