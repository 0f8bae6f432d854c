// The dispatch-request dialog's task with the dispatch cloud installed as
// start-up installs it: a signed-in installation reaches the double with the
// order lines' cloud ids in the procedure's member order; signed out, no call.
#include "cloud/sync/session_dispatch_cloud.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Runs the dialog's task against a project of its own in the cloud double and a fresh local
// database, then reads the result from three places: the kept request log, the cloud's tables and
// the local tables. `SetUp` signs a seeded Sales user in before it installs the dispatch cloud,
// and `TearDown` puts the earlier calls back. `linked_order` must run before the task, because it
// writes the order on both sides and fills the cloud ids the checks compare with.
class DispatchCloudOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
        test::SeedUser u;
        u.email = "kd@zarem.test";
        u.role = UserRole::Sales;
        u.full_name = "Kinh doanh";
        auto seeded = project.seed({u});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        me = seeded->users[0];
        ASSERT_TRUE(project.sign_in(me, UserRole::Sales));
        // Taken before the install replaces them; taken after it, `TearDown` would leave this
        // test's calls in place for the next one.
        saved_calls = installed_cloud_rpc_calls();
        install_dispatch_cloud(database);
    }
    void TearDown() override { set_cloud_rpc_calls(saved_calls); }

    // A refused statement marks the test failed, with its text, and yields an empty array.
    json sql(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << rows.error().full_text() << "\n" << statement;
        return rows ? *rows : json::array();
    }

    // An empty result also comes from a log that could not be read, but that fails the test by
    // itself, so it cannot pass for "no call made".
    std::vector<json> rpc_requests() {
        std::vector<json> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        if (!log) return out;
        for (const auto& e : *log)
            if (std::string(e["path"]).find("/rest/v1/rpc/request_pending_dispatch_dn") != std::string::npos)
                out.push_back(e);
        return out;
    }

    // An order on the cloud with two lines, linked here, its lines in
    // another order than the cloud's.
    b2b::PendingDispatchRequest linked_order() {
        so = sql("INSERT INTO public.sales_orders (so_code, created_by) VALUES ('SO-1', $1::uuid) RETURNING id",
                 json::array({me.id}))[0]["id"];
        const json lines = sql("INSERT INTO public.sales_order_items (so_id, sort_order, sku, item_name, ordered_qty) "
                               "VALUES ($1, 1, 'M-1', 'Máy', 4), ($1, 2, '', 'Công lắp đặt', 1) RETURNING id",
                               json::array({so}));
        // Relies on the ids coming back in the order of VALUES: the machine first, the service
        // second.
        cloud_machine = lines[0]["id"];
        cloud_service = lines[1]["id"];
        exec(database, "INSERT INTO sales_orders (id, so_code, cloud_id, customer_name, created_by_id, updated_at) "
                       "VALUES (1, 'SO-1', " + std::to_string(so) + ", 'Hòa Bình', '" + me.id + "', '')");
        // Neither line gets a cloud id here, and the service has a blank SKU, so the SKU alone
        // cannot match it. Pairing by position would swap the two: local 11 is the service, while
        // the cloud's first line is the machine.
        exec(database, "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty) VALUES "
                       "(11, 1, '', 'Công lắp đặt', 1), (12, 1, 'M-1', 'Máy', 4)");
        b2b::PendingDispatchRequest r;
        r.so_id = 1;
        r.delivery_date = "2027-01-05";
        r.receiver_name = "Chị Lan";
        r.note = "gọi trước";
        // Machine first (2 of the 4 ordered), then the service; the checks on `p_lines` count on
        // this order.
        r.lines = {b2b::PendingDispatchLine{12, 2, {}}, b2b::PendingDispatchLine{11, 1, {}}};
        return r;
    }

    Actor actor() const { return Actor{UserRole::Sales, me.id, "Kinh doanh", "kd@zarem.test"}; }

    test::CloudDouble cloud;
    test::CloudProject project;
    // Declared before `database`: members are destroyed in reverse, so the fixture lets go of the
    // database before its folder.
    std::unique_ptr<test::TempDataDir> dir;
    db::SharedDatabase database;
    test::SeededUser me;
    CloudRpcCalls saved_calls;
    std::int64_t so = 0, cloud_machine = 0, cloud_service = 0;
};

TEST_F(DispatchCloudOnline, ASignedInRequestReachesTheCloudWithTheLinesCloudIds) {
    const auto request = linked_order();
    // Empties the log, so that the count below covers the task alone.
    ASSERT_TRUE(project.hook("DELETE", "requests"));
    auto done = ui::quote_builder::run_dispatch_request_task(database, actor(), request);
    ASSERT_TRUE(done) << done.error().full_text();
    // A cloud failure is reported apart from the task's own result, so `done` alone would not show
    // it. The message is dereferenced only when the check fails, that is, when there is one.
    EXPECT_FALSE(done->cloud_error) << *done->cloud_error;
    const auto calls = rpc_requests();
    ASSERT_EQ(calls.size(), 1u);
    const json::string_t body = calls[0]["body"];
    // Members in the procedure's order, never sorted.
    const nlohmann::ordered_json sent = nlohmann::ordered_json::parse(body);
    // Plain `json` sorts its members and would list `p_creation_key` first whatever was sent;
    // `ordered_json` keeps the order of the body.
    std::vector<std::string> keys;
    for (const auto& [k, v] : sent.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"p_dn_code", "p_so_id", "p_delivery_date", "p_receiver_name", "p_note",
                                              "p_lines", "p_creation_key"}));
    // The note's own key, stored before the request left, so that the
    // synchronisation's retry of a lost answer finds the note by it.
    EXPECT_EQ(sent["p_creation_key"],
              text_of(database, "SELECT creation_key FROM delivery_notes ORDER BY id DESC LIMIT 1"));
    EXPECT_EQ(sent["p_so_id"], so);
    ASSERT_EQ(sent["p_lines"].size(), 2u);
    std::vector<std::string> line_keys;
    for (const auto& [k, v] : sent["p_lines"][0].items()) line_keys.push_back(k);
    EXPECT_EQ(line_keys, (std::vector<std::string>{"so_item_id", "sku", "item_name", "delivered_qty"}));
    EXPECT_EQ(sent["p_lines"][0]["so_item_id"], cloud_machine);
    EXPECT_EQ(sent["p_lines"][1]["so_item_id"], cloud_service);
    // Dumping without an indent adds no spaces or line breaks, so equality means that the body had
    // none either.
    EXPECT_EQ(sent.dump(), body) << "the compact form";
    // The cloud's note is linked here.
    const json notes = sql("SELECT id FROM public.delivery_notes WHERE so_id = $1", json::array({so}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM delivery_notes"),
              std::to_string(std::int64_t(notes[0]["id"])));
}

TEST_F(DispatchCloudOnline, SignedOutMakesNoCall) {
    const auto request = linked_order();
    // Loads the stored session and blanks only the tokens and the user id. The cloud was installed
    // while the user was signed in, so this also shows that a later sign-out is respected.
    CloudSession session = load_cloud_session();
    session.access_token.clear();
    session.refresh_token.clear();
    session.user_id.clear();
    ASSERT_TRUE(save_cloud_session(session));
    ASSERT_TRUE(project.hook("DELETE", "requests"));
    (void)ui::quote_builder::run_dispatch_request_task(database, actor(), request);
    // The task's own result is ignored; only the absence of a call counts here.
    EXPECT_TRUE(rpc_requests().empty());
    EXPECT_FALSE(make_dispatch_cloud(session, database)->has_signed_in_user());
}

}  // namespace
}  // namespace zarem::cloud
