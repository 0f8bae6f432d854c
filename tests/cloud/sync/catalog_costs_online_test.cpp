// An item's cost on the cloud against the copies of the installations: a
// copy whose costs were masked or wiped never writes them back, and a push
// carries the cost only when the cost changed on that installation. Against
// the loopback double, one project per case, real database files.
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/account/account_tasks.h"
#include "cloud/sync/catalog_push.h"
#include "cloud/sync/sync_run.h"
#include "cloud/sync/version_write.h"
#include "utils/timestamps.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "sync_online_fixture.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

constexpr const char* kCloudStamp = "2026-12-01T08:00:00Z";

class CatalogCostsOnline : public test_online::SyncStepOnline {
protected:
    // The item as another installation left it on the cloud.
    void put_item_on_cloud(std::int64_t cost, const std::string& stamp) {
        auto done = project.sql(
            "INSERT INTO public.catalog_items (sku, name, cost_price, latest_sourcing_cost, sell_price, floor_price, "
            "cost_updated_at, stock_qty) VALUES ('MK-01', 'Máy khoan', $1, $2, 7500000, 7000000, $3, 20)",
            json::array({cost, cost - 200000, stamp}));
        ASSERT_TRUE(done) << done.error().full_text();
    }

    json cloud_item() {
        auto rows = project.sql(
            "SELECT name, cost_price::bigint AS cost, latest_sourcing_cost::bigint AS sourcing, cost_updated_at AS at "
            "FROM public.catalog_items WHERE sku = 'MK-01'");
        EXPECT_TRUE(rows && rows->size() == 1);
        return rows && !rows->empty() ? (*rows)[0] : json::object();
    }

    // The items of every catalog batch sent since the log was cleared.
    std::vector<json> sent_items() {
        std::vector<json> out;
        for (const auto& e : log()) {
            const std::string path = e["path"];
            if (path.find("/rest/v1/rpc/upsert_catalog_items_metadata") == std::string::npos) continue;
            const json body = json::parse(std::string(e["body"]));
            for (const auto& item : body["p_items"]) out.push_back(item);
        }
        return out;
    }

    Result<CloudSyncSummary> run() { return run_cloud_sync_steps(database, load_cloud_session(), false); }
};

// One machine: Sales converts (the reservation stamps the item as edited
// here), signs out, and a Manager signs in on the same machine.
TEST_F(CatalogCostsOnline, ASignOutLeavesTheNextUserTheCloudsCosts) {
    put_item_on_cloud(6000000, kCloudStamp);
    test::SeedUser sales_user, manager_user;
    sales_user.email = "sales@zarem.test";
    sales_user.role = UserRole::Sales;
    sales_user.full_name = "Sơn";
    manager_user.email = "manager@zarem.test";
    manager_user.role = UserRole::Manager;
    manager_user.full_name = "Minh";
    auto seeded = project.seed({sales_user, manager_user});
    ASSERT_TRUE(seeded) << seeded.error().full_text();

    ASSERT_TRUE(project.sign_in(seeded->users[0], UserRole::Sales, "Sơn"));
    auto sales_run = run();
    ASSERT_TRUE(sales_run) << sales_run.error().full_text();
    ASSERT_EQ(text_of(database, "SELECT cost_price || '' FROM catalog_items WHERE sku = 'MK-01'"), "0")
        << "Sales holds no costs";
    exec(database, "UPDATE catalog_items SET reserved_qty = 2, updated_at = '2099-01-01T00:00:00Z' WHERE sku = 'MK-01'");

    const CloudSignOutOutcome out = run_cloud_sign_out_task(database, load_cloud_session(), true);
    ASSERT_FALSE(out.wipe_error_text) << *out.wipe_error_text;

    ASSERT_TRUE(project.sign_in(seeded->users[1], UserRole::Manager, "Minh"));
    clear_requests();
    auto manager_run = run();
    ASSERT_TRUE(manager_run) << manager_run.error().full_text();

    for (const json& item : sent_items())
        EXPECT_FALSE(item.contains("cost_price") || item.contains("cost_updated_at")) << item.dump();
    const json cloud = cloud_item();
    EXPECT_EQ(cloud["cost"], 6000000);
    EXPECT_EQ(cloud["at"], kCloudStamp);
    EXPECT_EQ(text_of(database, "SELECT cost_price || '|' || cost_updated_at FROM catalog_items WHERE sku = 'MK-01'"),
              fmt::format("6000000|{}", kCloudStamp))
        << "the Manager starts from the cloud's copy";
    EXPECT_EQ(text_of(database, "SELECT COUNT(*) || '' FROM catalog_items"), "1");
}

