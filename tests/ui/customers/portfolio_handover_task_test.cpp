/*
 * Runs the hand-over task against a temporary local file and a fake cloud, and checks what is
 * sent, what changes in the file and which counts come back. The fixture seeds Lan with two
 * customers and one draft quote; tests set the session and, where it matters, the reply in the
 * fake's state. Permission comes first, the cloud second and the local file last, so a refusal or
 * a cloud failure leaves the file as it was, while a local failure comes after the cloud has been
 * called. The last test stands apart and checks only the notice text.
 */
#include "ui/customers/portfolio_handover_task.h"

#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "cloud/fake_portfolio_cloud.h"
#include "support/test_support.h"

namespace zarem::ui::customers {
namespace {

using cloud::test_support::FakePortfolioCloud;
using cloud::test_support::FakePortfolioCloudState;
using cloud::test_support::signed_in_session;

const Actor kManager{UserRole::Manager, "u-man", "Quản lý", "ql@example.vn"};

class PortfolioHandoverTask : public ::testing::Test {
protected:
    void SetUp() override {
        exec("INSERT INTO customers (name, owner_sales_id, owner_sales_name) VALUES "
             "('KH 1', 'u-lan', 'Lan'), ('KH 2', 'u-lan', 'Lan'), ('KH 3', '', 'Hùng');"
             "INSERT INTO quotes (quote_code, issue_date, status, created_by_id, created_by_name) VALUES "
             "('BG-1', '2025-03-01', 'draft', 'u-lan', 'Lan');");
    }
    void exec(const std::string& sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(sql));
    }
    // Returns -1 when the query fails or gives no value, so a check for 0 moved customers can't
    // pass by accident.
    std::int64_t moved_customers() {
        auto db = db::lock_database(database);
        auto n = (*db)->query_i64("SELECT COUNT(*) FROM customers WHERE owner_sales_id = 'u-tu'");
        return n && *n ? **n : -1;
    }
    ReassignPortfolioRequest request(const Actor& actor) const {
        ReassignPortfolioRequest r;
        r.from_id = "u-lan";
        r.from_name = "Lan";
        r.to_id = "u-tu";
        r.to_name = "Tú";
        r.receiver_label = "Tú";
        r.database = database;
        r.actor = actor;
        return r;
    }

    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir);
    // The test and the fake share this state: what a test sets before the call is seen by the
    // fake, and the sent count can be read afterwards.
    std::shared_ptr<FakePortfolioCloudState> state = std::make_shared<FakePortfolioCloudState>();
    FakePortfolioCloud cloud{state};
};

TEST_F(PortfolioHandoverTask, OfflineChangesOnlyTheLocalFileAndAsksForASync) {
    state->session.storage_mode = StorageMode::Offline;
    // Read before the task runs; only the difference is checked, so requests counted earlier in
    // the same process do not matter.
    const auto syncs = cloud::cloud_auto_sync_request_count();
    auto counts = reassign_sales_portfolio_task(request({UserRole::Admin, "", "", ""}), cloud);
    ASSERT_TRUE(counts) << counts.error().message;
    EXPECT_EQ(*counts, (b2b::PortfolioScopeCounts{2, 1, 0, 0, 0}));
    EXPECT_EQ(state->sent_count(), 0u);
    EXPECT_EQ(moved_customers(), 2);
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), syncs + 1);
}

TEST_F(PortfolioHandoverTask, OnlineTheCloudGoesFirstAndTheLocalCountsAreReturned) {
    state->session = signed_in_session(UserRole::Manager);
    // The reply claims 7 customers and 9 quotes, which the seeded file can't produce, so a result
    // of {2, 1, 0, 0, 0} shows that the cloud's counts are not passed on.
    state->reply = cloud::CloudHttpResponse{R"({"customers":7,"quotations":9})", 200};
    auto counts = reassign_sales_portfolio_task(request(kManager), cloud);
    ASSERT_TRUE(counts) << counts.error().message;
    EXPECT_EQ(state->sent_count(), 1u);
    EXPECT_EQ(*counts, (b2b::PortfolioScopeCounts{2, 1, 0, 0, 0}));
    EXPECT_EQ(moved_customers(), 2);
}

TEST_F(PortfolioHandoverTask, RefusalsAndCloudFailuresLeaveTheFileAlone) {
    // The sent field separates refusals made before the call (0) from failures of the call itself
    // (1).
    struct Case {
        const char* what;
        UserRole session_role;
        Actor actor;
        Result<cloud::CloudHttpResponse> reply;
        std::size_t sent;
        const char* error_start;
    };
    const Case cases[] = {
        // The view's role when the confirm was made decides, whatever the
        // session says now.
        {"actor is Sales", UserRole::Admin, {UserRole::Sales, "u-7", "", ""}, cloud::CloudHttpResponse{"", 204}, 0,
         "Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales."},
        {"session role is Accountant", UserRole::Accountant, kManager, cloud::CloudHttpResponse{"", 204}, 0,
         "Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales."},
        {"reply not JSON", UserRole::Manager, kManager, cloud::CloudHttpResponse{"OK", 200}, 1,
         "Phản hồi JSON từ RPC reassign_sales_portfolio_rpc không hợp lệ"},
        {"HTTP error", UserRole::Manager, kManager, cloud::CloudHttpResponse{R"({"message":"boom"})", 500}, 1,
         "Bàn giao danh mục Sales trên Cloud thất bại (HTTP 500)"},
        {"transport", UserRole::Manager, kManager, std::unexpected(Error("Mất kết nối.")), 1, "Mất kết nối."},
    };
    for (const Case& c : cases) {
        // A new state per case starts the sent count at zero. The local file is shared by all
        // cases, which works because none of them may change it.
        auto fresh = std::make_shared<FakePortfolioCloudState>();
        fresh->session = signed_in_session(c.session_role);
        fresh->reply = c.reply;
        FakePortfolioCloud fake(fresh);
        auto counts = reassign_sales_portfolio_task(request(c.actor), fake);
        ASSERT_FALSE(counts) << c.what;
        EXPECT_TRUE(counts.error().message.starts_with(c.error_start)) << c.what << ": " << counts.error().message;
        EXPECT_EQ(fresh->sent_count(), c.sent) << c.what;
        EXPECT_EQ(moved_customers(), 0) << c.what;
    }
}

TEST_F(PortfolioHandoverTask, ALocalFailureAfterTheCloudIsReportedAndNotUndone) {
    state->session = signed_in_session(UserRole::Admin);
    // Makes every customer update in the local file fail, which the task meets only after the
    // cloud call; the sent count of 1 below shows that order.
    exec("CREATE TRIGGER fail_customers BEFORE UPDATE ON customers BEGIN SELECT RAISE(ABORT, 'hỏng'); END;");
    auto counts = reassign_sales_portfolio_task(request(kManager), cloud);
    ASSERT_FALSE(counts);
    EXPECT_EQ(state->sent_count(), 1u);  // once, never repeated or reversed
}

TEST(PortfolioHandoverText, SuccessNoticeHasTheCountsInOrder) {
    // Five different numbers, so two swapped fields would show in the text.
    EXPECT_EQ(reassign_success_text("Tú", {1, 2, 3, 4, 5}),
              "Đã bàn giao cho Tú: 1 khách hàng, 2 báo giá mở, 3 đơn hàng mở, 4 hỏi giá tự do, 5 phiếu chờ xuất kho.");
}

}  // namespace
}  // namespace zarem::ui::customers
