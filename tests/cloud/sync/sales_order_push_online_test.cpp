// The sales-order push against the loopback double: one project per case, a
// real database file in a temp folder, the server's own rules deciding what
// each role may write.
#include "cloud/sync/sales_order_push.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/actor_identity.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/sync_local/renumber.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// The cloud row of an existing order is older than every local edit here.
constexpr const char* kLocalNewer = "2099-01-01T00:00:00Z";

// Gives a test its own cloud project, temp folder and database file. Tests that loop over roles or
// cases call SetUp again at the top of the loop, so everything made before that call, the
// signed-in user included, belongs to the previous project.
class SalesOrderPushOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // The project must keep its request log, since bodies_of reads what was sent from there.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // The database handle is let go before the folder is deleted, so on a repeated SetUp the
        // old file is not removed while this fixture still holds it open.
        database = {};
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
    }

    // Seeds one user with the role and signs in as that user. The result stays in me, whose id the
    // tests use as creator of cloud and local rows, which is how an order is made to count as the
    // user's own.
    test::SeededUser sign_in_as(UserRole role) {
        test::SeedUser u;
        u.email = "nv@zarem.test";
        u.role = role;
        u.full_name = "Người dùng";
        auto seeded = project.seed({u});
        EXPECT_TRUE(seeded) << seeded.error().full_text();
        EXPECT_TRUE(project.sign_in(seeded->users[0], role));
        me = seeded->users[0];
        return me;
    }

    // Runs a statement directly on the project's database, with $1, $2 and so on taken from
    // params. A failing statement is reported with its text and yields an empty array.
    json sql(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << rows.error().full_text() << "\n" << statement;
        return rows ? *rows : json::array();
    }

    // Puts an order on the cloud without going through the push and returns its id. The extra
    // columns and values are pasted into the statement, so both texts must begin with a comma and
    // list the same number of entries, as in ", deposit_status" with ", 'unpaid'".
    std::int64_t cloud_order(const std::string& code, const std::string& creator, const std::string& extra_cols = "",
                             const std::string& extra_vals = "") {
        return sql("INSERT INTO public.sales_orders (so_code, created_by, customer_name" + extra_cols +
                       ") VALUES ($1, $2::uuid, 'Công ty Hòa Bình'" + extra_vals + ") RETURNING id",
                   json::array({code, creator}))[0]["id"];
    }

    // Loads the session anew for each push, so it follows the latest sign_in_as. Neither a
    // renumbering hook nor a quotation map is set; tests that need one build their own input.
    Result<SalesOrderPushResult> push(UserRole role) {
        CloudSession session = load_cloud_session();
        SalesOrderPushInput in;
        in.role = role;
        return push_sales_orders_to_cloud(session, database, in);
    }

    // "METHOD path?query" of each request since the log was cleared.
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        for (const auto& e : *log) {
            std::string path = e["path"];
            out.push_back(std::string(e["method"]) + " " + path.substr(path.find("/rest/")));
        }
        return out;
    }
    // Collects request bodies in log order. The prefix may stand anywhere in the path, so a full
    // address or a query does not matter, and "/rest/v1/sales_orders" does not catch
    // "/rest/v1/sales_order_items" because the two differ after "order". Bodies come back as JSON
    // strings, which is why callers parse them once more.
    json bodies_of(const std::string& method, const std::string& prefix) {
        json out = json::array();
        auto log = project.requests();
        EXPECT_TRUE(log);
        for (const auto& e : *log) {
            const std::string path = e["path"];
            if (e["method"] == method && path.find(prefix) != std::string::npos) out.push_back(e["body"]);
        }
        return out;
    }

    test::CloudDouble cloud;
    test::CloudProject project;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
    test::SeededUser me;
};

