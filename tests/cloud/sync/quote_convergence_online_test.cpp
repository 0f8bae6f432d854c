// A Sales user's quotation and the cloud meeting again after the cloud moved
// on where this user may no longer follow: a manager decided on it, or the
// admin deleted a catalog item one of its lines names. One project of the
// double per case, the Sales user's real database file, whole runs.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/rpc_actions.h"
#include "cloud/sync/quote_push.h"
#include "cloud/sync/rpc_calls.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/quote_ops.h"
#include "db/quotes.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "sync_online_fixture.h"
#include "utils/timestamps.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

class QuoteConvergenceOnline : public test_online::SyncStepOnline {
protected:
    void SetUp() override {
        SyncStepOnline::SetUp();
        if (IsSkipped()) return;
        user = sign_in_as(UserRole::Sales);
    }

    Result<CloudSyncSummary> run() { return run_cloud_sync_steps(database, load_cloud_session(), false); }

    // A quotation of the signed-in user, written here as the builder does.
    void local_quote(const std::string& line_sku) {
        exec(database, "INSERT INTO quotes (quote_code, version, status, issue_date, notes, created_by_id, updated_at) "
                       "VALUES ('BG-1', 1, 'draft', '2026-03-01', 'bản đầu', '" +
                           user.id + "', '" + utc_now_rfc3339() +
                           "');"
                           "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, quantity, unit_price, "
                           "line_total) VALUES (1, 1, '" +
                           line_sku + "', 'Van bi', 2, 100000, 200000)");
    }

    // An edit here, later than anything the cloud holds.
    void edit_notes(const std::string& notes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        exec(database, "UPDATE quotes SET notes = '" + notes + "', updated_at = '" + utc_now_rfc3339() + "'");
    }

    test::SeededUser user;
};

// The manager decided on the quotation on the cloud (approved it, or let a
// price exception through as sent) before the Sales user's edit reached it:
// the edit cannot go up, so the local copy takes the cloud's and the run
// says which quotation's edit was not applied. Both sides then stay equal.
TEST_F(QuoteConvergenceOnline, AnEditTheCloudNoLongerTakesGivesWayAndIsReported) {
    for (const char* status : {"approved", "sent"}) {
        SCOPED_TRACE(status);
        SetUp();
        local_quote("VAN-01");
        auto first = run();
        ASSERT_TRUE(first) << first.error().full_text();
        ASSERT_EQ(cloud_text("SELECT status AS v FROM public.quotes"), "draft");

        ASSERT_TRUE(project.sql("UPDATE public.quotes SET status = $1, approved_by = 'Quản lý', notes = 'bản duyệt'",
                                json::array({status})));
        edit_notes("sửa của Sales");

        auto second = run();
        ASSERT_TRUE(second) << second.error().full_text();
        EXPECT_EQ(second->unsent_quote_edits, std::vector<std::string>{"BG-1"});
        const std::string summary = format_cloud_sync_result_summary(*second);
        EXPECT_NE(summary.find("BG-1"), std::string::npos) << summary;
        EXPECT_NE(summary.find("không được áp dụng"), std::string::npos) << summary;
        EXPECT_EQ(text_of(database, "SELECT status || '|' || notes FROM quotes"), std::string(status) + "|bản duyệt");
        EXPECT_EQ(cloud_text("SELECT status || '|' || notes AS v FROM public.quotes"),
                  std::string(status) + "|bản duyệt");

        auto third = run();
        ASSERT_TRUE(third) << third.error().full_text();
        EXPECT_TRUE(third->unsent_quote_edits.empty());
        EXPECT_EQ(third->pushed_quotes, 0u);
        EXPECT_EQ(text_of(database, "SELECT status || '|' || notes FROM quotes"), std::string(status) + "|bản duyệt");
    }
}