// A role that holds costs pushes an item it changed here; the cost group
// goes up only when the cost itself changed here, so an edit of another
// field never carries a cost another installation has set since.
TEST_F(CatalogCostsOnline, APushCarriesTheCostOnlyWhenItChangedHere) {
    struct Case {
        const char* name;
        UserRole role;
        const char* local_edit;  // run on the pulled copy
        bool cost_sent;
        std::int64_t cloud_cost_after;
        const char* first_stamp = kCloudStamp;  // the cost stamp this copy pulled
        bool other_first = true;                // another installation changes the cost before this push
    };
    const Case cases[] = {
        {"a name edit", UserRole::Manager,
         "UPDATE catalog_items SET name = 'Máy khoan mới', updated_at = '2099-01-01T00:00:00Z'", false, 6500000},
        {"a name edit by Purchasing", UserRole::Purchasing,
         "UPDATE catalog_items SET name = 'Máy khoan mới', updated_at = '2099-01-01T00:00:00Z'", false, 6500000},
        {"a scrubbed copy", UserRole::Admin,
         "UPDATE catalog_items SET cost_price = 0, latest_sourcing_cost = 0, cost_updated_at = '', "
         "name = 'Máy khoan mới', updated_at = '2099-01-01T00:00:00Z'",
         false, 6500000},
        {"an unreadable cost stamp", UserRole::Manager,
         "UPDATE catalog_items SET cost_price = 1, cost_updated_at = 'hôm qua', name = 'Máy khoan mới', "
         "updated_at = '2099-01-01T00:00:00Z'",
         false, 6500000},
        // The cost goes onto the version it was changed on: a cost another
        // installation changed first stays, however far ahead this stamp is.
        {"a cost changed here after another's", UserRole::Manager,
         "UPDATE catalog_items SET cost_price = 6200000, cost_updated_at = '2099-01-01T00:00:00Z', "
         "name = 'Máy khoan mới', updated_at = '2099-01-01T00:00:00Z'",
         true, 6500000},
        {"a cost changed here, nobody else's since", UserRole::Manager,
         "UPDATE catalog_items SET cost_price = 6200000, cost_updated_at = '2099-01-01T00:00:00Z', "
         "name = 'Máy khoan mới', updated_at = '2099-01-01T00:00:00Z'",
         true, 6200000, kCloudStamp, false},
        // The clock of this installation off the cloud's: the cost changed
        // here goes up whatever its stamp says against the stored one.
        {"a cost changed here by a clock 2 h behind", UserRole::Manager,
         "UPDATE catalog_items SET cost_price = 6200000, cost_updated_at = '2026-12-01T06:00:00Z', "
         "name = 'Máy khoan mới', updated_at = '2026-12-01T06:00:00Z'",
         true, 6200000, kCloudStamp, false},
        {"a cost changed here by a clock 10 s behind", UserRole::Manager,
         "UPDATE catalog_items SET cost_price = 6200000, cost_updated_at = '2026-12-01T07:59:50Z', "
         "name = 'Máy khoan mới', updated_at = '2026-12-01T07:59:50Z'",
         true, 6200000, kCloudStamp, false},
        {"a cost changed here by a clock 120 s ahead", UserRole::Manager,
         "UPDATE catalog_items SET cost_price = 6200000, cost_updated_at = '2026-12-01T08:02:00Z', "
         "name = 'Máy khoan mới', updated_at = '2026-12-01T08:02:00Z'",
         true, 6200000, kCloudStamp, false},
        {"a name edit on a copy whose cost a clock 120 s ahead stamped", UserRole::Manager,
         "UPDATE catalog_items SET name = 'Máy khoan mới'", false, 6500000, "2026-12-20T08:02:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        put_item_on_cloud(6000000, c.first_stamp);
        sign_in_as(c.role);
        auto first = run();
        ASSERT_TRUE(first) << first.error().full_text();
        ASSERT_EQ(text_of(database, "SELECT cost_price || '' FROM catalog_items WHERE sku = 'MK-01'"), "6000000");
        // Another installation changes the cost after this one's pull.
        if (c.other_first)
            ASSERT_TRUE(project.sql("UPDATE public.catalog_items SET cost_price = 6500000, "
                                    "cost_updated_at = '2026-12-20T08:00:00Z' WHERE sku = 'MK-01'"));
        exec(database, c.local_edit);
        clear_requests();
        auto pushed = push_catalog_to_cloud(session, database, c.role, {});
        ASSERT_TRUE(pushed) << pushed.error().full_text();

        const std::vector<json> items = sent_items();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]["name"], "Máy khoan mới");
        EXPECT_EQ(items[0].contains("cost_price"), c.cost_sent) << items[0].dump();
        EXPECT_EQ(items[0].contains("latest_sourcing_cost"), c.cost_sent) << items[0].dump();
        EXPECT_EQ(items[0].contains("cost_updated_at"), c.cost_sent) << items[0].dump();
        const json cloud = cloud_item();
        EXPECT_EQ(cloud["name"], "Máy khoan mới");
        EXPECT_EQ(cloud["cost"], c.cloud_cost_after);
    }
}

