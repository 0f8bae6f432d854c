/*
 * Approves quotations that wait on a price exception, first by calling the task directly on a test
 * database and then through the view action that runs it as a job. The task tests read the row
 * back after the call, so they compare what was stored with what was returned. The view tests
 * start an approval, wait until busy drops, let the event loop settle and then read toasts and
 * builder state. The rule behind them is that the database write decides success: trouble with the
 * cloud or with reading back afterwards only adds a warning.
 */
#include <QPlainTextEdit>

#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "db/quotes.h"
#include "quote_task_support.h"
#include "quote_view_support.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quote_tasks.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteDbTest;
using testing::QuoteSeed;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

class ApproveTaskTest : public QuoteDbTest {
protected:
    // The default approver has blanks on both sides, so a test that keeps it also covers trimming:
    // the stored name is expected to be "Chị Hà". The cloud calls go to the fixture's fake, which
    // is why tests can look up what was sent in cloud.recorded().
    ApproveQuoteInput input_for(std::int64_t id, std::string approver = "  Chị Hà ",
                                UserRole role = UserRole::Manager) {
        ApproveQuoteInput in;
        in.quote_id = id;
        in.approver_name = std::move(approver);
        in.role = role;
        in.cloud = cloud.as_calls();
        return in;
    }
    // The review note goes into the row after the Quote was built, so the returned copy does not
    // carry it. Load the row again to see it.
    Quote pending_quote(const std::string& code) {
        Quote q = seed.store_quote(code, 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::PendingApproval);
        seed.exec("UPDATE quotes SET internal_review_note = 'Dưới giá sàn' WHERE id = " + std::to_string(q.id));
        return q;
    }
};