// The Sales copy closed while the cloud's is still open the other way: the
// cloud waits for a manager's decision where this copy reads approved, or
// the cloud's is a draft again where this copy was superseded. The push
// cannot send such an edit; the local copy gives way and says so, rather
// than staying newer than the cloud for good.
TEST_F(QuoteConvergenceOnline, AClosedCopyTheCloudStillHoldsOpenGivesWayAndIsReported) {
    struct Case {
        const char* cloud_status;
        const char* local_status;
    };
    for (const Case& c : {Case{"pending_approval", "approved"}, Case{"draft", "superseded"},
                          Case{"negotiating", "approved"}}) {
        SCOPED_TRACE(std::string(c.cloud_status) + " / " + c.local_status);
        SetUp();
        local_quote("VAN-01");
        auto first = run();
        ASSERT_TRUE(first) << first.error().full_text();
        ASSERT_TRUE(project.sql("UPDATE public.quotes SET status = $1, notes = 'bản Cloud'",
                                json::array({c.cloud_status})));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        exec(database, std::string("UPDATE quotes SET status = '") + c.local_status + "', notes = 'sửa của Sales', " +
                           "updated_at = '" + utc_now_rfc3339() + "'");

        auto second = run();
        ASSERT_TRUE(second) << second.error().full_text();
        EXPECT_EQ(second->unsent_quote_edits, std::vector<std::string>{"BG-1"});
        const std::string cloud_row = std::string(c.cloud_status) + "|bản Cloud";
        EXPECT_EQ(text_of(database, "SELECT status || '|' || notes FROM quotes"), cloud_row);
        EXPECT_EQ(cloud_text("SELECT status || '|' || notes AS v FROM public.quotes"), cloud_row);

        auto third = run();
        ASSERT_TRUE(third) << third.error().full_text();
        EXPECT_TRUE(third->unsent_quote_edits.empty());
        EXPECT_EQ(text_of(database, "SELECT status || '|' || notes FROM quotes"), cloud_row);
    }
}

// The admin deleted the catalog item a Sales quotation line names. The Sales
// run reads the stored SKU map (it fetches no catalog list): the deleted
// item leaves it, the line goes up without the link, and no later run is
// refused.
TEST_F(QuoteConvergenceOnline, ALineWhoseItemWasDeletedIsSentWithoutTheLink) {
    const std::int64_t item =
        (*project.sql("INSERT INTO public.catalog_items (sku, name) VALUES ('VAN-01', 'Van bi') RETURNING id"))[0]
                                                                                                              ["id"];
    ASSERT_TRUE(run());
    ASSERT_NE(text_of(database, "SELECT value FROM app_meta WHERE key = 'cloud_catalog_sku_id_map'")
                  .find("\"van-01\":" + std::to_string(item)),
              std::string::npos);
    local_quote("VAN-01");
    auto first = run();
    ASSERT_TRUE(first) << first.error().full_text();
    ASSERT_EQ(cloud_text("SELECT catalog_item_id::text AS v FROM public.quote_items"), std::to_string(item));

    // The admin's deletion as it lands on the cloud: the row goes, its
    // tombstone stays for every installation.
    ASSERT_TRUE(project.sql("DELETE FROM public.catalog_items WHERE id = $1", json::array({item})));
    ASSERT_TRUE(project.sql("INSERT INTO public.deleted_records (entity_type, entity_key, deleted_at) "
                            "VALUES ('catalog', 'VAN-01', $1)",
                            json::array({utc_now_rfc3339()})));
    edit_notes("thêm ghi chú");

    for (int i = 0; i < 2; ++i) {
        auto later = run();
        ASSERT_TRUE(later) << "run " << i << ": " << later.error().full_text();
    }
    EXPECT_EQ(cloud_text("SELECT notes || '|' || coalesce(i.catalog_item_id::text, 'none') AS v FROM public.quotes q "
                         "JOIN public.quote_items i ON i.quote_id = q.id"),
              "thêm ghi chú|none");
    EXPECT_EQ(text_of(database, "SELECT value FROM app_meta WHERE key = 'cloud_catalog_sku_id_map'").find("van-01"),
              std::string::npos);
}

// Another installation converted the quotation on the cloud (its order
// stands, the quotation is approved) while a Manager here changed its
// lines: the cloud refuses lines that would leave the order's unaccounted
// for, so the Manager's copy gives way and the run names the quotation,
// rather than failing every run or the change vanishing unsaid.
class ConvertedQuoteEditOnline : public QuoteConvergenceOnline {
protected:
    void SetUp() override {
        SyncStepOnline::SetUp();
        if (IsSkipped()) return;
        user = sign_in_as(UserRole::Manager);
    }
};