// One new local order and one linked order edited here, per role: who
// creates, what each patch carries, and which line quantities follow.
TEST_F(SalesOrderPushOnline, CreateAndUpdateByRole) {
    // What one role is expected to achieve in a single push that holds both a new order and an
    // edited, linked one.
    struct Case {
        UserRole role;
        bool creates;
        std::vector<std::string> patch_keys;  // empty: no header patch
        bool patches_lines;
    };
    // The full header patch, sent by the two roles that may write the whole row. The narrower
    // lists of Purchasing and Accountant are subsets of it.
    const std::vector<std::string> whole = {
        "so_code",  "quote_id",      "quote_code", "customer_id",           "customer_name",          "customer_po_no",
        "status",   "deposit_required", "deposit_paid", "deposit_status",    "paid_amount",            "credit_override_by",
        "credit_override_reason", "reservation_expires_at", "subtotal", "discount_amount", "vat_amount", "total_amount",
        "note",     "created_by_name", "updated_at"};
    // Creating and patching are separate rights: an Accountant patches the header but creates
    // nothing, while Sales creates an order yet sends no patch for a linked one. Line quantities
    // follow for Admin, Manager and Purchasing.
    const Case cases[] = {
        {UserRole::Admin, true, whole, true},
        {UserRole::Manager, true, whole, true},
        {UserRole::Purchasing, true, {"status", "reservation_expires_at", "note", "updated_at"}, true},
        {UserRole::Accountant, false, {"deposit_paid", "deposit_status", "paid_amount", "note", "updated_at"}, false},
        {UserRole::Sales, true, {}, false},
    };
    for (const Case& c : cases) {
        // Each role needs an empty project and database, because the codes SO-1 and SO-2 and the
        // local ids 1 and 2 are used again.
        SetUp();
        const std::string name(user_role_code(c.role));
        sign_in_as(c.role);
        // The signed-in user is the creator, so the row counts as this installation's order and
        // not as a stranger's that happens to hold the code.
        const std::int64_t linked = cloud_order("SO-2", me.id);
        const std::int64_t cloud_line =
            sql("INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name, ordered_qty) "
                "VALUES ($1, 1, 'MAY-01', 'Máy nén khí', 3) RETURNING id",
                json::array({linked}))[0]["id"];
        // Order 1 has no cloud id and must be created; its code and note carry blanks that have to
        // be gone on the cloud. Order 2 is linked already and carries a changed note, so it must
        // be patched instead.
        exec(database,
             "INSERT INTO sales_orders (id, so_code, customer_name, deposit_required, deposit_paid, paid_amount, "
             "credit_override_by, note, updated_at, cloud_id) VALUES "
             "(1, ' SO-1 ', 'Công ty Hòa Bình', 500000, 400000, 400000, 'Minh', ' Giao gấp ', '', NULL), "
             "(2, 'SO-2', 'Công ty Hòa Bình', 0, 0, 0, '', 'Đã sửa', '" + std::string(kLocalNewer) + "', " +
                 std::to_string(linked) + ")");
        // The later stamp stands for an edit made here.
        db::test_sync::mark_edited_here(database, "sales_orders", "updated_at = '" + std::string(kLocalNewer) + "'");
        // The second line collects the awkward values: no SKU, no name, a unit with blanks and a
        // quantity of -1. It is expected on the cloud as "—", "Bộ" and 0, while the empty unit of
        // the first line becomes "Cái".
        exec(database,
             "INSERT INTO sales_order_items (so_id, sku, item_name, unit, ordered_qty, estimated_cost_price) VALUES "
             "(1, 'MAY-01', 'Máy nén khí', '', 2, 700000), (1, '', '', ' Bộ ', -1, 0)");
        // " may-01 " has to find the cloud's MAY-01 line although case and blanks differ. KHAC has
        // no line there, so its delivered quantity must produce neither a patch nor a new line.
        exec(database,
             "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, reserved_qty, delivered_qty) VALUES "
             "(2, ' may-01 ', 'Máy nén', 3, 1, 2), (2, 'KHAC', 'Không có trên Cloud', 1, 0, 1)");

        auto pushed = push(c.role);
        ASSERT_TRUE(pushed) << name << ": " << pushed.error().full_text();
        // so_ids maps local ids to cloud ids. An order that was linked before the run has to be in
        // it too, for Sales as well, where no header patch is sent.
        EXPECT_EQ(pushed->so_ids.at(2), linked) << name;
        EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM sales_orders WHERE id = 2"), std::to_string(linked)) << name;

        // Creation: the header, its lines, then the link.
        const json created = sql("SELECT id, deposit_paid, paid_amount, deposit_status, credit_override_by, note "
                                 "FROM public.sales_orders WHERE so_code = 'SO-1'");
        // For an Accountant the local order stays behind without failing the push: no row appears
        // on the cloud and the local link stays empty.
        ASSERT_EQ(created.size(), c.creates ? 1u : 0u) << name;
        if (c.creates) {
            const std::int64_t id = created[0]["id"];
            EXPECT_EQ(pushed->so_ids.at(1), id) << name;
            EXPECT_TRUE(pushed->live_ids.contains(id)) << name;
            EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM sales_orders WHERE id = 1"), std::to_string(id)) << name;
            EXPECT_EQ(created[0]["note"], "Giao gấp") << name;
            // No receipt on the cloud: whatever was sent, nothing is paid.
            EXPECT_EQ(created[0]["paid_amount"], 0) << name;
            // Admin and Manager send the whole header; Purchasing and Sales create the order with
            // the payment and override fields left at their defaults.
            const bool whole_row = c.role == UserRole::Admin || c.role == UserRole::Manager;
            // The server's status: a Manager's override stands where nothing was received.
            EXPECT_EQ(created[0]["deposit_status"], whole_row ? "overridden" : "unpaid") << name;
            EXPECT_EQ(created[0]["credit_override_by"], whole_row ? "Minh" : "") << name;
            const json sent = bodies_of("POST", "/rest/v1/sales_orders");
            ASSERT_EQ(sent.size(), 1u) << name;
            // The sent amount is checked apart from the stored one. Admin and Manager send 400000,
            // yet the row reads 0 because the server works it out from receipts; the other
            // creators send 0 to begin with.
            EXPECT_EQ(json::parse(std::string(sent[0]))["paid_amount"], whole_row ? 400000 : 0) << name;
            const json lines = sql("SELECT sort_order, sku, item_name, unit, ordered_qty, estimated_cost_price "
                                   "FROM public.sales_order_items WHERE so_id = $1 ORDER BY sort_order",
                                   json::array({id}));
            ASSERT_EQ(lines.size(), 2u) << name;
            // The cost of 700000 reaches the cloud for the other creating roles, but a Sales
            // user's line carries 0.
            EXPECT_EQ(lines[0]["estimated_cost_price"], c.role == UserRole::Sales ? 0 : 700000) << name;
            EXPECT_EQ(lines[0]["unit"], "Cái") << name;
            EXPECT_EQ(lines[1]["item_name"], "—") << name;
            EXPECT_EQ(lines[1]["unit"], "Bộ") << name;
            EXPECT_EQ(lines[1]["ordered_qty"], 0) << name;
            // The local rows were inserted without a sort order, and the lines still arrive
            // numbered 1 and 2.
            EXPECT_EQ(lines[1]["sort_order"], 2) << name;
        } else {
            EXPECT_EQ(text_of(database, "SELECT COALESCE(CAST(cloud_id AS TEXT), 'none') FROM sales_orders WHERE id = 1"), "none");
        }

        // The linked order: the role's patch, then the quantities of the
        // lines the cloud holds (matched by SKU in key form).
        const json patches = bodies_of("PATCH", "/rest/v1/sales_orders");
        if (c.patch_keys.empty()) {
            EXPECT_TRUE(patches.empty()) << name;
        } else {
            ASSERT_EQ(patches.size(), 1u) << name;
            std::vector<std::string> keys;
            const json sent = json::parse(std::string(patches[0]));
            for (const auto& [k, v] : sent.items()) keys.push_back(k);
            std::vector<std::string> expected = c.patch_keys;
            // Both lists are sorted because the set of keys is the rule here, not their order. A
            // missing key and an extra one both fail, so a role that starts sending another column
            // is noticed.
            std::sort(keys.begin(), keys.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(keys, expected) << name;
            EXPECT_EQ(sql("SELECT note FROM public.sales_orders WHERE id = $1", json::array({linked}))[0]["note"],
                      "Đã sửa")
                << name;
        }
        // The cloud line started without a delivered quantity, so 2 shows that the local value
        // arrived and 0 that the role left it alone.
        const json line = sql("SELECT reserved_qty, delivered_qty FROM public.sales_order_items WHERE id = $1",
                              json::array({cloud_line}))[0];
        EXPECT_EQ(line["delivered_qty"], c.patches_lines ? 2 : 0) << name;
        // The lines go up in one call onto the order's version, never row by
        // row.
        EXPECT_TRUE(bodies_of("PATCH", "/rest/v1/sales_order_items").empty()) << name;
        // Counts patches inside the calls, not the calls themselves. Order 2 has two local lines
        // but one match on the cloud, so the sum is 1, or 0 for the roles that send no quantities.
        std::size_t line_patches = 0;
        for (const auto& body : bodies_of("POST", "/rest/v1/rpc/write_order_lines"))
            line_patches += json::parse(std::string(body))["p_patches"].size();
        EXPECT_EQ(line_patches, c.patches_lines ? 1u : 0u) << name;
        // Headers created and headers patched both count, lines do not: 1 + 1 = 2 for an Admin, 0
        // + 1 = 1 for an Accountant and 1 + 0 = 1 for Sales.
        EXPECT_EQ(pushed->pushed, (c.creates ? 1u : 0u) + (c.patch_keys.empty() ? 0u : 1u)) << name;
    }
}

TEST_F(SalesOrderPushOnline, AnAccountantsOverrideSendsTheCloudStatusBack) {
    sign_in_as(UserRole::Accountant);
    // The cloud holds the deposit as unpaid while the local copy below says overridden, so the
    // value in the patch tells which side it was taken from.
    const std::int64_t linked = cloud_order("SO-7", me.id, ", deposit_required, deposit_status", ", 900000, 'unpaid'");
    exec(database, "INSERT INTO sales_orders (so_code, customer_name, deposit_required, deposit_status, note, "
                   "updated_at, cloud_id) VALUES ('SO-7', 'Công ty Hòa Bình', 900000, 'overridden', 'Kế toán', '" +
                       std::string(kLocalNewer) + "', " + std::to_string(linked) + ")");
    db::test_sync::mark_edited_here(database, "sales_orders", "updated_at = '" + std::string(kLocalNewer) + "'");
    auto pushed = push(UserRole::Accountant);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    const json patches = bodies_of("PATCH", "/rest/v1/sales_orders");
    ASSERT_EQ(patches.size(), 1u);
    // The patch has to name the cloud's own status, not the local override. The note in the same
    // patch still goes through, so the override costs the Accountant none of the other edits.
    EXPECT_EQ(json::parse(std::string(patches[0]))["deposit_status"], "unpaid");
    EXPECT_EQ(sql("SELECT note FROM public.sales_orders WHERE id = $1", json::array({linked}))[0]["note"], "Kế toán");
}

TEST_F(SalesOrderPushOnline, TheHigherIdOfTwoCloudRowsWithTheCodeIsTheMatch) {
    sign_in_as(UserRole::Admin);
    // Codes are unique on the cloud; two rows differ only by blanks around it,
    // as a project holds them from before the server trimmed codes.
    sql("ALTER TABLE public.sales_orders DISABLE TRIGGER zarem_00_trim_code");
    cloud_order("SO-8 ", me.id);
    const std::int64_t later = cloud_order(" SO-8", me.id);
    sql("ALTER TABLE public.sales_orders ENABLE TRIGGER zarem_00_trim_code");
    // The local order comes with a link of 1. The push has to look the code up in trimmed form,
    // find two candidates and replace that link with the higher id.
    exec(database, "INSERT INTO sales_orders (so_code, cloud_id, updated_at) VALUES ('SO-8', 1, '')");
    auto pushed = push(UserRole::Admin);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM sales_orders"), std::to_string(later));
}

// The first line upload fails: the header is on the cloud, the order stays
// unlinked here, and the next run finds it by its code and posts its lines.
TEST_F(SalesOrderPushOnline, LinesThatFailedToGoUpFollowOnTheNextRun) {
    // Admin and Sales send different headers and lines, so recovery after a half-finished upload
    // is checked for both.
    for (const UserRole role : {UserRole::Admin, UserRole::Sales}) {
        SetUp();
        const std::string name(user_role_code(role));
        sign_in_as(role);
        exec(database, "INSERT INTO sales_orders (id, so_code, customer_name, updated_at) "
                       "VALUES (1, 'SO-9', 'Công ty Hòa Bình', '')");
        exec(database, "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES "
                       "(1, 'MAY-01', 'Máy nén khí', 2), (1, 'VAN-02', 'Van', 1)");
        // The hook answers the upload of the lines with 503 and leaves the header's own POST
        // alone, which gives exactly the half-finished state. It is not removed afterwards; the
        // second push gets through because it strikes once.
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/sales_order_items"}}},
                                      {"status", 503},
                                      {"body", {{"message", "bận"}}}}));
        auto first = push(role);
        ASSERT_FALSE(first) << name;
        EXPECT_TRUE(first.error().message.starts_with("Không thể đẩy chi tiết đơn hàng SO-9 lên Cloud (HTTP 503)"))
            << name << ": " << first.error().message;
        // The link may be written only after the lines are up. Written earlier, it would make the
        // order look finished and the next run would have no sign that its lines are missing.
        EXPECT_EQ(text_of(database, "SELECT COALESCE(CAST(cloud_id AS TEXT), 'none') FROM sales_orders"), "none") << name;
        // One row proves that the header did go up before the failure, so the second run has to
        // find it by code and not create it again.
        ASSERT_EQ(sql("SELECT count(*)::int AS n FROM public.sales_orders")[0]["n"], 1) << name;

        auto second = push(role);
        ASSERT_TRUE(second) << name << ": " << second.error().full_text();
        const std::int64_t id = sql("SELECT id FROM public.sales_orders WHERE so_code = 'SO-9'")[0]["id"];
        EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM sales_orders"), std::to_string(id)) << name;
        // Both SKUs in their local order, each once: the retry neither lost nor doubled a line.
        EXPECT_EQ(sql("SELECT string_agg(sku, ',' ORDER BY sort_order) AS s FROM public.sales_order_items "
                      "WHERE so_id = $1",
                      json::array({id}))[0]["s"],
                  "MAY-01,VAN-02")
            << name;

        // A third run finds the lines there and posts none again.
        ASSERT_TRUE(project.hook("DELETE", "requests"));
        auto third = push(role);
        ASSERT_TRUE(third) << name << ": " << third.error().full_text();
        EXPECT_TRUE(bodies_of("POST", "/rest/v1/sales_order_items").empty()) << name;
    }
}

