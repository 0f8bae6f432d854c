// The builder's save against a project of the cloud double, with the cloud
// procedures installed as the program installs them: the cloud's pricing
// policy has the last word on a Sales submission.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/rpc_actions.h"
#include "cloud/session.h"
#include "db/quotes.h"
#include "models/money.h"
#include "quote_task_support.h"
#include "quote_view_support.h"
#include "support/cloud_double.h"
#include "ui/app/startup.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quote_tasks.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using nlohmann::json;
using testing::QuoteSeed;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// Drives the quote builder against a project of the cloud double and checks what a save or an
// approval leaves on both sides. Two fixtures open a project, seed and sign in one user, install
// the cloud procedures and give the view the same user. The Sales fixture then puts its own push
// and procedure steps in place, while the Manager fixture keeps the installed ones. A test stores
// a local quotation, loads it into the builder, starts the action and waits for the view's busy
// flag to drop. Only then does it compare the local status, the toast and the project's rows or
// recorded requests.
class QuoteCloudOnline : public testing::QuoteViewTest {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(double_);
        QuoteViewTest::SetUp();
        auto p = double_.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        test::SeedUser u;
        u.email = "kd@zarem.test";
        u.role = UserRole::Sales;
        auto seeded = project.seed({u});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        user = seeded->users[0];
        ASSERT_TRUE(project.sign_in(user, UserRole::Sales, "Lan"));
        app::install_cloud_procedures();
        // Comes after install_cloud_procedures, so that the test's steps are the ones in place
        // when a save runs.
        install_test_steps();
        seed = QuoteSeed(database);
        set_quotes_view_role(*view, UserRole::Sales);
        set_quotes_view_current_user(*view, user.id, "Lan", user.email, "");
        settle();
    }
    void TearDown() override {
        // GoogleTest calls TearDown for a skipped test too. The requirement check stands before
        // the base SetUp, so after a skip there is nothing for the base TearDown to undo.
        if (IsSkipped()) return;
        QuoteViewTest::TearDown();
        // These hooks are set through free functions and would outlive the test. The push step
        // captures this fixture, so a later test must not find it still installed.
        set_quote_cloud_calls({});
        cloud::set_cloud_rpc_calls({});
        cloud::set_quote_status_cloud_steps({});
    }
    // The push puts the header and its lines on the double; the procedure
    // goes through the real transport.
    void install_test_steps() {
        cloud::QuoteStatusCloudSteps steps;
        steps.push_quote_with_customer_to_cloud = [this](const db::SharedDatabase&, cloud::CloudSession& s,
                                                         UserRole, const QuoteBundle& b, const std::string& status,
                                                         bool inventory) -> Result<std::int64_t> {
            // A second push of the same code and version lands on the existing row and changes its
            // status alone. DO UPDATE also makes RETURNING give an id in that case, where DO
            // NOTHING would return no row for the lookup below.
            auto head = project.sql(
                "INSERT INTO public.quotes (quote_code, version, status, inventory_deducted, created_by) "
                "VALUES ($1, $2, $3, $4, $5::uuid) ON CONFLICT (quote_code, version) DO UPDATE "
                "SET status = excluded.status RETURNING id",
                json::array({b.quote.quote_code, b.quote.version, status, inventory, s.user_id}));
            if (!head) return std::unexpected(head.error());
            const std::int64_t id = (*head)[0]["id"].get<std::int64_t>();
            for (const QuoteItem& l : b.items)
                ZTRY(project.sql("INSERT INTO public.quote_items (quote_id, item_name, quantity, unit_price, "
                                 "cost_price, floor_price) VALUES ($1, $2, $3, $4, $5, $6)",
                                 json::array({id, l.item_name, l.quantity, l.unit_price, l.cost_price, l.floor_price})));
            return id;
        };
        // Unlike the push, this step sends a request, so the project's own procedure decides the
        // status. An error goes back unchanged, and a success always carries a reply inside the
        // optional.
        steps.call_submit_or_approve_quote_rpc = [](cloud::CloudSession& s, std::int64_t id,
                                                    const std::string& action,
                                                    const std::string& reason) -> cloud::CloudRpcResult {
            auto reply = cloud::post_cloud_rpc(s, "submit_or_approve_quote",
                                               cloud::write_submit_or_approve_quote_rpc_payload(id, action, reason),
                                               cloud::kQuoteStatusFailure);
            if (!reply) return std::unexpected(reply.error());
            return std::optional<json>(std::move(*reply));
        };
        cloud::set_quote_status_cloud_steps(std::move(steps));
    }

    test::CloudDouble double_;
    test::CloudProject project;
    test::SeededUser user;
    QuoteSeed seed;
};