TEST_F(ConvertedQuoteEditOnline, ALineChangeTheOrderClosedOutGivesWayAndIsNamed) {
    local_quote("VAN-01");
    auto first = run();
    ASSERT_TRUE(first) << first.error().full_text();
    const std::string cloud_id = cloud_text("SELECT id::text AS v FROM public.quotes");
    // The other installation's conversion as it lands: its order, and the
    // quotation closed by it.
    ASSERT_TRUE(project.sql("INSERT INTO public.sales_orders (so_code, quote_id, status) VALUES ('SO-1', $1, 'confirmed')",
                            json::array({std::stoll(cloud_id)})));
    ASSERT_TRUE(project.sql("UPDATE public.quotes SET status = 'approved'"));

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    exec(database, "UPDATE quote_items SET quantity = 5, line_total = 500000; UPDATE quotes SET updated_at = '" +
                       utc_now_rfc3339() + "'");
    auto second = run();
    ASSERT_TRUE(second) << second.error().full_text();
    EXPECT_EQ(second->unsent_quote_edits, std::vector<std::string>{"BG-1"});
    EXPECT_EQ(cloud_text("SELECT q.status || '|' || i.quantity::text AS v FROM public.quotes q "
                         "JOIN public.quote_items i ON i.quote_id = q.id"),
              "approved|2");
    EXPECT_EQ(text_of(database, "SELECT q.status || '|' || CAST(i.quantity AS TEXT) FROM quotes q "
                                "JOIN quote_items i ON i.quote_id = q.id"),
              "approved|2.0");

    auto third = run();
    ASSERT_TRUE(third) << third.error().full_text();
    EXPECT_TRUE(third->unsent_quote_edits.empty());
    EXPECT_EQ(third->pushed_quotes, 0u);
}

// "Lưu & Gửi khách" by Sales carries the save to the cloud with the submit
// and stores the server's verdict here: the next run finds nothing of it
// unsent and reports no edit that was not applied.
TEST_F(QuoteConvergenceOnline, ASaveAndSendLeavesNothingUnsentForTheNextRun) {
    // The status change's steps as the program installs them at start-up.
    install_quote_status_push();
    install_cloud_sync_rpc_calls();
    struct Reset {
        ~Reset() { set_quote_status_cloud_steps({}); }
    } reset;
    local_quote("VAN-01");
    auto first = run();
    ASSERT_TRUE(first) << first.error().full_text();
    // The Sales copy, without the costs, cannot pass the margin here; the
    // server, holding them, lets the prices through and stores it as sent.
    exec(database, "UPDATE company_settings SET min_margin_pct = 10");
    ASSERT_TRUE(project.sql("INSERT INTO public.catalog_items (sku, name, cost_price, sell_price) "
                            "VALUES ('VAN-01', 'Van bi', 50000, 100000)"));
    auto loaded = db::load_quote_with_customer_and_items(database, 1);
    ASSERT_TRUE(loaded && *loaded);
    b2b::SaveQuoteInput input;
    input.header = (*loaded)->quote;
    input.header.notes = "gửi khách";
    input.lines = (*loaded)->items;
    input.target = QuoteStatus::Sent;
    input.cloud_submit = true;
    input.cloud = [this]() -> std::optional<b2b::QuoteCloudLink> {
        b2b::QuoteCloudLink link;
        link.change_quote_status = [this](std::int64_t id, const std::string& action, const std::string& reason) {
            return change_quote_status_on_cloud(database, load_cloud_session(), id, action, reason);
        };
        return link;
    };
    const Actor sales{UserRole::Sales, user.id, "Người dùng", user.email};
    auto saved = b2b::save_quote_with_price_check(database, sales, input);
    ASSERT_TRUE(saved) << saved.error().full_text();
    ASSERT_FALSE(saved->cloud_warning) << *saved->cloud_warning;
    ASSERT_EQ(cloud_text("SELECT notes AS v FROM public.quotes"), "gửi khách");
    ASSERT_EQ(saved->header.status, QuoteStatus::Sent) << "the server's verdict taken here";

    auto next = run();
    ASSERT_TRUE(next) << next.error().full_text();
    EXPECT_TRUE(next->unsent_quote_edits.empty()) << format_cloud_sync_result_summary(*next);
    EXPECT_EQ(text_of(database, "SELECT notes FROM quotes"), "gửi khách");
    EXPECT_EQ(cloud_text("SELECT notes AS v FROM public.quotes"), "gửi khách");
}

}  // namespace
}  // namespace zarem::cloud