// Another installation's order holds the code: this order is neither linked
// to it nor sent over it, and the renumbering hook decides what follows.
TEST_F(SalesOrderPushOnline, AnotherInstallationsOrderOfTheSameCodeIsLeftAlone) {
    sign_in_as(UserRole::Admin);
    test::SeedUser other;
    other.email = "khac@zarem.test";
    other.role = UserRole::Sales;
    auto seeded = project.seed({other});
    ASSERT_TRUE(seeded);
    // The creator is another user, and that alone sets this row apart: the code is the same as the
    // local order's.
    const std::int64_t theirs = cloud_order("SO-5", seeded->users[0].id);
    exec(database, "INSERT INTO sales_orders (id, so_code, customer_name, note, updated_at) "
                   "VALUES (1, 'SO-5', 'Khách khác', 'của tôi', '" + std::string(kLocalNewer) + "')");
    exec(database, "INSERT INTO sales_order_items (so_id, item_name) VALUES (1, 'Dòng')");

    // Without a hook the clash is no error. The push succeeds, the order stays unlinked and
    // missing from so_ids, and the other user's note keeps its empty value, so nothing was written
    // over it.
    auto waited = push(UserRole::Admin);
    ASSERT_TRUE(waited) << waited.error().full_text();
    EXPECT_EQ(text_of(database, "SELECT COALESCE(CAST(cloud_id AS TEXT), 'none') FROM sales_orders"), "none");
    EXPECT_FALSE(waited->so_ids.contains(1));
    EXPECT_EQ(sql("SELECT note FROM public.sales_orders WHERE id = $1", json::array({theirs}))[0]["note"], "");

    CloudSession session = load_cloud_session();
    SalesOrderPushInput in;
    in.role = UserRole::Admin;
    // The hook is handed the codes in use on the cloud and returns the old code with the new one.
    // This one changes nothing in the database itself; the push has to send the order under the
    // code it gets back.
    in.renumber = [](const b2b::SalesOrderBundle&,
                     const std::unordered_set<std::string>& cloud_codes) -> Result<std::optional<db::DocumentRenumbering>> {
        EXPECT_TRUE(cloud_codes.contains("SO-5"));
        return db::DocumentRenumbering{"SO-5", "SO-5-B", ""};
    };
    auto renamed = push_sales_orders_to_cloud(session, database, in);
    ASSERT_TRUE(renamed) << renamed.error().full_text();
    const json mine = sql("SELECT id, note FROM public.sales_orders WHERE so_code = 'SO-5-B'");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(renamed->so_ids.at(1), mine[0]["id"]);
    EXPECT_EQ(sql("SELECT note FROM public.sales_orders WHERE id = $1", json::array({theirs}))[0]["note"], "");
}

