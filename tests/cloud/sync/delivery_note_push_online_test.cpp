// The delivery-note push against the loopback double: one project per case,
// a real database file in a temp folder, the server's own rules deciding
// what each role may write.
#include "cloud/sync/delivery_note_push.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/rest_transport.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Newer than every cloud row the double stamps.
constexpr const char* kLocalNewer = "2099-01-01T00:00:00Z";

// Holds one cloud project, one signed-in user and one local database, and the helpers that fill
// both sides. The order of calls matters: sign_in_as sets me, seed_order writes me as the order's
// creator and fills so_ids, cloud_note needs the order's cloud id, and push needs so_ids. Tests
// that loop over cases call SetUp again at the top of each round to start from nothing.
class DeliveryNotePushOnline : public ::testing::Test {
protected:
    // Must be able to run many times on one object, since the table tests call it for each case
    // after the framework has already called it once.
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // The project is asked to keep its request log, because bodies_of reads from it what the
        // push really sent.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // The database is let go before the folder its file lies in, and the old folder goes
        // before the new one is made; assigning the new pointer alone would build the second
        // folder while the first still stood.
        database = {};
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
        // Ids of the previous project's order mean nothing in the new one; a left-over entry would
        // send notes to a wrong order.
        so_ids.clear();
    }

    // Creates the account in the current project and signs in with it. The role given here is the
    // one the server judges by, so a test passes the same role to push.
    void sign_in_as(UserRole role) {
        test::SeedUser u;
        u.email = "nv@zarem.test";
        u.role = role;
        u.full_name = "Người dùng";
        auto seeded = project.seed({u});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        ASSERT_TRUE(project.sign_in(seeded->users[0], role));
        me = seeded->users[0];
    }

    // Seeds a second account without signing in as it, so that a cloud note can belong to somebody
    // other than me. It checks with EXPECT because the ASSERT macros cannot be used in a function
    // that returns a value.
    std::string other_user() {
        test::SeedUser other;
        other.email = "khac@zarem.test";
        other.role = UserRole::Sales;
        auto seeded = project.seed({other});
        EXPECT_TRUE(seeded);
        return seeded ? seeded->users[0].id : "";
    }

    // Works on the cloud side; exec and text_of work on the local file. A failed statement is
    // recorded with its text and gives an empty array, so the caller still gets a value.
    json sql(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << rows.error().full_text() << "\n" << statement;
        return rows ? *rows : json::array();
    }
    // The statement must return a column named id. No row gives 0, which callers can test for as
    // "not there".
    std::int64_t id_of(const std::string& statement, const json& params = json::array()) {
        const json rows = sql(statement, params);
        return rows.empty() ? 0 : rows[0]["id"].get<std::int64_t>();
    }

    // The order SO-1 on both sides, two lines each, mapped as the run maps it;
    // local lines 11 and 12.
    void seed_order() {
        // The creator is the signed-in user, so sign_in_as has to come first. The ids the cloud
        // hands out are kept to compare with what the pushed lines point to.
        cloud_so = id_of("INSERT INTO public.sales_orders (so_code, created_by, customer_name) "
                         "VALUES ('SO-1', $1::uuid, 'Công ty Hòa Bình') RETURNING id",
                         json::array({me.id}));
        cloud_line_1 = id_of("INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name, ordered_qty) "
                             "VALUES ($1, 1, 'MAY-01', 'Máy nén khí', 3) RETURNING id",
                             json::array({cloud_so}));
        cloud_line_2 = id_of("INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name, ordered_qty) "
                             "VALUES ($1, 2, 'VAN-02', 'Van an toàn', 2) RETURNING id",
                             json::array({cloud_so}));
        exec(database, "INSERT INTO sales_orders (id, so_code, customer_name, updated_at) "
                       "VALUES (1, 'SO-1', 'Công ty Hòa Bình', '')");
        // The local lines have ids of their own, 11 and 12, and are given no cloud id: tying 11 to
        // cloud_line_1 and 12 to cloud_line_2 is left to the push.
        exec(database, "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty) VALUES "
                       "(11, 1, 'MAY-01', 'Máy nén khí', 3), (12, 1, 'VAN-02', 'Van an toàn', 2)");
        // Stands in for the order step of a full run: local order 1 is the cloud's cloud_so.
        so_ids[1] = cloud_so;
    }

    // A cloud note of the order, created by `creator`.
    std::int64_t cloud_note(const std::string& code, const std::string& creator, const std::string& cols = "",
                            const std::string& vals = "") {
        // cols and vals are spliced in behind existing entries, so each starts with a comma and
        // both name the same number of columns. Columns not named keep the table's defaults, on
        // which several expectations rest, such as an empty note.
        return id_of("INSERT INTO public.delivery_notes (dn_code, so_id, so_code, customer_name, created_by" + cols +
                         ") VALUES ($1, $2, 'SO-1', 'Công ty Hòa Bình', $3::uuid" + vals + ") RETURNING id",
                     json::array({code, cloud_so, creator}));
    }

    // Every local note belongs to order 1. Date and note text carry outer blanks on purpose, and
    // the tests expect "2026-03-01" and "Giao sáng" on the cloud. An empty updated_at leaves the
    // note unmarked, as for a new one; kLocalNewer also marks it as edited.
    void local_note(int id, const std::string& code, const std::string& status, const std::string& updated_at,
                    const std::string& extra_cols = "", const std::string& extra_vals = "") {
        exec(database, "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_name, delivery_date, "
                       "receiver_name, status, note, updated_at" + extra_cols + ") VALUES (" +
                           std::to_string(id) + ", '" + code + "', 1, 'SO-1', 'Công ty Hòa Bình', ' 2026-03-01 ', "
                           "'Anh Nam', '" + status + "', ' Giao sáng ', '" + updated_at + "'" + extra_vals + ")");
        // A note stamped later than the cloud's stands for one edited here.
        if (updated_at == kLocalNewer) db::test_sync::mark_edited_here(database, "delivery_notes", "id = " + std::to_string(id));
    }

    // The role in the input selects what the push sends, while the session decides what the server
    // lets through. The order map is passed by pointer, so it is the fixture's own map the push
    // works with.
    Result<DeliveryNotePushResult> push(UserRole role) {
        CloudSession session = load_cloud_session();
        DeliveryNotePushInput in;
        in.role = role;
        in.so_ids = &so_ids;
        return push_delivery_notes_to_cloud(session, database, in);
    }

    // The path only has to contain the given text, so query strings do not matter.
    // "/rest/v1/delivery_notes" does not catch the lines' requests, whose path goes on with
    // "_items" after "delivery_note". Each element is the body as raw text in a JSON string, which
    // a test must parse before it looks at members.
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
    // Parsing loses the order in which the members were sent, as this JSON type sorts its keys; a
    // test that cares about order compares the raw text instead.
    static std::vector<std::string> keys_of(const json& body) {
        std::vector<std::string> keys;
        const json parsed = json::parse(std::string(body));
        for (const auto& [k, v] : parsed.items()) keys.push_back(k);
        return keys;
    }
    // Gives text, with "none" for a note that has no cloud id, so linked and unlinked notes are
    // checked with the same comparison.
    std::string local_cloud_id(int id) {
        return text_of(database, "SELECT COALESCE(CAST(cloud_id AS TEXT), 'none') FROM delivery_notes WHERE id = " +
                                     std::to_string(id));
    }

    test::CloudDouble cloud;
    test::CloudProject project;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
    test::SeededUser me;
    // Local order id to cloud order id, as push takes it.
    db::IdMap so_ids;
    // These three are set by seed_order and not cleared by SetUp, so after a new SetUp they are
    // valid only once seed_order has run again.
    std::int64_t cloud_so = 0;
    std::int64_t cloud_line_1 = 0;
    std::int64_t cloud_line_2 = 0;
};

