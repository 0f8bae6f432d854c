// Two saves of one customer version: the fields the first save changed stay
// as it left them, those only the later one changed still go up, and its
// user is told of only the fields he changed that were not kept.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/sync/customer_push.h"
#include "cloud/sync/sync_online_fixture.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "db/change_marks.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

class CustomerConflictOnline : public test_online::SyncStepOnline {};

TEST_F(CustomerConflictOnline, OnlyTheFieldsBothChangedGiveWay) {
    struct Case {
        const char* name;
        const char* mine;    // SET of the local save
        const char* theirs;  // SET of the other user's save on the cloud
        const char* on_cloud;  // phone|credit_limit|note after the push
        std::vector<const char*> told;      // in the notice
        std::vector<const char*> not_told;  // never in it
    };
    const std::vector<Case> cases = {
        {"both changed the phone, only this user the credit limit", "phone = '0911', credit_limit = 200000000",
         "phone = '0922'", "0922|200000000|cũ", {"Khách K1", "Số điện thoại", "0911"}, {"Hạn mức nợ", "Ghi chú"}},
        {"different fields: both go up, nothing to tell", "credit_limit = 200000000", "phone = '0922'",
         "0922|200000000|cũ", {}, {}},
        {"the same field to the same value: nothing lost", "note = 'mới'", "note = 'mới'", "0900|0|mới", {}, {}},
        {"only a field the other changed: his value stays, this user told", "note = 'của tôi'", "note = 'của Sales'",
         "0900|0|của Sales", {"Ghi chú nội bộ", "của tôi"}, {"Số điện thoại", "Hạn mức nợ"}},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in_as(UserRole::Manager);
        auto made = project.sql("INSERT INTO public.customers (name, tax_code, phone, note) "
                                "VALUES ('Khách K1', '0101', '0900', 'cũ') RETURNING id, public.app_utc_text(updated_at) AS at");
        ASSERT_TRUE(made && !made->empty());
        const std::int64_t cloud_id = (*made)[0]["id"];
        const std::string at = (*made)[0]["at"];
        {
            // The copy the last pull left: the cloud's version, nothing waiting.
            auto db = db::lock_database_for_sync(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->execute("INSERT INTO customers (id, cloud_id, name, tax_code, phone, note, updated_at, "
                                       "cloud_updated_at) VALUES (1, ?1, 'Khách K1', '0101', '0900', 'cũ', ?2, ?2)",
                                       cloud_id, at));
        }
        exec(database, std::string("UPDATE customers SET ") + c.mine + ", updated_at = '2030-01-01T00:00:00Z'");
        ASSERT_TRUE(project.sql(std::string("UPDATE public.customers SET ") + c.theirs + " WHERE id = $1",
                                json::array({cloud_id})));
        auto pushed = push_customers_to_cloud(session, database, UserRole::Manager, std::nullopt);
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(cloud_text("SELECT phone || '|' || credit_limit || '|' || note AS v FROM public.customers"),
                  c.on_cloud)
            << c.name;
        EXPECT_EQ(text_of(database, "SELECT phone || '|' || credit_limit || '|' || note FROM customers"), c.on_cloud)
            << c.name << ": the copy holds what the cloud kept";
        const std::string told = pushed->unkept_edits.empty() ? "" : pushed->unkept_edits.front();
        EXPECT_EQ(pushed->unkept_edits.size(), c.told.empty() ? 0u : 1u) << c.name << ": " << told;
        for (const char* t : c.told) EXPECT_NE(told.find(t), std::string::npos) << c.name << ": " << told;
        for (const char* t : c.not_told) EXPECT_EQ(told.find(t), std::string::npos) << c.name << ": " << told;
        EXPECT_EQ(db::row_has_unacknowledged_change(*db::lock_database(database).value(), "customers", 1).value_or(true),
                  false)
            << c.name << ": nothing waits";
    }
}

}  // namespace
}  // namespace zarem::cloud