// A Sales user sees only the orders it may, so another Sales user's order of
// the same code is not in the list the push reads: the cloud refuses the
// upsert onto it, and the order is renumbered once, with its delivery note,
// and sent under the new code. Without a renumbering hook the refusal ends
// the step with the order's code named.
TEST_F(SalesOrderPushOnline, ASalesUsersCodeHeldByAnOrderItCannotSeeIsRenumberedOnce) {
    struct Case {
        const char* name;
        bool hook;
    };
    // The same clash is run with and without a hook, since here the cloud's refusal, not the list
    // of visible orders, is what reveals it.
    const Case cases[] = {{"renumbered and sent", true}, {"no hook: the refusal is the step's error", false}};
    for (const Case& c : cases) {
        SetUp();
        test::SeedUser other;
        other.email = "khac@zarem.test";
        other.role = UserRole::Sales;
        auto seeded = project.seed({other});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        sign_in_as(UserRole::Sales);
        const std::int64_t theirs = cloud_order("SO-20260301-001", seeded->users[0].id);
        // The local order names the signed-in user as its creator, and its note differs from the
        // cloud row's, so an overwrite of the other user's order would show.
        exec(database, "INSERT INTO sales_orders (id, so_code, customer_name, note, created_by_id, updated_at) "
                       "VALUES (1, 'SO-20260301-001', 'Công ty Hòa Bình', 'của tôi', '" + me.id + "', '')");
        // The delivery note repeats the order's code as text, so a renumbering that changed the
        // order alone would leave the note naming a code that belongs to someone else.
        exec(database, "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES (1, 'MAY', 'Máy', 1);"
                       "INSERT INTO delivery_notes (dn_code, so_id, so_code) VALUES ('DN-1', 1, 'SO-20260301-001')");

        CloudSession session = load_cloud_session();
        SalesOrderPushInput in;
        in.role = UserRole::Sales;
        int calls = 0;
        // This hook does the real renumbering in the local database and counts its calls, so that
        // a push asking again after the new code is accepted would be caught.
        if (c.hook)
            in.renumber = [&](const b2b::SalesOrderBundle& o, const std::unordered_set<std::string>& codes)
                -> Result<std::optional<db::DocumentRenumbering>> {
                ++calls;
                return db::renumber_local_document(database, db::CodedDocumentKind::SalesOrder, o.order.id, codes);
            };
        auto pushed = push_sales_orders_to_cloud(session, database, in);
        // The refusal ends the push with the code in the error text, and the local order keeps its
        // code: without a hook nothing may be renamed.
        if (!c.hook) {
            ASSERT_FALSE(pushed) << c.name;
            EXPECT_NE(pushed.error().full_text().find("SO-20260301-001"), std::string::npos)
                << pushed.error().full_text();
            EXPECT_EQ(text_of(database, "SELECT so_code FROM sales_orders"), "SO-20260301-001") << c.name;
            continue;
        }
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(calls, 1) << c.name;
        // The caller learns the old and the new code; the number moves on by one, from 001 to 002.
        EXPECT_EQ(pushed->renumbered,
                  (std::vector<RenumberedDocumentCode>{{"SO-20260301-001", "SO-20260301-002"}}));
        // The left join keeps an order without lines in the result with a count of 0, so missing
        // lines would show as a wrong number and not as a missing order.
        const json mine = sql("SELECT o.id, o.note, count(i.id)::int AS lines FROM public.sales_orders o "
                              "LEFT JOIN public.sales_order_items i ON i.so_id = o.id "
                              "WHERE o.so_code = 'SO-20260301-002' GROUP BY o.id");
        ASSERT_EQ(mine.size(), 1u) << c.name;
        EXPECT_EQ(mine[0]["note"], "của tôi");
        EXPECT_EQ(mine[0]["lines"], 1);
        EXPECT_EQ(pushed->so_ids.at(1), mine[0]["id"]);
        // Code and cloud id are read as one text, which proves that the renumbered row is also the
        // one that got the link.
        EXPECT_EQ(text_of(database, "SELECT so_code || '|' || cloud_id FROM sales_orders"),
                  "SO-20260301-002|" + std::to_string(mine[0]["id"].get<std::int64_t>()));
        EXPECT_EQ(text_of(database, "SELECT so_code FROM delivery_notes"), "SO-20260301-002");
        EXPECT_EQ(sql("SELECT note FROM public.sales_orders WHERE id = $1", json::array({theirs}))[0]["note"], "")
            << "the other user's order is untouched";
    }
}