// Per role: a linked note edited here, a new note waiting for dispatch and
// a new delivered note. What goes up, and what the server keeps.
TEST_F(DeliveryNotePushOnline, WhatEachRoleSends) {
    // The expected outcome for three notes at once: patch_keys and patches_lines are about the
    // linked one, dispatches about the waiting one, creates about the delivered one that is new.
    struct Case {
        UserRole role;
        std::vector<std::string> patch_keys;  // empty: no header patch
        bool patches_lines;
        bool dispatches;
        bool creates;
    };
    const std::vector<std::string> whole = {"dn_code",       "so_id",         "so_code",        "customer_id",
                                            "customer_name", "delivery_date", "receiver_name",  "status",
                                            "dispatch_state", "einvoice_no",  "einvoice_date",  "note",
                                            "updated_at"};
    // Purchasing patches without the e-invoice fields and the Accountant without delivery date and
    // receiver. The Accountant neither touches lines nor makes notes; Sales can only ask for a
    // dispatch, so its edit of the linked note stays local.
    const Case cases[] = {
        {UserRole::Admin, whole, true, true, true},
        {UserRole::Manager, whole, true, true, true},
        {UserRole::Purchasing,
         {"status", "dispatch_state", "delivery_date", "receiver_name", "note", "updated_at"},
         true, true, true},
        {UserRole::Accountant,
         {"status", "dispatch_state", "einvoice_no", "einvoice_date", "note", "updated_at"},
         false, false, false},
        {UserRole::Sales, {}, false, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        const std::string name(user_role_code(c.role));
        sign_in_as(c.role);
        seed_order();
        const std::int64_t linked = cloud_note("DN-L", me.id, ", status, dispatch_state", ", 'delivered', 'delivered'");
        // The cloud line starts with cost 300 and default returns and serials, so that each value
        // seen after the push tells whether the line was patched.
        const std::int64_t linked_line =
            id_of("INSERT INTO public.delivery_note_items (dn_id, so_item_id, sort_order, sku, item_name, "
                  "delivered_qty, actual_unit_cost) VALUES ($1, $2, 1, 'MAY-01', 'Máy nén khí', 1, 300) RETURNING id",
                  json::array({linked, cloud_line_1}));
        // Linked by an earlier run.
        local_note(1, "DN-L", "delivered", kLocalNewer, ", einvoice_no, einvoice_date, cloud_id",
                   ", 'HD-1', '2026-03-02', " + std::to_string(linked));
        // Notes 2 and 3 have no cloud id and no edit mark; they go up because they are new, not
        // because they are newer.
        local_note(2, "DN-P", "pending_dispatch", "");
        local_note(3, "DN-N", "delivered", "");
        // Each line tests one rule. Note 1 has a return and padded serials but cost 0. Note 2 has
        // one line with 2 to deliver and one with 0. Note 3 has a known cost of 650000 beside an
        // unknown one, and empty serials.
        exec(database, "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, ordered_qty, "
                       "delivered_qty, returned_qty, actual_unit_cost, serial_numbers) VALUES "
                       "(1, 11, 'MAY-01', 'Máy nén khí', 3, 1, 1, 0, ' [\"S1\"] '), "
                       "(2, 11, 'MAY-01', 'Máy nén khí', 3, 2, 0, 0, ''), "
                       "(2, 12, 'VAN-02', 'Van an toàn', 2, 0, 0, 0, ''), "
                       "(3, 11, 'MAY-01', 'Máy nén khí', 3, 1, 0, 650000, ''), "
                       "(3, 12, 'VAN-02', 'Van an toàn', 2, 1, 0, 0, '')");
        // Empties the log just before the push, so the counts below cover this run's requests
        // alone.
        ASSERT_TRUE(project.hook("DELETE", "requests"));

        auto pushed = push(c.role);
        ASSERT_TRUE(pushed) << name << ": " << pushed.error().full_text();
        // The linked note is in the result's map for every role, including Sales, which sends
        // nothing for it: being mapped does not depend on being patched.
        EXPECT_EQ(pushed->dn_ids.at(1), linked) << name;
        EXPECT_EQ(local_cloud_id(1), std::to_string(linked)) << name;

        const json patches = bodies_of("PATCH", "/rest/v1/delivery_notes");
        if (c.patch_keys.empty()) {
            EXPECT_TRUE(patches.empty()) << name;
        } else {
            ASSERT_EQ(patches.size(), 1u) << name;
            std::vector<std::string> keys = keys_of(patches[0]);
            std::vector<std::string> expected = c.patch_keys;
            // Only the set of members is compared, so both lists are sorted first.
            std::sort(keys.begin(), keys.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(keys, expected) << name;
        }
        const json l = sql("SELECT status, einvoice_no, note FROM public.delivery_notes WHERE id = $1",
                           json::array({linked}))[0];
        // The seeded cloud note has an empty text, so "" proves that no header patch arrived, and
        // "Giao sáng" that one did, trimmed.
        EXPECT_EQ(l["note"], c.patch_keys.empty() ? "" : "Giao sáng") << name;
        // Purchasing never carries the e-invoice; the Accountant's number
        // makes the note invoiced.
        const bool carries_invoice = c.role == UserRole::Admin || c.role == UserRole::Manager ||
                                     c.role == UserRole::Accountant;
        EXPECT_EQ(l["einvoice_no"], carries_invoice ? "HD-1" : "") << name;
        EXPECT_EQ(l["status"], c.role == UserRole::Accountant ? "invoiced" : "delivered") << name;

        const json line = sql("SELECT returned_qty, serial_numbers, actual_unit_cost FROM public.delivery_note_items "
                              "WHERE id = $1",
                              json::array({linked_line}))[0];
        // For roles that leave lines alone the defaults 0 and "[]" must still stand, although the
        // local line says 1 and ["S1"].
        EXPECT_EQ(line["returned_qty"], c.patches_lines ? 1 : 0) << name;
        EXPECT_EQ(line["serial_numbers"], c.patches_lines ? "[\"S1\"]" : "[]") << name;
        // A cost of 0 here is not known: the cloud keeps its own.
        EXPECT_EQ(line["actual_unit_cost"], 300) << name;
        EXPECT_EQ(bodies_of("PATCH", "/rest/v1/delivery_note_items").size(), c.patches_lines ? 1u : 0u) << name;

        // The waiting note, through the dispatch procedure: only the line
        // with something to deliver.
        const json pending = sql("SELECT id, status, dispatch_state FROM public.delivery_notes WHERE dn_code = 'DN-P'");
        ASSERT_EQ(pending.size(), c.dispatches ? 1u : 0u) << name;
        if (c.dispatches) {
            const std::int64_t id = pending[0]["id"];
            // A new note must appear in three places: the result's map from local to cloud id, the
            // set of live ids, and the cloud_id column of the local row.
            EXPECT_EQ(pushed->dn_ids.at(2), id) << name;
            EXPECT_TRUE(pushed->live_ids.contains(id)) << name;
            EXPECT_EQ(local_cloud_id(2), std::to_string(id)) << name;
            EXPECT_EQ(pending[0]["dispatch_state"], "pending_dispatch") << name;
            // The VAN-02 line with 0 delivered would show up in this joined list if it had been
            // sent.
            EXPECT_EQ(sql("SELECT string_agg(sku, ',') AS s FROM public.delivery_note_items WHERE dn_id = $1",
                          json::array({id}))[0]["s"],
                      "MAY-01")
                << name;
        } else {
            EXPECT_EQ(local_cloud_id(2), "none") << name;
        }

        // The delivered note, created with its lines, each tied to its order line.
        const json created = sql("SELECT id, status, einvoice_no FROM public.delivery_notes WHERE dn_code = 'DN-N'");
        ASSERT_EQ(created.size(), c.creates ? 1u : 0u) << name;
        if (c.creates) {
            // The upsert way of making a note has to leave the same links as the dispatch way: the
            // result's map and the local cloud_id.
            const std::int64_t id = created[0]["id"];
            EXPECT_EQ(pushed->dn_ids.at(3), id) << name;
            EXPECT_EQ(local_cloud_id(3), std::to_string(id)) << name;
            const json lines = sql("SELECT so_item_id, sort_order, actual_unit_cost, unit, serial_numbers "
                                   "FROM public.delivery_note_items WHERE dn_id = $1 ORDER BY sort_order",
                                   json::array({id}));
            ASSERT_EQ(lines.size(), 2u) << name;
            // Here the local line ids are seen translated: 11 became cloud_line_1 and 12
            // cloud_line_2, in the order the lines were inserted. Unlike the dispatch request,
            // creation also carries the cost. Empty serials arrive as "[]", and the unit, not
            // given locally in this test, as "Cái".
            EXPECT_EQ(lines[0]["so_item_id"], cloud_line_1) << name;
            EXPECT_EQ(lines[1]["so_item_id"], cloud_line_2) << name;
            EXPECT_EQ(lines[0]["actual_unit_cost"], 650000) << name;
            EXPECT_EQ(lines[1]["unit"], "Cái") << name;
            EXPECT_EQ(lines[1]["serial_numbers"], "[]") << name;
        } else {
            EXPECT_EQ(local_cloud_id(3), "none") << name;
        }
        // Counts notes, not lines or requests. Admin gets 1 + 1 + 1 = 3, the Accountant 1 for the
        // patch, and Sales 1 for the dispatch, with its unsent edit left out.
        EXPECT_EQ(pushed->pushed, (c.patch_keys.empty() ? 0u : 1u) + (c.dispatches ? 1u : 0u) + (c.creates ? 1u : 0u))
            << name;
        // Both new notes are on one order: its lines are read once.
        EXPECT_EQ(bodies_of("GET", "/rest/v1/sales_order_items_safe").size(), c.dispatches || c.creates ? 1u : 0u)
            << name;
    }
}

// Purchasing's status over the local and cloud status pairs, as the server
// ends up holding it.
TEST_F(DeliveryNotePushOnline, PurchasingStatusFollowsTheDispatch) {
    // sent_status and sent_dispatch are compared with the cloud's row after the push, not with the
    // request, so they hold the joint result of what was sent and what the server made of it.
    struct Case {
        const char* local;
        const char* cloud_status;
        const char* cloud_dispatch;
        const char* sent_status;
        const char* sent_dispatch;
    };
    // The table shows which side wins. A local cancel beats delivered but not invoiced. An
    // invoiced note stays invoiced whatever Purchasing has. A local pending_dispatch does not take
    // a delivered note back; against a waiting one it is stored as status draft with
    // dispatch_state pending_dispatch.
    const Case cases[] = {
        {"delivered", "draft", "pending_dispatch", "delivered", "delivered"},
        {"pending_dispatch", "draft", "pending_dispatch", "draft", "pending_dispatch"},
        {"cancelled", "delivered", "delivered", "cancelled", "cancelled"},
        {"cancelled", "invoiced", "invoiced", "invoiced", "invoiced"},
        {"delivered", "invoiced", "invoiced", "invoiced", "invoiced"},
        {"pending_dispatch", "delivered", "delivered", "delivered", "delivered"},
    };
    for (const Case& c : cases) {
        SetUp();
        const std::string name = std::string(c.local) + "/" + c.cloud_status;
        sign_in_as(UserRole::Purchasing);
        seed_order();
        const std::int64_t id = cloud_note("DN-S", me.id, ", status, dispatch_state",
                                           ", '" + std::string(c.cloud_status) + "', '" + c.cloud_dispatch + "'");
        // The note needs both the link and the later stamp: the cloud id ties it to the seeded
        // row, and kLocalNewer has it marked as edited, which makes it a candidate for a patch.
        local_note(1, "DN-S", c.local, kLocalNewer, ", cloud_id", ", " + std::to_string(id));
        auto pushed = push(UserRole::Purchasing);
        ASSERT_TRUE(pushed) << name << ": " << pushed.error().full_text();
        const json row = sql("SELECT status, dispatch_state FROM public.delivery_notes WHERE id = $1", json::array({id}))[0];
        EXPECT_EQ(row["status"], c.sent_status) << name;
        EXPECT_EQ(row["dispatch_state"], c.sent_dispatch) << name;
    }
}

// Follows one note through three pushes, each building on the state the last one left: number
// entered, number refused because the cloud has another, number cleared. The steps cannot be
// reordered or run alone.
TEST_F(DeliveryNotePushOnline, TheAccountantEntersAndClearsTheEInvoice) {
    sign_in_as(UserRole::Accountant);
    seed_order();
    const std::int64_t id = cloud_note("DN-K", me.id, ", status, dispatch_state", ", 'delivered', 'delivered'");
    local_note(1, "DN-K", "delivered", kLocalNewer, ", einvoice_no, einvoice_date, cloud_id",
               ", ' HD-77 ', '2026-03-05', " + std::to_string(id));
    ASSERT_TRUE(push(UserRole::Accountant));
    json row = sql("SELECT status, dispatch_state, einvoice_no, einvoice_date FROM public.delivery_notes WHERE id = $1",
                   json::array({id}))[0];
    // The number alone moves the note on: the local status is still "delivered", yet both cloud
    // states become invoiced. The blanks around HD-77 are gone.
    EXPECT_EQ(row, (json{{"status", "invoiced"}, {"dispatch_state", "invoiced"}, {"einvoice_no", "HD-77"},
                         {"einvoice_date", "2026-03-05"}}));

    // Entered again while the cloud holds a number: the cloud's stays.
    sql("UPDATE public.delivery_notes SET einvoice_no = 'HD-78', updated_at = '2000-01-01' WHERE id = $1",
        json::array({id}));
    // The first push did send a header patch; it has to leave the log before the next check for
    // "none sent" can mean anything.
    ASSERT_TRUE(project.hook("DELETE", "requests"));
    ASSERT_TRUE(push(UserRole::Accountant));
    EXPECT_TRUE(bodies_of("PATCH", "/rest/v1/delivery_notes").empty());

    // Cleared here, an edit made on the version the cloud holds (the copy
    // in step with it): back to delivered, without e-invoice data.
    exec(database, std::string("UPDATE delivery_notes SET einvoice_no = '', einvoice_date = '', updated_at = '") +
                       kLocalNewer + "'");
    // The setting is made for the current transaction only, so setting and update share one
    // statement, and the update reads FROM k because PostgreSQL does not evaluate a SELECT in WITH
    // that nothing refers to. The stamp written is the local base_at, so the edit counts as made
    // on the cloud's current version.
    sql("WITH k AS (SELECT set_config('app.keep_client_timestamps', 'on', true)) "
        "UPDATE public.delivery_notes SET updated_at = $2::timestamptz FROM k WHERE id = $1",
        json::array({id, text_of(database, "SELECT base_at FROM row_changes WHERE tbl = 'delivery_notes'")}));
    ASSERT_TRUE(push(UserRole::Accountant));
    row = sql("SELECT status, dispatch_state, einvoice_no, einvoice_date FROM public.delivery_notes WHERE id = $1",
              json::array({id}))[0];
    // Emptying the number undoes the invoicing as a whole: both states return to delivered, and
    // number and date are blank.
    EXPECT_EQ(row, (json{{"status", "delivered"}, {"dispatch_state", "delivered"}, {"einvoice_no", ""},
                         {"einvoice_date", ""}}));
}

// Two different non-empty numbers stop the header patch altogether, not just its e-invoice field.
// The push still succeeds, counts 0 notes, and the cloud keeps 'B' although the local copy is
// marked as the newer one.
TEST_F(DeliveryNotePushOnline, TheManagersCopyNeverOverwritesAnotherEInvoiceNumber) {
    sign_in_as(UserRole::Manager);
    seed_order();
    const std::int64_t id = cloud_note("DN-M", me.id, ", einvoice_no, status", ", 'B', 'invoiced'");
    local_note(1, "DN-M", "invoiced", kLocalNewer, ", einvoice_no, cloud_id", ", 'A', " + std::to_string(id));
    ASSERT_TRUE(project.hook("DELETE", "requests"));
    auto pushed = push(UserRole::Manager);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_TRUE(bodies_of("PATCH", "/rest/v1/delivery_notes").empty());
    EXPECT_EQ(pushed->pushed, 0u);
    EXPECT_EQ(sql("SELECT einvoice_no FROM public.delivery_notes WHERE id = $1", json::array({id}))[0]["einvoice_no"],
              "B");

    // With the local number blank the whole header goes, number empty.
    exec(database, "UPDATE delivery_notes SET einvoice_no = '', status = 'delivered'");
    // The log was not emptied between the two pushes. Exactly one patch in it is still this
    // push's, because the first one sent none.
    auto again = push(UserRole::Manager);
    ASSERT_TRUE(again) << again.error().full_text();
    const json patches = bodies_of("PATCH", "/rest/v1/delivery_notes");
    ASSERT_EQ(patches.size(), 1u);
    // Only the body is checked here: the empty number is really a member of it and is not left
    // out.
    EXPECT_EQ(json::parse(std::string(patches[0]))["einvoice_no"], "");
}

// The waiting note's request in the procedure's member order; a line with
// nothing delivered stays out, an unmatched line goes with a null order line;
// a note with nothing delivered at all sends no request.
TEST_F(DeliveryNotePushOnline, TheDispatchRequest) {
    sign_in_as(UserRole::Sales);
    seed_order();
    // An order line that exists on this side only, so a note line pointing to it finds no partner
    // on the cloud.
    exec(database, "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty) VALUES "
                   "(13, 1, 'KHAC', 'Không có trên Cloud', 1)");
    // DN-0 gets a single line with 0 delivered, which leaves nothing to request; DN-1 has a line
    // of each kind.
    local_note(1, "DN-0", "draft", "");
    local_note(2, "DN-1", "pending_dispatch", "");
    // Inserted with VAN-02 first, so the request shows that lines follow the note's own order and
    // not that of the sales order. The padded SKU must arrive trimmed.
    exec(database, "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, delivered_qty) VALUES "
                   "(1, 11, 'MAY-01', 'Máy nén khí', 0), "
                   "(2, 12, ' VAN-02 ', 'Van an toàn', 1.5), (2, 11, 'MAY-01', 'Máy nén khí', 0), "
                   "(2, 13, 'KHAC', 'Không có trên Cloud', 1)");
    ASSERT_TRUE(project.hook("DELETE", "requests"));
    auto pushed = push(UserRole::Sales);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    const json sent = bodies_of("POST", "/rest/v1/rpc/request_pending_dispatch_dn_rpc");
    ASSERT_EQ(sent.size(), 1u);
    // The note's creation key goes last: the one stored here before the
    // request left.
    const std::string body = std::string(sent[0]);
    const std::string key = text_of(database, "SELECT COALESCE(creation_key, '') FROM delivery_notes WHERE id = 2");
    // Checked first because the key differs from run to run: the expected body below is completed
    // with the value read from the local row.
    ASSERT_EQ(key.size(), 32u);
    // Compared as raw text, since parsing would hide the member order. Quantities are written as
    // decimals, so the 1 of the unmatched line appears as 1.0.
    EXPECT_EQ(body,
              "{\"p_dn_code\":\"DN-1\",\"p_so_id\":" + std::to_string(cloud_so) +
                  ",\"p_delivery_date\":\"2026-03-01\",\"p_receiver_name\":\"Anh Nam\",\"p_note\":\"Giao sáng\","
                  "\"p_lines\":[{\"so_item_id\":" + std::to_string(cloud_line_2) +
                  ",\"sku\":\"VAN-02\",\"item_name\":\"Van an toàn\",\"delivered_qty\":1.5},"
                  "{\"so_item_id\":null,\"sku\":\"KHAC\",\"item_name\":\"Không có trên Cloud\",\"delivered_qty\":1.0}],"
                  "\"p_creation_key\":\"" + key + "\"}");
    // The note without a request stays unlinked, is absent from the result's map and is not
    // counted, and the push is no failure for it.
    EXPECT_EQ(local_cloud_id(1), "none");
    EXPECT_FALSE(pushed->dn_ids.contains(1));
    EXPECT_EQ(pushed->pushed, 1u);
}

// The first line upload fails: the header is on the cloud, the note stays
// unlinked here, and the next run finds it by its code and posts its lines.
TEST_F(DeliveryNotePushOnline, LinesThatFailedToGoUpFollowOnTheNextRun) {
    sign_in_as(UserRole::Admin);
    seed_order();
    local_note(1, "DN-9", "delivered", "");
    exec(database, "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, delivered_qty) VALUES "
                   "(1, 11, 'MAY-01', 'Máy nén khí', 1), (1, 12, 'VAN-02', 'Van an toàn', 1)");
    // The prepared answer serves one request and is then used up, which is why the second push
    // gets through without removing it. Its path matches the lines only, so the header goes up
    // first.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/delivery_note_items"}}},
                                  {"status", 503},
                                  {"body", {{"message", "bận"}}}}));
    auto first = push(UserRole::Admin);
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().message.starts_with("Không thể đẩy chi tiết phiếu xuất DN-9 lên Cloud (HTTP 503)"))
        << first.error().message;
    // Leaving the note unlinked is what lets the next run take it up again; had the cloud id been
    // stored before the lines were there, the note would look finished.
    EXPECT_EQ(local_cloud_id(1), "none");
    // The header is there exactly once, and the second push must reuse it instead of making
    // another note.
    ASSERT_EQ(sql("SELECT count(*)::int AS n FROM public.delivery_notes")[0]["n"], 1);

    auto second = push(UserRole::Admin);
    ASSERT_TRUE(second) << second.error().full_text();
    const std::int64_t id = id_of("SELECT id FROM public.delivery_notes WHERE dn_code = 'DN-9'");
    EXPECT_EQ(local_cloud_id(1), std::to_string(id));
    // The joined list shows both that no line is missing and that none was posted twice.
    EXPECT_EQ(sql("SELECT string_agg(sku, ',' ORDER BY sort_order) AS s FROM public.delivery_note_items "
                  "WHERE dn_id = $1",
                  json::array({id}))[0]["s"],
              "MAY-01,VAN-02");

    ASSERT_TRUE(project.hook("DELETE", "requests"));
    // With note and lines complete, one more run posts no lines: the repair happens once and does
    // not repeat itself.
    auto third = push(UserRole::Admin);
    ASSERT_TRUE(third) << third.error().full_text();
    EXPECT_TRUE(bodies_of("POST", "/rest/v1/delivery_note_items").empty());
}

