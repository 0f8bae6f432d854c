#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "db/b2b_ops/quote_fixture.h"
#include "db/b2b_ops/quote_ops.h"
#include "db/quotes.h"

namespace zarem::b2b {
namespace {

using testing::QuoteDbTest;
using testing::QuoteSeed;

class ApproveTaskTest : public QuoteDbTest {
protected:
    // Besides building the input, this writes the role into the shared actor, so the input made
    // last decides who acts. Build it right before its approval. The default name is padded to
    // show that it is trimmed.
    ApproveQuoteInput input_for(std::int64_t id, std::string approver = "  Chị Hà ",
                                UserRole role = UserRole::Manager) {
        ApproveQuoteInput in;
        in.quote_id = id;
        in.approver_name = std::move(approver);
        actor.role = role;
        in.cloud = cloud.as_cloud();
        return in;
    }
    Result<ApproveQuoteResult> approve(const ApproveQuoteInput& in) { return approve_on(database, in); }
    // Takes the connection as a parameter so that the race test can approve through two different
    // ones.
    Result<ApproveQuoteResult> approve_on(const db::SharedDatabase& on, const ApproveQuoteInput& in) {
        return approve_quote_price_exception(on, actor, in);
    }
    // The acting user of the last input made.
    Actor actor;
    // The note is written after the quotation was stored, so the returned object does not carry
    // it. Tests read the row again to see the current state.
    Quote pending_quote(const std::string& code) {
        Quote q = seed.store_quote(code, 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::PendingApproval);
        seed.exec("UPDATE quotes SET internal_review_note = 'Dưới giá sàn' WHERE id = " + std::to_string(q.id));
        return q;
    }
};

TEST_F(ApproveTaskTest, APendingQuotationIsSentAndSigned) {
    Quote q = pending_quote("BG-A");
    // Moves the clock so that approved_at can be told from the time of storing: 03:02:00Z includes
    // these two minutes.
    clock.advance(std::chrono::minutes(2));
    auto out = approve(input_for(q.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    const Quote stored = seed.load(q.id).quote;
    EXPECT_EQ(stored.status, QuoteStatus::Sent);
    EXPECT_EQ(stored.approved_by, "Chị Hà");
    EXPECT_EQ(stored.approved_at, "2025-03-07T03:02:00Z");
    EXPECT_EQ(stored.updated_at, stored.approved_at);
    // Approval also empties the review note.
    EXPECT_EQ(stored.internal_review_note, "");
    ASSERT_TRUE(out->bundle.has_value());
    EXPECT_EQ(out->bundle->quote.status, QuoteStatus::Sent);
    EXPECT_FALSE(out->cloud_warning || out->reload_warning);
    // Offline: the cloud is not asked.
    EXPECT_TRUE(cloud.recorded().empty());
}

TEST_F(ApproveTaskTest, RefusalsWriteNothing) {
    Quote pending = pending_quote("BG-P");
    Quote odd = seed.store_quote("BG-U", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    // Written past the model on purpose: the status is compared without regard to case and outer
    // blanks, so this row can still be approved and becomes a plain "sent".
    seed.exec("UPDATE quotes SET status = '  PENDING_APPROVAL ' WHERE id = " + std::to_string(odd.id));
    Quote draft = seed.store_quote("BG-D", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    struct Case {
        const char* name;
        std::int64_t id;
        std::string approver;
        UserRole role;
        std::string message;  // empty: approved
    };
    const Case cases[] = {
        {"sales", pending.id, "Lan", UserRole::Sales, kApproveNotAllowedMessage},
        {"blank approver", pending.id, "   ", UserRole::Manager, kApproverMissingMessage},
        {"missing row", 999, "Hà", UserRole::Admin, "Không tìm thấy báo giá (ID #999)"},
        {"a draft", draft.id, "Hà", UserRole::Admin, kApproveOnlyPendingMessage},
        {"stored in capitals with blanks", odd.id, "Hà", UserRole::Admin, ""},
    };
    for (const Case& c : cases) {
        // Each case compares with its own row's earlier status, since pending, draft and odd start
        // out differently.
        const std::string before = seed.status_of(c.id);
        auto out = approve(input_for(c.id, c.approver, c.role));
        if (c.message.empty()) {
            ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().message;
            EXPECT_EQ(seed.status_of(c.id), "sent") << c.name;
        } else {
            ASSERT_FALSE(out.has_value()) << c.name;
            EXPECT_EQ(out.error().message, c.message) << c.name;
            EXPECT_EQ(seed.status_of(c.id), before) << c.name;
        }
    }
    // The two refused attempts on this row, by role and by blank name, must not leave an approver
    // behind either.
    EXPECT_EQ(seed.text("SELECT approved_by FROM quotes WHERE id = " + std::to_string(pending.id)), "");
}

TEST_F(ApproveTaskTest, OfTwoApprovalsAtOnceTheSecondIsRefused) {
    Quote q = pending_quote("BG-2X");
    // Two connections on the same file, as two running copies would have.
    auto second = db::open_database_at_path(dir.data_dir() / "quotes.db", StorageMode::Offline);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    // Holds each thread until both have arrived, so that the approvals overlap as closely as
    // possible.
    std::latch start(2);
    // The elements need some value before the threads run. Each thread writes only its own, and
    // they are read after both joins.
    Result<ApproveQuoteResult> results[2] = {fail("chưa chạy"), fail("chưa chạy")};
    const db::SharedDatabase handles[2] = {database, *second};
    std::thread a([&] {
        start.arrive_and_wait();
        results[0] = approve_on(handles[0], input_for(q.id, "Hà"));
    });
    std::thread b([&] {
        start.arrive_and_wait();
        results[1] = approve_on(handles[1], input_for(q.id, "Minh"));
    });
    a.join();
    b.join();
    const int ok = int(results[0].has_value()) + int(results[1].has_value());
    ASSERT_EQ(ok, 1);
    // Either thread may win, so the loser is looked up. It finds the row already sent, which holds
    // only if the status check and the write are one step across connections.
    const auto& refused = results[0].has_value() ? results[1] : results[0];
    EXPECT_EQ(refused.error().message, kApproveOnlyPendingMessage);
    EXPECT_EQ(seed.status_of(q.id), "sent");
    // The stored name must be the winner's; a late write by the loser would show here.
    EXPECT_EQ(seed.text("SELECT approved_by FROM quotes WHERE id = " + std::to_string(q.id)),
              results[0].has_value() ? "Hà" : "Minh");
}

TEST_F(ApproveTaskTest, TheCloudIsToldByCloudIdOrByTheLocalQuotation) {
    Quote known = pending_quote("BG-K");
    seed.exec("UPDATE quotes SET cloud_id = 4711 WHERE id = " + std::to_string(known.id));
    Quote unknown = pending_quote("BG-N");
    cloud.signed_in_online = true;
    ASSERT_TRUE(approve(input_for(known.id)).has_value());
    ASSERT_TRUE(approve(input_for(unknown.id)).has_value());
    const auto calls = cloud.recorded();
    ASSERT_EQ(calls.size(), 2u);
    // With a cloud id the call goes out under that id, 4711. Without one it is a different kind of
    // call that carries the local id.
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
    cloud.error = "Xử lý trạng thái báo giá trên Cloud thất bại";
    auto out = approve(input_for(q.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    // The cloud's own message is passed on unchanged as the warning, while the approval stays in
    // the local file.
    EXPECT_EQ(out->cloud_warning, "Xử lý trạng thái báo giá trên Cloud thất bại");
    EXPECT_EQ(seed.status_of(q.id), "sent");
}

TEST_F(ApproveTaskTest, AReadBackFailureAfterTheApprovalIsAWarningNotAFailure) {
    Quote q = pending_quote("BG-R");
    // A line no reader can map: the approval itself never reads lines.
    seed.exec("UPDATE quote_items SET quantity = 'hỏng' WHERE quote_id = " + std::to_string(q.id));
    auto out = approve(input_for(q.id));
    ASSERT_TRUE(out.has_value()) << out.error().message;
    // Success does not promise a bundle, so a caller must test for it before reading the quotation
    // from it.
    EXPECT_FALSE(out->bundle.has_value());
    ASSERT_TRUE(out->reload_warning.has_value());
    EXPECT_EQ(seed.status_of(q.id), "sent");
}

}  // namespace
}  // namespace zarem::b2b
