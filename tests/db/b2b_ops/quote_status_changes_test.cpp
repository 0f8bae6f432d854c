/*
 * Checks return_quote_to_draft and reject_quote_with_reason against the fixture's database.
 * pending_quote prepares a row with old approval data, field reads one column of it, and snapshot
 * joins the columns these calls may change into one string. Accepted cases compare single columns
 * and the stamp; refused cases take a snapshot before and after and expect no difference. The last
 * test adds a sales order, whose status decides whether a quotation may still be rejected.
 */
#include "db/b2b_ops/quote_status_changes.h"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/b2b_ops/b2b_fixture.h"
#include "models/quote_rights.h"

namespace zarem::b2b {
namespace {

using namespace test_support;

class QuoteStatusChanges : public B2bTest {
protected:
    // Fills the approval columns and the note with old values, so a test can tell a cleared column
    // from one that was never set. lost_reason starts empty, so any text found there later was
    // written by the call. The direct UPDATE reaches this state without passing any rights check.
    std::int64_t pending_quote(const std::string& owner = "u-7") {
        const std::int64_t id = add_quote(fmt::format("BG-{}", ++codes_), owner);
        exec(fmt::format(
            "UPDATE quotes SET status = 'pending_approval', approved_by = 'Cũ', approved_at = "
            "'2025-03-01T01:00:00Z', internal_review_note = 'ghi chú cũ', lost_reason = '' WHERE id = {}",
            id));
        return id;
    }
    int codes_ = 0;
    // The column name is formatted into the SQL because a name cannot be bound as a parameter;
    // only the id is bound. Pass column names written in the code, nothing else.
    std::string field(std::int64_t id, const char* column) {
        return query_string(fmt::format("SELECT {} FROM quotes WHERE id = ?1", column), id);
    }
    // In SQL, joining NULL to a string makes the whole result NULL, which would hide every other
    // difference; hence the COALESCE around updated_at. The separators keep text that moved from
    // one column to the next from looking the same.
    std::string snapshot(std::int64_t id) {
        return query_string(
            "SELECT status || '|' || internal_review_note || '|' || approved_by || '|' || approved_at || '|' || "
            "lost_reason || '|' || COALESCE(updated_at, '') FROM quotes WHERE id = ?1",
            id);
    }
};

TEST_F(QuoteStatusChanges, ReturnToDraftClearsApprovalAndStoresTheNote) {
    struct Case {
        const char* name;
        const char* note;
        const char* stored;
    };
    const Case cases[] = {
        {"note trimmed", "  Giảm chiết khấu dòng 2 \n", "Giảm chiết khấu dòng 2"},
        {"empty note clears the old one", "", ""},
    };
    for (const auto& c : cases) {
        const std::int64_t id = pending_quote();
        auto r = return_quote_to_draft(shared, kManager, id, c.note);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        EXPECT_EQ(field(id, "status"), "draft") << c.name;
        EXPECT_EQ(field(id, "internal_review_note"), c.stored) << c.name;
        EXPECT_EQ(field(id, "approved_by"), "") << c.name;
        EXPECT_EQ(field(id, "approved_at"), "") << c.name;
        // An exact stamp can be expected because the fixture's clock stands still.
        EXPECT_EQ(field(id, "updated_at"), "2025-03-07T03:00:00Z") << c.name;
    }
}

TEST_F(QuoteStatusChanges, ReturnToDraftRefusalsWriteNothing) {
    const std::int64_t pending = pending_quote();
    const std::int64_t sent = pending_quote();
    // Another manager approved it after the dialog opened.
    exec(fmt::format("UPDATE quotes SET status = 'sent' WHERE id = {}", sent));
    struct Case {
        const char* name;
        Actor actor;
        std::int64_t id;
        const char* error;
    };
    // The three roles are tried on a quotation that really is pending, so only the role can be the
    // cause. The last two rows use an admin, who has the right, which leaves the status or the
    // missing id as the reason.
    const Case cases[] = {
        {"sales", kSales, pending, kReturnDraftNotAllowedMessage},
        {"purchasing", kPurchasing, pending, kReturnDraftNotAllowedMessage},
        {"accountant", kAccountant, pending, kReturnDraftNotAllowedMessage},
        {"status changed meanwhile", kAdmin, sent, kReturnDraftOnlyPendingMessage},
        {"missing", kAdmin, 4242, "Không tìm thấy báo giá (ID #4242)"},
    };
    for (const auto& c : cases) {
        // Both rows are compared in each case, so a write that hits the wrong quotation shows up
        // too, even for id 4242, which matches neither.
        const std::string before_pending = snapshot(pending), before_sent = snapshot(sent);
        auto r = return_quote_to_draft(shared, c.actor, c.id, "x");
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
        EXPECT_EQ(snapshot(pending), before_pending) << c.name;
        EXPECT_EQ(snapshot(sent), before_sent) << c.name;
    }
}

TEST_F(QuoteStatusChanges, RejectStoresTheTrimmedReason) {
    struct Case {
        const char* name;
        Actor actor;
        const char* owner;
    };
    // The Sales actor goes with owner u-7: " U-7 " still matches, and an empty owner stops nobody.
    // Manager and admin may reject a quotation of u-9, so ownership binds only Sales here.
    const Case cases[] = {
        {"own quotation", kSales, "u-7"},
        {"owner compared trimmed, case ignored", kSales, " U-7 "},
        {"nobody's quotation", kSales, ""},
        {"manager on anyone's", kManager, "u-9"},
        {"admin", kAdmin, "u-9"},
    };
    for (const auto& c : cases) {
        const std::int64_t id = pending_quote(c.owner);
        auto r = reject_quote_with_reason(shared, c.actor, id, "  Giá cao hơn đối thủ  ");
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        EXPECT_EQ(field(id, "status"), "rejected") << c.name;
        EXPECT_EQ(field(id, "lost_reason"), "Giá cao hơn đối thủ") << c.name;
        EXPECT_EQ(field(id, "updated_at"), "2025-03-07T03:00:00Z") << c.name;
        EXPECT_EQ(*r, "2025-03-07T03:00:00Z") << c.name << ": the stamp written is returned";
    }
}

TEST_F(QuoteStatusChanges, RejectRefusalsWriteNothing) {
    const std::int64_t other = pending_quote("u-9");
    struct Case {
        const char* name;
        Actor actor;
        std::int64_t id;
        const char* reason;
        const char* error;
    };
    // The blank reason consists of spaces and a tab and is empty once trimmed; an admin gives it,
    // so the role cannot be the cause. The other rows carry a proper reason and fail on role,
    // owner or id.
    const Case cases[] = {
        {"blank reason", kAdmin, other, " \t ", kRejectReasonMissingMessage},
        {"purchasing", kPurchasing, other, "Giá cao", kRejectNotAllowedMessage},
        {"accountant", kAccountant, other, "Giá cao", kRejectNotAllowedMessage},
        {"another salesperson's", kSales, other, "Giá cao", kRejectOtherSalesMessage},
        {"missing", kAdmin, 4242, "Giá cao", "Không tìm thấy báo giá (ID #4242)"},
    };
    for (const auto& c : cases) {
        const std::string before = snapshot(other);
        auto r = reject_quote_with_reason(shared, c.actor, c.id, c.reason);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
        EXPECT_EQ(snapshot(other), before) << c.name;
    }
}

TEST_F(QuoteStatusChanges, AQuotationItsOrderClosedMovesNoMoreWhileTheOrderStands) {
    // Version 1 converted (its order stands), version 2 superseded by it.
    const std::int64_t v1 = add_quote("BG-CV", "u-7");
    const std::int64_t v2 = insert(
        "INSERT INTO quotes (quote_code, version, issue_date, created_by_id, status) "
        "VALUES ('BG-CV', 2, '2025-03-01', 'u-7', 'superseded')");
    exec(fmt::format("UPDATE quotes SET status = 'approved' WHERE id = {}", v1));
    OrderRow o;
    o.so_code = "SO-CV";
    o.status = "confirmed";
    // The order names version 1 only. Version 2 is refused with the same message below although no
    // order points at it.
    o.quote_id = v1;
    const std::int64_t so = add_order(o);
    struct Case {
        const char* name;
        Actor actor;
        std::int64_t id;
    };
    // The role makes no difference to this lock: manager and admin, who may reject anyone's
    // pending quotation, are stopped like Sales.
    const Case cases[] = {
        {"sales rejecting the converted version", kSales, v1},
        {"manager rejecting the converted version", kManager, v1},
        {"admin rejecting the superseded version", kAdmin, v2},
    };
    for (const auto& c : cases) {
        const std::string before = snapshot(c.id);
        auto r = reject_quote_with_reason(shared, c.actor, c.id, "Khách hủy");
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, kConvertedQuoteLockedMessage) << c.name;
        EXPECT_EQ(snapshot(c.id), before) << c.name;
    }
    // A cancelled order closes nothing.
    exec(fmt::format("UPDATE sales_orders SET status = 'cancelled' WHERE id = {}", so));
    // Repeats the first case with nothing changed but the order's status, so the order was what
    // held the quotation.
    auto r = reject_quote_with_reason(shared, kSales, v1, "Khách hủy");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(field(v1, "status"), "rejected");
}

}  // namespace
}  // namespace zarem::b2b