// The Admin converts a quotation the cloud has never held while a run is
// past its quotation step, and a Sales user's draft holds the quotation's
// code there. The run's order step must not send the order naming a
// quotation the cloud does not know under this installation's id: the
// order waits, and the next run sends the quotation first (renumbered past
// the Sales draft) and then the order linked to it by its cloud id and
// naming its new code.
TEST_F(SalesOrderPushOnline, AnOrderOfAQuotationNotYetOnTheCloudWaitsForIt) {
    test::SeedUser sales;
    sales.email = "kd@zarem.test";
    sales.role = UserRole::Sales;
    auto seeded = project.seed({sales});
    ASSERT_TRUE(seeded) << seeded.error().full_text();
    sign_in_as(UserRole::Admin);
    // The draft holds the code under the Sales user's id. It is the wrong partner for the order:
    // linking by code alone would attach the Admin's order to this quotation.
    const std::int64_t draft =
        sql("INSERT INTO public.quotes (quote_code, version, status, notes, created_by) "
            "VALUES ('BG-20260301-003', 1, 'draft', 'của Sơn', $1::uuid) RETURNING id",
            json::array({seeded->users[0].id}))[0]["id"];

    // The local quotation has the same code but the Admin as creator and no cloud id. Its note
    // differs from the draft's, which later tells the two apart on the cloud.
    exec(database, "INSERT INTO quotes (id, quote_code, version, status, issue_date, notes, created_by_id, updated_at) "
                   "VALUES (1, 'BG-20260301-003', 1, 'draft', '2026-03-01', 'của An', '" + me.id +
                       "', '2026-03-01T08:00:00Z');"
                   "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price, line_total) "
                   "VALUES (1, 1, 'MAY-01', 'Máy', 1, 1000, 1000)");
    CloudSession session = load_cloud_session();
    b2b::QuoteConversionRequest request;
    request.quote_id = 1;
    // Converting creates the local order that names the quotation, so the order exists while the
    // quotation is still unknown to the cloud.
    auto converted = b2b::convert_quote_to_sales_order(database, session_actor_identity(session, UserRole::Admin),
                                                       request);
    ASSERT_TRUE(converted) << converted.error().full_text();

    // An empty map is not the same as no map: it says that the quotation step ran and has no cloud
    // id for local quotation 1. The order step has to hold the order back on that ground.
    const db::IdMap quote_ids;  // the run's quotation step saw none of this
    SalesOrderPushInput in;
    in.role = UserRole::Admin;
    in.quote_ids = &quote_ids;
    auto pushed = push_sales_orders_to_cloud(session, database, in);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(sql("SELECT count(*)::int AS n FROM public.sales_orders"), json::parse(R"([{"n": 0}])"))
        << "the order waits for its quotation";
    // The order is still here and unlinked, so waiting neither dropped it nor marked it as sent,
    // and the next run can pick it up.
    EXPECT_EQ(text_of(database, "SELECT CAST(count(*) AS TEXT) FROM sales_orders WHERE cloud_id IS NULL"), "1");

    // The full run does the quotation step before the order step. In the other order the sales
    // order would find no cloud id for its quotation and wait once more.
    auto run = run_cloud_sync_steps(database, load_cloud_session(), false);
    ASSERT_TRUE(run) << run.error().full_text();
    // The inner join drops an order whose quote_id is null or points nowhere, so a single row
    // already proves that the link exists. The message lists the orders as they are, for the case
    // where the join comes back empty.
    const json linked = sql("SELECT o.quote_code, q.id AS quote_id, q.quote_code AS linked_code, q.notes "
                            "FROM public.sales_orders o JOIN public.quotes q ON q.id = o.quote_id");
    ASSERT_EQ(linked.size(), 1u) << sql("SELECT so_code, quote_id, quote_code FROM public.sales_orders").dump();
    // Neither id nor note may be the draft's: the order must hang on the Admin's own quotation,
    // which went up as a separate row.
    EXPECT_NE(linked[0]["quote_id"], draft) << linked.dump();
    EXPECT_EQ(linked[0]["notes"], "của An") << linked.dump();
    // The order stores the quotation's code with ".1" behind it, the quotation being at version 1.
    // Comparing it with the code on the linked row, not with a fixed text, shows that the order
    // followed the renumbering.
    EXPECT_EQ(linked[0]["quote_code"], linked[0]["linked_code"].get<std::string>() + ".1") << linked.dump();
}

}  // namespace
}  // namespace zarem::cloud