// A cost another user set first on the cloud stays there; the later user's
// other fields go up and he is told by the item's name that his cost was not
// kept, whatever his clock says. The copy then takes the cloud's cost, and
// the item stands on the version its own write left (from the write's
// answer, no read after it).
TEST_F(CatalogCostsOnline, ACostAnotherUserSetFirstIsNamedToTheLaterOne) {
    struct Case {
        const char* name;
        std::chrono::seconds clock;  // this installation's clock against the server's
        bool other_first;            // another user set the cost after this copy's pull
    };
    using std::chrono::hours;
    using std::chrono::seconds;
    const Case cases[] = {
        {"2 h behind, another's cost first", -hours(2), true},
        {"10 s behind, another's cost first", seconds(-10), true},
        {"on time, another's cost first", seconds(0), true},
        {"120 s ahead, another's cost first", seconds(120), true},
        {"2 h behind, nobody else's", -hours(2), false},
        {"120 s ahead, nobody else's", seconds(120), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        put_item_on_cloud(6000000, kCloudStamp);
        sign_in_as(UserRole::Manager);
        auto first = run();
        ASSERT_TRUE(first) << first.error().full_text();
        if (c.other_first)
            ASSERT_TRUE(project.sql("UPDATE public.catalog_items SET cost_price = 6500000, "
                                    "cost_updated_at = '2026-12-20T08:00:00Z' WHERE sku = 'MK-01'"));
        const std::string here = format_rfc3339_utc(std::chrono::system_clock::now() + c.clock);
        exec(database, fmt::format("UPDATE catalog_items SET cost_price = 6200000, cost_updated_at = '{0}', "
                                   "name = 'Máy khoan mới', updated_at = '{0}'",
                                   here));
        clear_requests();
        auto pushed = push_catalog_to_cloud(session, database, UserRole::Manager, {});
        ASSERT_TRUE(pushed) << pushed.error().full_text();

        const json cloud = cloud_item();
        EXPECT_EQ(cloud["name"], "Máy khoan mới") << "the other fields went up";
        EXPECT_EQ(cloud["cost"], c.other_first ? 6500000 : 6200000);
        const std::string notices = json(pushed->unkept_edits).dump();
        if (c.other_first) {
            ASSERT_EQ(pushed->unkept_edits.size(), 1u) << notices;
            EXPECT_EQ(pushed->unkept_edits[0],
                      unkept_edit_text("Vật tư MK-01 \"Máy khoan mới\"", "vật tư", {"Giá vốn"}));
        } else {
            EXPECT_TRUE(pushed->unkept_edits.empty()) << notices;
        }
        bool written = false;
        for (const auto& e : log()) {
            const std::string path = e["path"];
            if (written)
                EXPECT_EQ(path.find("updated_at"), std::string::npos) << "read after the write: " << path;
            written = written || path.find("/rest/v1/rpc/upsert_catalog_items_metadata") != std::string::npos;
        }
        EXPECT_TRUE(written);
        // Merged onto the other user's version, the row is the pull's to
        // bring; else it stands on the version its write left.
        if (!c.other_first)
            EXPECT_EQ(text_of(database, "SELECT base_at FROM row_changes WHERE tbl = 'catalog_items'"),
                      cloud_text("SELECT to_json(updated_at) #>> '{}' AS v FROM public.catalog_items WHERE sku = 'MK-01'"))
                << "the version the write left";
        auto after = run();
        ASSERT_TRUE(after) << after.error().full_text();
        EXPECT_EQ(text_of(database, "SELECT cost_price || '' FROM catalog_items WHERE sku = 'MK-01'"),
                  c.other_first ? "6500000" : "6200000")
            << "the copy holds the cloud's cost";
    }
}

// Sales holds no costs: its quotation's line goes up with cost 0 and the
// cloud stores the catalog's, so the Manager who reviews it on the same
// machine after a sign-out reads the margin from the catalog's cost.
TEST_F(CatalogCostsOnline, ASalesQuotationIsReviewedAgainstTheCatalogsCost) {
    put_item_on_cloud(6000000, kCloudStamp);
    test::SeedUser sales_user, manager_user;
    sales_user.email = "sales@zarem.test";
    sales_user.role = UserRole::Sales;
    sales_user.full_name = "Sơn";
    manager_user.email = "manager@zarem.test";
    manager_user.role = UserRole::Manager;
    manager_user.full_name = "Minh";
    auto seeded = project.seed({sales_user, manager_user});
    ASSERT_TRUE(seeded) << seeded.error().full_text();

    ASSERT_TRUE(project.sign_in(seeded->users[0], UserRole::Sales, "Sơn"));
    auto first = run();
    ASSERT_TRUE(first) << first.error().full_text();
    exec(database, "INSERT INTO quotes (quote_code, version, status, issue_date, updated_at, created_by_id) VALUES "
                   "('BG-GV-1', 1, 'pending_approval', '2026-12-10', '2099-01-01T00:00:00Z', '" +
                       seeded->users[0].id + "')");
    exec(database,
         "INSERT INTO quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, quantity, unit_price, "
         "cost_price, line_total) SELECT last_insert_rowid(), 1, c.id, 'MK-01', 'Máy khoan', 4, 7500000, 0, 30000000 "
         "FROM catalog_items c WHERE c.sku = 'MK-01'");
    auto sales_run = run();
    ASSERT_TRUE(sales_run) << sales_run.error().full_text();
    EXPECT_EQ(cloud_text("SELECT i.cost_price::text AS v FROM public.quote_items i JOIN public.quotes q "
                         "ON q.id = i.quote_id WHERE q.quote_code = 'BG-GV-1'"),
              "6000000");
    EXPECT_EQ(text_of(database, "SELECT cost_price || '' FROM quote_items"), "0") << "Sales still holds no cost";

    const CloudSignOutOutcome out = run_cloud_sign_out_task(database, load_cloud_session(), true);
    ASSERT_FALSE(out.wipe_error_text) << *out.wipe_error_text;
    ASSERT_TRUE(project.sign_in(seeded->users[1], UserRole::Manager, "Minh"));
    auto manager_run = run();
    ASSERT_TRUE(manager_run) << manager_run.error().full_text();
    EXPECT_EQ(text_of(database, "SELECT i.cost_price || '' FROM quote_items i JOIN quotes q ON q.id = i.quote_id "
                                "WHERE q.quote_code = 'BG-GV-1'"),
              "6000000");
}

// A Sales order reserves 2 of 20 on one machine; after the sync every
// installation counts the same 2 held, and an order not yet sent keeps its
// own reservation on its machine through a pull.
TEST_F(CatalogCostsOnline, AReservationCountsOnEveryInstallationOnceSynced) {
    put_item_on_cloud(6000000, kCloudStamp);
    test::SeedUser sales_user, manager_user;
    sales_user.email = "sales@zarem.test";
    sales_user.role = UserRole::Sales;
    sales_user.full_name = "Sơn";
    manager_user.email = "manager@zarem.test";
    manager_user.role = UserRole::Manager;
    manager_user.full_name = "Minh";
    auto seeded = project.seed({sales_user, manager_user});
    ASSERT_TRUE(seeded) << seeded.error().full_text();
    const auto reserved_here = [&] {
        return text_of(database, "SELECT stock_qty || '|' || reserved_qty FROM catalog_items WHERE sku = 'MK-01'");
    };

    ASSERT_TRUE(project.sign_in(seeded->users[0], UserRole::Sales, "Sơn"));
    auto first = run();
    ASSERT_TRUE(first) << first.error().full_text();
    // What a conversion on this machine leaves: the order's line and the item both hold 2.
    exec(database,
         "INSERT INTO sales_orders (so_code, customer_name, status, created_by_id, updated_at) VALUES "
         "('SO-GC-1', 'Công ty Hòa Bình', 'confirmed', '" + seeded->users[0].id + "', '2099-01-01T00:00:00Z');"
         "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) "
         "SELECT last_insert_rowid(), id, 'MK-01', 'Máy khoan', 2, 2 FROM catalog_items WHERE sku = 'MK-01';"
         "UPDATE catalog_items SET reserved_qty = 2, updated_at = '2099-01-01T00:00:00Z' WHERE sku = 'MK-01'");
    auto sales_run = run();
    ASSERT_TRUE(sales_run) << sales_run.error().full_text();
    EXPECT_EQ(cloud_text("SELECT reserved_qty::text AS v FROM public.catalog_items WHERE sku = 'MK-01'"), "2");
    auto again = run();
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_EQ(reserved_here(), "20.0|2.0") << "Sales";

    const CloudSignOutOutcome out = run_cloud_sign_out_task(database, load_cloud_session(), true);
    ASSERT_FALSE(out.wipe_error_text) << *out.wipe_error_text;
    ASSERT_TRUE(project.sign_in(seeded->users[1], UserRole::Manager, "Minh"));
    auto manager_run = run();
    ASSERT_TRUE(manager_run) << manager_run.error().full_text();
    EXPECT_EQ(reserved_here(), "20.0|2.0") << "the Manager sees Sales' reservation";

    // The Manager's own order holds 3 more; once sent, the cloud counts 5.
    exec(database,
         "INSERT INTO sales_orders (so_code, customer_name, status, updated_at) VALUES "
         "('SO-GC-2', 'Công ty Hòa Bình', 'confirmed', '2099-01-01T00:00:00Z');"
         "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) "
         "SELECT last_insert_rowid(), id, 'MK-01', 'Máy khoan', 3, 3 FROM catalog_items WHERE sku = 'MK-01';"
         "UPDATE catalog_items SET reserved_qty = reserved_qty + 3 WHERE sku = 'MK-01'");
    auto manager_push = run();
    ASSERT_TRUE(manager_push) << manager_push.error().full_text();
    EXPECT_EQ(cloud_text("SELECT reserved_qty::text AS v FROM public.catalog_items WHERE sku = 'MK-01'"), "5");
    EXPECT_EQ(reserved_here(), "20.0|5.0");
}

// An item new to the cloud goes up with its cost from a role that holds it.
TEST_F(CatalogCostsOnline, ANewItemGoesUpWithItsCost) {
    sign_in_as(UserRole::Purchasing);
    exec(database,
         "INSERT INTO catalog_items (sku, name, cost_price, cost_updated_at, stock_qty, updated_at) "
         "VALUES ('MK-01', 'Máy khoan', 6000000, '2026-12-01T08:00:00Z', 3, '2026-12-01T08:00:00Z')");
    auto pushed = push_catalog_to_cloud(session, database, UserRole::Purchasing, {});
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    const json cloud = cloud_item();
    EXPECT_EQ(cloud["cost"], 6000000);
    EXPECT_EQ(cloud["at"], kCloudStamp);
}

}  // namespace
}  // namespace zarem::cloud