// Another installation's note holds the code: this note takes the next free
// code, its RMA ticket and unsynced movement follow, and it goes up under it;
// the other note is not touched.
TEST_F(DeliveryNotePushOnline, ANoteWhoseCodeIsTakenGoesUpUnderTheNextCode) {
    struct Case {
        UserRole role;
        const char* status;  // created by upsert, or through the dispatch request
    };
    // Both ways of making a note have to cope with a taken code, so the same steps run once for
    // the upsert and once for the dispatch request.
    for (const Case& c : {Case{UserRole::Admin, "delivered"}, Case{UserRole::Sales, "pending_dispatch"}}) {
        SetUp();
        const std::string name(user_role_code(c.role));
        sign_in_as(c.role);
        seed_order();
        const std::int64_t theirs = cloud_note("DN-20260301-001", other_user());
        local_note(1, "DN-20260301-001", c.status, kLocalNewer);
        exec(database, "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, delivered_qty) VALUES "
                       "(1, 11, 'MAY-01', 'Máy nén khí', 1)");
        // The ticket refers to the note by its code as text, so renumbering the note alone would
        // leave it pointing to the other installation's note.
        exec(database, "INSERT INTO rma_tickets (rma_code, ticket_type, dn_code, so_code) "
                       "VALUES ('RMA-1', 'warranty_repair', 'DN-20260301-001', 'SO-1')");
        // Two movements alike but for synced. The unsynced one takes the new code; the synced one
        // keeps the old.
        exec(database, "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, "
                       "reference_code, created_at, synced) VALUES "
                       "('x', 'delivery_out', -1, 0, 'DN-20260301-001', 'n', 0), "
                       "('x', 'delivery_out', -1, 0, 'DN-20260301-001', 'n', 1)");
        auto pushed = push(c.role);
        ASSERT_TRUE(pushed) << name << ": " << pushed.error().full_text();
        ASSERT_EQ(pushed->renumbered.size(), 1u) << name;
        // One step on within the same day's series: 001 is taken, so the note becomes 002.
        EXPECT_EQ(pushed->renumbered[0].new_code, "DN-20260301-002") << name;
        EXPECT_EQ(text_of(database, "SELECT dn_code FROM delivery_notes"), "DN-20260301-002") << name;
        EXPECT_EQ(text_of(database, "SELECT dn_code FROM rma_tickets"), "DN-20260301-002") << name;
        // The inner query sorts by id so that the joined text has a fixed order: first the
        // unsynced movement, then the synced one.
        EXPECT_EQ(text_of(database, "SELECT group_concat(reference_code, ',') FROM "
                                    "(SELECT reference_code FROM inventory_movements ORDER BY id)"),
                  "DN-20260301-002,DN-20260301-001")
            << name;
        const std::int64_t mine = id_of("SELECT id FROM public.delivery_notes WHERE dn_code = 'DN-20260301-002'");
        // id_of gives 0 when no cloud note has the new code; without this stop the comparison
        // below would run against that 0.
        ASSERT_NE(mine, 0) << name;
        EXPECT_EQ(local_cloud_id(1), std::to_string(mine)) << name;
        // The local note carries "Giao sáng", so the other note would show that text had it been
        // written over.
        EXPECT_EQ(sql("SELECT note FROM public.delivery_notes WHERE id = $1", json::array({theirs}))[0]["note"], "")
            << name;
    }
}

