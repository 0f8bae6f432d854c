#include "db/record_cloud_ids.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::db {
namespace {

TEST(RecordCloudIds, PaymentCloudIdMarksSyncedExceptAVoidedRecord) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO payment_records (id, direction, ref_type, ref_id, amount, status, synced) VALUES "
            "(1, 'ar', 'so', 1, 100, 'posted', 0), (2, 'ar', 'so', 1, 100, ' VOIDED', 0), "
            "(3, 'ar', 'so', 1, 100, 'voided', 0);"));
    }
    struct Case {
        std::int64_t id;
        std::int64_t cloud_id;
        const char* expected;  // cloud_id:synced afterwards
    };
    const Case cases[] = {
        {1, 900, "900:1"},
        {3, 901, "901:0"},  // a void still has to reach the cloud
        {2, 0, "NULL:0"},   // no cloud id, nothing written
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(set_payment_record_cloud_id(shared, c.id, c.cloud_id)) << c.id;
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto v = (*db)->query_text("SELECT COALESCE(CAST(cloud_id AS TEXT), 'NULL') || ':' || synced FROM "
                                   "payment_records WHERE id = ?1",
                                   c.id);
        ASSERT_TRUE(v && *v) << c.id;
        EXPECT_EQ(**v, c.expected) << c.id;
    }
    EXPECT_TRUE(set_payment_record_cloud_id(shared, 99, 5)) << "an unknown row is no error";
}

}  // namespace
}  // namespace zarem::db
