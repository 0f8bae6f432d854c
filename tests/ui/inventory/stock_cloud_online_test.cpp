// The inventory view's manual stock movement with the cloud calls installed
// as the program installs them: recorded locally, posted to the double's
// record_inventory_movement and marked synced.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/auto_sync.h"
#include "cloud/rpc_actions.h"
#include "cloud/rpc_hooks.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "ui/app/startup.h"
#include "ui/common/background_task.h"
#include "ui/inventory/stock_actions.h"

namespace zarem::ui::inventory {
namespace {

using nlohmann::json;

// Follows one issue of 3 units from the request to the local row, the posted call and the cloud's
// stock. Both sides start with 4 units of the same SKU, so both must end at 1.
TEST(StockCloudOnline, AManualMovementReachesTheCloudAndIsMarkedSynced) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    test::TempDataDir dir;
    // The request log has to be kept, because the test later searches it for the posted call.
    auto p = cloud.new_project(test::RequestLog::kept);
    ASSERT_TRUE(p) << p.error().full_text();
    test::SeedUser u;
    u.email = "kho@zarem.test";
    u.role = UserRole::Purchasing;
    auto seeded = p->seed({u});
    ASSERT_TRUE(seeded) << seeded.error().full_text();
    ASSERT_TRUE(p->sign_in(seeded->users[0], UserRole::Purchasing, "Thủ kho"));
    ASSERT_TRUE(p->sql("INSERT INTO public.catalog_items (sku, name, stock_qty, cost_price) VALUES ('MCB-40', 'Aptomat', 4, 100)"));
    // Needed before the movement is recorded: it installs the calls through which the recording
    // reaches the cloud.
    app::install_cloud_procedures();

    db::SharedDatabase database = test::open_test_database(dir);
    {
        // The handle lives only in this block, so it is released before record_stock_movement
        // works on the same database.
        auto g = db::lock_database(database);
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec("INSERT INTO catalog_items (id, sku, name, stock_qty, cost_price) "
                               "VALUES (1, 'MCB-40', 'Aptomat', 4, 100)"));
    }
    StockMovementRequest req;
    req.database = database;
    req.item_id = 1;
    req.sku = "MCB-40";
    req.kind = MovementKind::Out;
    req.quantity = 3;
    req.reference = "PX-01";
    req.note = "Xuất lắp tủ";
    req.shown_cost = 100;
    req.role = UserRole::Purchasing;
    auto recorded = record_stock_movement(req);
    ASSERT_TRUE(recorded) << recorded.error().full_text();
    // Checked straight after the return with no wait, so the post is part of the recording call
    // itself.
    EXPECT_EQ(recorded->sync_status, 1);
    EXPECT_DOUBLE_EQ(recorded->stock_after, 1.0);

    auto entries = p->requests();
    ASSERT_TRUE(entries);
    // Points into entries, which must stay alive while call is used. The loop does not stop at a
    // match, so the last one wins.
    const json* call = nullptr;
    for (const json& e : *entries)
        if (e["path"].get<std::string>().ends_with("/rest/v1/rpc/record_inventory_movement")) call = &e;
    ASSERT_NE(call, nullptr) << entries->dump();
    // The log holds the body as a string, so it needs a parse of its own.
    const json sent = json::parse((*call)["body"].get<std::string>());
    EXPECT_EQ(sent["p_movement_type"], "out");
    EXPECT_EQ(sent["p_qty"], 3.0);
    EXPECT_TRUE(sent["p_event_id"].is_string());
    EXPECT_TRUE(sent["p_unit_cost"].is_null()) << "a manual movement leaves the cloud's cost as it is";
    auto stock = p->sql("SELECT stock_qty FROM public.catalog_items WHERE sku = 'MCB-40'");
    ASSERT_TRUE(stock);
    EXPECT_EQ((*stock)[0]["stock_qty"], 1);
    {
        auto g = db::lock_database(database);
        ASSERT_TRUE(g);
        // The event id sent to the cloud is also the key of the local row, which ties the two
        // records together.
        auto synced = (*g)->query_i64("SELECT synced FROM inventory_movements WHERE event_id = ?1",
                                      sent["p_event_id"].get<std::string>());
        ASSERT_TRUE(synced);
        EXPECT_EQ(*synced, std::optional<std::int64_t>(1));
    }
    // The installed calls are global and would carry over into later tests. Waiting for the pool
    // comes last, so no background task is still running when the local database and directory are
    // destroyed.
    cloud::set_cloud_rpc_calls({});
    cloud::set_quote_status_cloud_steps({});
    cloud::reset_cloud_auto_sync_for_tests();
    background_pool().waitForDone();
}

}  // namespace
}  // namespace zarem::ui::inventory