// The code was free when the list was read and taken before the dispatch
// request: the procedure's 409 is a taken code, once; a second refusal of
// the new code is the run's error.
// The dispatch procedure's conflict answer says the code is taken: the note
// takes the next code and asks again, until the cloud accepts or the
// bound of tries is reached.
TEST_F(DeliveryNotePushOnline, ADispatchAnsweredConflictTakesTheNextCode) {
    struct Case {
        int refusals;
        const char* code_after;  // "": the run ends with the refusal
    };
    // Each refusal moves the code on by one. With 1 refusal, 004 is refused and 005 accepted. With
    // 5, 004 to 008 are refused and the sixth try gets 009. With 6, the sixth try is refused as
    // well and the push gives up.
    for (const Case& c : {Case{1, "DN-20260301-005"}, Case{5, "DN-20260301-009"}, Case{6, ""}}) {
        const int refusals = c.refusals;
        SetUp();
        sign_in_as(UserRole::Sales);
        seed_order();
        local_note(1, "DN-20260301-004", "pending_dispatch", "");
        exec(database, "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, delivered_qty) VALUES "
                       "(1, 11, 'MAY-01', 'Máy nén khí', 1)");
        // One prepared answer covers one request, so as many are queued as refusals are wanted;
        // the request after the last of them reaches the real procedure.
        for (int i = 0; i < refusals; ++i)
            ASSERT_TRUE(project.hook(
                "POST", "fail",
                json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/rpc/request_pending_dispatch_dn_rpc"}}},
                     {"status", 409},
                     {"body", {{"message", "Mã phiếu xuất kho đã được dùng"}}}}));
        auto pushed = push(UserRole::Sales);
        const json sent = bodies_of("POST", "/rest/v1/rpc/request_pending_dispatch_dn_rpc");
        if (std::string(c.code_after).empty()) {
            ASSERT_FALSE(pushed) << refusals;
            EXPECT_TRUE(pushed.error().message.starts_with(
                "Gửi yêu cầu xuất kho (pending_dispatch) lên Cloud thất bại (HTTP 409)"))
                << pushed.error().message;
            // After giving up the note is still unlinked.
            EXPECT_EQ(local_cloud_id(1), "none");
            // The first try and five more. Refused requests are in the log too, so its count is
            // the number of tries.
            EXPECT_EQ(sent.size(), 6u) << "a bounded number of tries";
            continue;
        }
        ASSERT_TRUE(pushed) << refusals << ": " << pushed.error().full_text();
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(refusals + 1));
        EXPECT_EQ(json::parse(std::string(sent.back()))["p_dn_code"], c.code_after);
        EXPECT_EQ(text_of(database, "SELECT dn_code FROM delivery_notes"), c.code_after);
        const std::int64_t id =
            id_of(std::string("SELECT id FROM public.delivery_notes WHERE dn_code = '") + c.code_after + "'");
        EXPECT_EQ(local_cloud_id(1), std::to_string(id));
        ASSERT_EQ(pushed->renumbered.size(), 1u) << "one entry from the first code to the last";
        // The steps in between are not reported: after five refusals the entry still reads from
        // 004 straight to 009, the code the user knew and the one he has now.
        EXPECT_EQ(pushed->renumbered[0], (RenumberedDocumentCode{"DN-20260301-004", c.code_after}));
    }
}

