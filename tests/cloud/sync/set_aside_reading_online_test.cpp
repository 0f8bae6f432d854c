// A project that still holds a row written before the server refused
// non-finite numbers: the row reads back as "NaN", and a whole run pulls
// the rest of its table, names that row to the user and keeps the cursor
// so the row is tried again once someone mends it.
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/sync/pull_cursor.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "sync_online_fixture.h"

namespace zarem::cloud {
namespace {

using db::test_sync::text_of;
using nlohmann::json;

class SetAsideReadingOnline : public test_online::SyncStepOnline {
protected:
    Result<CloudSyncSummary> sync() { return run_cloud_sync_steps(database, load_cloud_session(), false); }
    std::string stored_cursor() {
        return text_of(database, "SELECT COALESCE((SELECT value FROM app_meta WHERE key = '" +
                                     std::string(kCloudLastPullCursorKey) + "'), 'none')");
    }
    std::string local_qty(const std::string& sku) {
        return text_of(database, "SELECT COALESCE((SELECT CAST(requested_qty AS TEXT) FROM sourcing_requests "
                                 "WHERE cloud_id IS NOT NULL AND sku = '" + sku + "'), 'none')");
    }
    void cloud_sql(const std::string& statement) {
        auto r = project.sql(statement, json::array());
        ASSERT_TRUE(r) << statement << ": " << r.error().full_text();
    }
};

TEST_F(SetAsideReadingOnline, ANonFiniteNumberSetsItsRowAsideAndThePullCompletes) {
    // An Accountant sends no sourcing requests, so only the pull reads them.
    sign_in_as(UserRole::Accountant);
    auto seeded = project.seed({}, json{{"sourcing_requests", json::array({
                                                                 {{"sku", "VT-1"}, {"requested_qty", 1}},
                                                                 {{"sku", "VT-2"}, {"requested_qty", 2}},
                                                                 {{"sku", "VT-3"}, {"requested_qty", 3}},
                                                             })}});
    ASSERT_TRUE(seeded) << seeded.error().full_text();
    auto first = sync();
    ASSERT_TRUE(first) << first.error().full_text();
    EXPECT_TRUE(first->set_aside_rows.empty());
    const std::string cursor = stored_cursor();
    ASSERT_NE(cursor, "none");

    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {{"NaN", "'NaN'"}, {"Infinity", "'Infinity'"}, {"-Infinity", "'-Infinity'"}};
    // The row as an older project holds it: written past the check.
    ASSERT_NO_FATAL_FAILURE(
        cloud_sql("ALTER TABLE public.sourcing_requests DROP CONSTRAINT requested_qty_finite"));
    double good = 30;
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(cloud_sql(std::string("UPDATE public.sourcing_requests SET requested_qty = ") +
                                          c.value + ", updated_at = now() WHERE sku = 'VT-2'"));
        ASSERT_NO_FATAL_FAILURE(cloud_sql("UPDATE public.sourcing_requests SET requested_qty = " +
                                          std::to_string(good) + ", updated_at = now() WHERE sku = 'VT-3'"));
        auto run = sync();
        ASSERT_TRUE(run) << c.name << ": " << run.error().full_text();
        ASSERT_EQ(run->set_aside_rows.size(), 1u) << c.name;
        EXPECT_EQ(run->set_aside_rows[0].table, "Yêu cầu tìm nguồn hàng") << c.name;
        EXPECT_EQ(run->set_aside_rows[0].code, "VT-2") << c.name;
        EXPECT_NE(run->set_aside_rows[0].why.find("requested_qty"), std::string::npos)
            << c.name << ": " << run->set_aside_rows[0].why;
        // The row beside it lands; the bad one keeps what this file had.
        EXPECT_EQ(local_qty("VT-3"), std::to_string(static_cast<int>(good)) + ".0") << c.name;
        EXPECT_EQ(local_qty("VT-1"), "1.0") << c.name;
        EXPECT_EQ(local_qty("VT-2"), "2.0") << c.name;
        EXPECT_EQ(stored_cursor(), cursor) << c.name;
        good += 1;
    }

    // Mended without a newer time: only the kept cursor brings it again.
    ASSERT_NO_FATAL_FAILURE(cloud_sql("UPDATE public.sourcing_requests SET requested_qty = 5 WHERE sku = 'VT-2'"));
    auto mended = sync();
    ASSERT_TRUE(mended) << mended.error().full_text();
    EXPECT_TRUE(mended->set_aside_rows.empty());
    EXPECT_EQ(local_qty("VT-2"), "5.0");
    EXPECT_NE(stored_cursor(), cursor);
}

}  // namespace
}  // namespace zarem::cloud