TEST_F(QuoteCloudOnline, TheCloudsStricterMarginHoldsASubmissionTheLocalCheckPassed) {
    // Locally within policy (cost 800, floor 1000, sold at 1200); the cloud
    // asks a 50 % margin.
    ASSERT_TRUE(project.sql("UPDATE public.company_settings SET min_margin_pct = 50 WHERE id = 1"));
    const std::int64_t item = seed.add_item("MAY-CL", 800, 1000);
    // Stored as a draft created by the signed-in user. Its margin on the selling price is (1200 -
    // 800) / 1200, about 33 %, which is under the 50 % just set in the cloud.
    Quote q = seed.store_quote("BG-CL", 1, {QuoteSeed::line_of(item, "Máy", 1, 1200)}, QuoteStatus::Draft, user.id);
    load_quote_into_builder(*view, seed.load(q.id), default_company_settings(), {});
    settle();

    request_quote_status_change(*view, QuoteStatus::Sent, true);
    // The status change goes on after the call returns. Reading the statuses before busy drops
    // could still find the draft.
    ASSERT_TRUE(wait_until([&] { return !view->busy; }, 20000));
    settle();
    // Sent was asked for, yet both the local row and the builder's saved status must take over the
    // cloud's answer.
    EXPECT_EQ(seed.status_of(q.id), "pending_approval");
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::PendingApproval);
    // The cloud's margin reason, as a Sales user may see it: the seller
    // holds no costs, so the toast says that rather than a floor breach.
    EXPECT_EQ(view->builder().price_notice(), (std::vector<std::string>{kMaskedQuoteCostViolationMessage}));
    EXPECT_EQ(toast_texts(view.get()).back(),
              "Đã lưu BG-CL.1 ở trạng thái Chờ duyệt giá (tài khoản Kinh doanh không nắm giá vốn nên chưa tự kiểm "
              "được biên lợi nhuận — cần Quản lý duyệt giá bán).");
    auto cloud_row = project.sql("SELECT status FROM public.quotes WHERE quote_code = 'BG-CL'");
    ASSERT_TRUE(cloud_row);
    EXPECT_EQ((*cloud_row)[0]["status"], "pending_approval");
}


// A Manager approving in the builder a quotation the cloud knows: the real
// procedure call as the program installs it.
class QuoteApprovalOnline : public testing::QuoteViewTest {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(double_);
        QuoteViewTest::SetUp();
        // The request log is kept because the test below looks for the procedure call in it.
        auto p = double_.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        test::SeedUser u;
        u.email = "ql@zarem.test";
        u.role = UserRole::Manager;
        auto seeded = project.seed({u});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        user = seeded->users[0];
        ASSERT_TRUE(project.sign_in(user, UserRole::Manager, "Chị Hà"));
        // No test steps follow here: the quotation is put in the project by SQL, so no push has to
        // be replaced.
        app::install_cloud_procedures();
        seed = QuoteSeed(database);
        set_quotes_view_role(*view, UserRole::Manager);
        set_quotes_view_current_user(*view, user.id, "Chị Hà", user.email, "");
        settle();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        QuoteViewTest::TearDown();
        set_quote_cloud_calls({});
        cloud::set_cloud_rpc_calls({});
        cloud::set_quote_status_cloud_steps({});
    }

    test::CloudDouble double_;
    test::CloudProject project;
    test::SeededUser user;
    QuoteSeed seed;
};

TEST_F(QuoteApprovalOnline, ApprovingAQuotationWithACloudIdCallsTheProcedure) {
    auto head = project.sql("INSERT INTO public.quotes (quote_code, version, status) "
                            "VALUES ('BG-DUYET', 1, 'pending_approval') RETURNING id");
    ASSERT_TRUE(head) << head.error().full_text();
    const std::int64_t cloud_id = (*head)[0]["id"].get<std::int64_t>();
    Quote q = seed.store_quote("BG-DUYET", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::PendingApproval);
    // The cloud id is stored before seed.load reads the quotation back, so that the loaded bundle
    // can carry it.
    ASSERT_TRUE(db::set_quote_cloud_id(database, q.id, cloud_id));
    load_quote_into_builder(*view, seed.load(q.id), default_company_settings(), {});
    settle();

    approve_open_quote_price_exception(*view, q.id, "BG-DUYET.1", true);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }, 20000));
    settle();
    EXPECT_EQ(seed.status_of(q.id), "sent");
    auto entries = project.requests();
    ASSERT_TRUE(entries);
    const json* call = nullptr;
    // No break, so the last matching request wins. The pointer refers into entries, which lives
    // until the end of the test.
    for (const json& e : *entries)
        if (e["path"].get<std::string>().ends_with("/rest/v1/rpc/submit_or_approve_quote")) call = &e;
    ASSERT_NE(call, nullptr) << entries->dump();
    // The body is compared as text, so key order and spacing count too. An approval sends its lost
    // reason as an empty string rather than leaving the key out.
    EXPECT_EQ((*call)["body"], "{\"p_quote_id\":" + std::to_string(cloud_id) +
                                   ",\"p_action\":\"approve\",\"p_lost_reason\":\"\"}");
    EXPECT_EQ((*call)["status"], 200) << (*call).dump();
    EXPECT_EQ(toast_texts(view.get()).back(), "Đã duyệt ngoại lệ giá cho báo giá BG-DUYET.1 (chuyển sang Đã gửi).");
}

}  // namespace
}  // namespace zarem::ui::quote_builder