TEST_F(ApproveTaskTest, APendingQuotationIsSentAndSigned) {
    Quote q = pending_quote("BG-A");
    // The two minutes reappear in the expected 03:02:00Z, so the stamp has to be taken from the
    // clock when approving, not when the row was stored.
    clock.advance(std::chrono::minutes(2));
    // The counter is compared with its own earlier value, so requests made before this point do
    // not matter.
    const std::uint64_t syncs = cloud::cloud_auto_sync_request_count();
    auto out = approve_price_exception_task(database, input_for(q.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    const Quote stored = seed.load(q.id).quote;
    EXPECT_EQ(stored.status, QuoteStatus::Sent);
    EXPECT_EQ(stored.approved_by, "Chị Hà");
    EXPECT_EQ(stored.approved_at, "2025-03-07T03:02:00Z");
    EXPECT_EQ(stored.updated_at, stored.approved_at);
    EXPECT_EQ(stored.internal_review_note, "");
    ASSERT_TRUE(out->bundle.has_value());
    EXPECT_EQ(out->bundle->quote.status, QuoteStatus::Sent);
    // Either optional being set would mean that a step after the approval had failed.
    EXPECT_FALSE(out->cloud_warning || out->reload_warning);
    EXPECT_GT(cloud::cloud_auto_sync_request_count(), syncs);
    // Offline: the cloud is not asked.
    EXPECT_TRUE(cloud.recorded().empty());
}

TEST_F(ApproveTaskTest, RefusalsWriteNothing) {
    Quote pending = pending_quote("BG-P");
    Quote odd = seed.store_quote("BG-U", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    // The status is written by hand in capitals with blanks around it. The last case expects the
    // task to recognise it as pending all the same and to move it to "sent".
    seed.exec("UPDATE quotes SET status = '  PENDING_APPROVAL ' WHERE id = " + std::to_string(odd.id));
    Quote draft = seed.store_quote("BG-D", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    struct Case {
        const char* name;
        std::int64_t id;
        std::string approver;
        UserRole role;
        std::string message;  // empty: approved
    };
    // The first two cases use a row that really is pending, so only the role or the blank name can
    // be what stops them.
    const Case cases[] = {
        {"sales", pending.id, "Lan", UserRole::Sales, kApproveNotAllowedMessage},
        {"blank approver", pending.id, "   ", UserRole::Manager, kApproverMissingMessage},
        {"missing row", 999, "Hà", UserRole::Admin, "Không tìm thấy báo giá (ID #999)"},
        {"a draft", draft.id, "Hà", UserRole::Admin, kApproveOnlyPendingMessage},
        {"stored in capitals with blanks", odd.id, "Hà", UserRole::Admin, ""},
    };
    for (const Case& c : cases) {
        // For the missing id 999 there is no status to keep; the comparison only asks that both
        // reads agree.
        const std::string before = seed.status_of(c.id);
        auto out = approve_price_exception_task(database, input_for(c.id, c.approver, c.role));
        if (c.message.empty()) {
            ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().message;
            EXPECT_EQ(seed.status_of(c.id), "sent") << c.name;
        } else {
            ASSERT_FALSE(out.has_value()) << c.name;
            EXPECT_EQ(out.error().message, c.message) << c.name;
            EXPECT_EQ(seed.status_of(c.id), before) << c.name;
        }
    }
    // An unchanged status would not reveal a name written by a refused call, so the signature is
    // read as well.
    EXPECT_EQ(seed.text("SELECT approved_by FROM quotes WHERE id = " + std::to_string(pending.id)), "");
}

TEST_F(ApproveTaskTest, OfTwoApprovalsAtOnceTheSecondIsRefused) {
    Quote q = pending_quote("BG-2X");
    // Two connections on the same file, as two running copies would have.
    auto second = db::open_database_at_path(dir.data_dir() / "quotes.db", StorageMode::Offline);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    // Neither thread approves before both have arrived, which brings the two calls as close
    // together as possible.
    std::latch start(2);
    // Both slots start as failures, so a thread that stored nothing could not count as an
    // approval. Each thread writes its own slot and the slots are read after both joins, so they
    // need no lock.
    Result<ApproveQuoteResult> results[2] = {fail("chưa chạy"), fail("chưa chạy")};
    const db::SharedDatabase handles[2] = {database, *second};
    std::thread a([&] {
        start.arrive_and_wait();
        results[0] = approve_price_exception_task(handles[0], input_for(q.id, "Hà"));
    });
    std::thread b([&] {
        start.arrive_and_wait();
        results[1] = approve_price_exception_task(handles[1], input_for(q.id, "Minh"));
    });
    a.join();
    b.join();
    // Which thread wins is left open. If results[0] succeeded, results[1] must be the refusal and
    // "Hà" the stored name; otherwise it is the other way round with "Minh".
    const int ok = int(results[0].has_value()) + int(results[1].has_value());
    ASSERT_EQ(ok, 1);
    const auto& refused = results[0].has_value() ? results[1] : results[0];
    EXPECT_EQ(refused.error().message, kApproveOnlyPendingMessage);
    EXPECT_EQ(seed.status_of(q.id), "sent");
    EXPECT_EQ(seed.text("SELECT approved_by FROM quotes WHERE id = " + std::to_string(q.id)),
              results[0].has_value() ? "Hà" : "Minh");
}

TEST_F(ApproveTaskTest, TheCloudIsToldByCloudIdOrByTheLocalQuotation) {
    Quote known = pending_quote("BG-K");
    // Only this row gets a cloud id. It is reported by that id, 4711, as "rpc", while the other
    // one is reported by its local id as "status".
    seed.exec("UPDATE quotes SET cloud_id = 4711 WHERE id = " + std::to_string(known.id));
    Quote unknown = pending_quote("BG-N");
    // Without this the fake stays offline and records no calls, as in the first test.
    cloud.signed_in_online = true;
    ASSERT_TRUE(approve_price_exception_task(database, input_for(known.id)).has_value());
    ASSERT_TRUE(approve_price_exception_task(database, input_for(unknown.id)).has_value());
    const auto calls = cloud.recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, "rpc");
    EXPECT_EQ(calls[0].id, 4711);
    EXPECT_EQ(calls[0].action, "approve");
    EXPECT_EQ(calls[1].kind, "status");
    EXPECT_EQ(calls[1].id, unknown.id);
    EXPECT_EQ(calls[1].action, "approve");
}

TEST_F(ApproveTaskTest, ACloudFailureLeavesTheApprovalAndIsTold) {
    Quote q = pending_quote("BG-F");
    cloud.signed_in_online = true;
    // Setting this text makes the fake's call fail. The same words must come back as the warning
    // while the local row stays "sent".
    cloud.error = "Xử lý trạng thái báo giá trên Cloud thất bại";
    auto out = approve_price_exception_task(database, input_for(q.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_EQ(out->cloud_warning, "Xử lý trạng thái báo giá trên Cloud thất bại");
    EXPECT_EQ(seed.status_of(q.id), "sent");
}

TEST_F(ApproveTaskTest, AReadBackFailureAfterTheApprovalIsAWarningNotAFailure) {
    Quote q = pending_quote("BG-R");
    // A line no reader can map: the approval itself never reads lines.
    seed.exec("UPDATE quote_items SET quantity = 'hỏng' WHERE quote_id = " + std::to_string(q.id));
    auto out = approve_price_exception_task(database, input_for(q.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    // A successful result can therefore come without a bundle, and a caller has to check for it
    // before use.
    EXPECT_FALSE(out->bundle.has_value());
    ASSERT_TRUE(out->reload_warning.has_value());
    EXPECT_EQ(seed.status_of(q.id), "sent");
}

TEST(ApproveTask, OutcomeNotices) {
    struct Case {
        // An empty value means that the step went well. A set one turns the notice into a warning
        // and adds its reason in brackets after the unchanged approval sentence.
        std::optional<std::string> cloud, reload;
        bool warning;
        std::string text;
    };
    const Case cases[] = {
        {{}, {}, false, "Đã duyệt ngoại lệ giá cho báo giá BG-1.2 (chuyển sang Đã gửi)."},
        {"Mất mạng", {}, true,
         "Đã duyệt ngoại lệ giá cho báo giá BG-1.2 (chuyển sang Đã gửi). (Chưa đồng bộ Cloud RPC: Mất mạng)"},
        {{}, "ổ đĩa", true,
         "Đã duyệt ngoại lệ giá cho báo giá BG-1.2 (chuyển sang Đã gửi). (Không tải lại được báo giá: ổ đĩa)"},
    };
    for (const Case& c : cases) {
        const BuilderNotice n = approval_outcome_notice("BG-1.2", c.cloud, c.reload);
        EXPECT_EQ(n.text, c.text);
        EXPECT_EQ(n.warning, c.warning) << c.text;
    }
}

// ---------------------------------------------------------------------------
// The view's action

class ApproveViewTest : public testing::QuoteViewTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the database and view used below are taken from it.
        QuoteViewTest::SetUp();
        seed = QuoteSeed(database);
        set_quote_cloud_calls(testing::FakeCloud{}.as_calls());
        set_quotes_view_role(*view, UserRole::Manager);
        set_quotes_view_current_user(*view, "boss", "Chị Hà", "ha@zarem.vn", "");
        settle();
    }
    void TearDown() override {
        QuoteViewTest::TearDown();
        // The cloud calls are not held by the view passed around here, so they are emptied to keep
        // them from reaching later tests.
        set_quote_cloud_calls({});
    }
    QuoteSeed seed;  // on the view's database, from SetUp
};

TEST_F(ApproveViewTest, SalesIsWarnedAndNothingStarts) {
    set_quotes_view_role(*view, UserRole::Sales);
    int started = 0;
    // The stub counts its calls, which shows that the role is checked before a job starts and not
    // only inside the task.
    view->jobs.approve = [&](const db::SharedDatabase&, ApproveQuoteInput) -> Result<ApproveQuoteResult> {
        ++started;
        return ApproveQuoteResult{};
    };
    approve_open_quote_price_exception(*view, 5, "BG-1.1", false);
    settle();
    EXPECT_EQ(started, 0);
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{kApproveNotAllowedMessage}));
}

TEST_F(ApproveViewTest, FromTheBannerTheApprovedQuotationIsReloadedInTheBuilder) {
    Quote q = seed.store_quote("BG-B", 3, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::PendingApproval);
    load_quote_into_builder(*view, seed.load(q.id), default_company_settings(), {});
    // A planted notice, so that finding it empty later proves the reload replaced it.
    view->price_notice = {"Dòng #1 dưới giá sàn"};
    settle();
    approve_open_quote_price_exception(*view, q.id, "BG-B.3", true);
    // Read before the event loop runs again: busy must be set within the call itself, or the wait
    // below could end before the job had begun.
    EXPECT_TRUE(view->busy);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(view->saved_status, QuoteStatus::Sent);
    EXPECT_EQ(view->quote.approved_by, "Chị Hà");
    EXPECT_TRUE(view->price_notice.empty());
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Đã duyệt ngoại lệ giá cho báo giá BG-B.3 (chuyển sang Đã gửi)."}));
}

TEST_F(ApproveViewTest, FromTheListADirtyBuilderKeepsItsEditsAndItsSaveIsThenRefused) {
    Quote q = seed.store_quote("BG-L", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::PendingApproval);
    load_quote_into_builder(*view, seed.load(q.id), default_company_settings(), {});
    settle();
    view->notes_input->setPlainText("Đang sửa");
    ASSERT_TRUE(view->dirty);
    // Stored times have whole seconds. Without this step the approval could leave the same
    // updated_at that the builder loaded.
    clock.advance(std::chrono::seconds(1));
    approve_open_quote_price_exception(*view, q.id, "BG-L.1", false);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(view->saved_status, QuoteStatus::PendingApproval);
    EXPECT_EQ(view->notes_input->toPlainText().toStdString(), "Đang sửa");
    // This save starts from the copy loaded before the approval, so it must be refused instead of
    // overwriting the "sent" row. Only the last toast is compared, since the approval has already
    // shown its own.
    apply_selected_quote_status(*view);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(toast_texts(view.get()).back(), std::string("Lỗi lưu báo giá: ") + kQuoteChangedElsewhereMessage);
    EXPECT_EQ(seed.status_of(q.id), "sent");
}

TEST_F(ApproveViewTest, AFailedApprovalIsAnError) {
    // Stored as a draft, so the task refuses it and the view puts its own heading before the
    // task's message.
    Quote q = seed.store_quote("BG-E", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    approve_open_quote_price_exception(*view, q.id, "BG-E.1", false);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{std::string("Không thể duyệt ngoại lệ giá: ") + kApproveOnlyPendingMessage}));
}

}  // namespace
}  // namespace zarem::ui::quote_builder