// A creation answered with no row: the note gets no cloud id and no lines,
// is not counted, and the step goes on.
TEST_F(DeliveryNotePushOnline, ACreationAnsweredWithoutRowsLeavesTheNoteUnsent) {
    sign_in_as(UserRole::Admin);
    seed_order();
    // Two notes alike, so that one can meet the empty answer while the other shows that the push
    // carries on after it.
    local_note(1, "DN-A", "delivered", "");
    local_note(2, "DN-B", "delivered", "");
    exec(database, "INSERT INTO delivery_note_items (dn_id, so_item_id, sku, item_name, delivered_qty) VALUES "
                   "(1, 11, 'MAY-01', 'Máy nén khí', 1), (2, 11, 'MAY-01', 'Máy nén khí', 1)");
    // Notes go newest first: DN-B meets the empty answer.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/delivery_notes"}}},
                                  {"status", 201},
                                  {"body", json::array()}}));
    auto pushed = push(UserRole::Admin);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    // Success with a count of 1: an answer without a row is no error, but such a note does not
    // count as pushed.
    EXPECT_EQ(pushed->pushed, 1u);
    EXPECT_EQ(local_cloud_id(2), "none");
    EXPECT_FALSE(pushed->dn_ids.contains(2));
    // The single request is for DN-A. Lines need the cloud id of their note, and DN-B never got
    // one.
    EXPECT_EQ(bodies_of("POST", "/rest/v1/delivery_note_items").size(), 1u);
    EXPECT_EQ(local_cloud_id(1), std::to_string(id_of("SELECT id FROM public.delivery_notes WHERE dn_code = 'DN-A'")));
}

// The server refuses Purchasing's change of the e-invoice and names the column.
TEST_F(DeliveryNotePushOnline, PurchasingMayNotWriteTheEInvoice) {
    // Sends the request by hand, because the push leaves the e-invoice out for Purchasing and so
    // would never put this server rule to the test.
    sign_in_as(UserRole::Purchasing);
    seed_order();
    const std::int64_t id = cloud_note("DN-E", me.id);
    CloudSession session = load_cloud_session();
    auto reply = cloud_rest_request(session, "PATCH", "/rest/v1/delivery_notes?id=eq." + std::to_string(id),
                                    {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}},
                                    std::string(R"({"note":"x","einvoice_no":"HD-9"})"));
    // A refusal by the server is still a reply: the call itself succeeds, and the 403 is read from
    // the status.
    ASSERT_TRUE(reply) << reply.error().full_text();
    EXPECT_EQ(reply->status, 403);
    // The answer has to name the column. The patch also changes the note text, so a bare 403 would
    // not tell which of the two was refused.
    EXPECT_NE(reply->body.find("einvoice_no"), std::string::npos) << reply->body;
    EXPECT_EQ(sql("SELECT einvoice_no FROM public.delivery_notes WHERE id = $1", json::array({id}))[0]["einvoice_no"], "");
}

}  // namespace
}  // namespace zarem::cloud
