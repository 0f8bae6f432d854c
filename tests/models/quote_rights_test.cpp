/*
 * Checks who may edit a quotation, which statuses a role may pick, whether a status change may go
 * ahead and which flags a save carries. Each test runs a table of literal rows through the rule
 * functions and compares the results, refusal texts included. The saved status and the target
 * status are separate inputs: the saved one decides whether the quotation is locked, the target is
 * what the user asks for. Where a user id is needed it is "u-1", so the owner column alone makes a
 * quotation the user's own or somebody else's.
 */
#include "models/quote_rights.h"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "models/codes.h"

namespace zarem {
namespace {

// This order fixes the order of the codes in settable_statuses, which is why "approved" stands
// before "rejected" in the expected text. A status missing here would never be tried.
constexpr QuoteStatus kAllStatuses[] = {
    QuoteStatus::Draft,    QuoteStatus::PendingApproval, QuoteStatus::Sent,    QuoteStatus::Negotiating,
    QuoteStatus::Approved, QuoteStatus::Rejected,        QuoteStatus::Expired, QuoteStatus::Superseded,
};

// The statuses a role may pick, as codes joined by blanks.
std::string settable_statuses(UserRole role) {
    // The blank goes in only before the second and later codes, so a role that may set nothing
    // gives "", as the Purchasing and Accountant rows expect.
    std::string out;
    for (QuoteStatus s : kAllStatuses)
        if (role_may_set_quote_status(role, s)) out += (out.empty() ? "" : " ") + std::string(quote_status_code(s));
    return out;
}

TEST(QuoteRights, RightsMatrixOfRoleOwnerAndSavedStatus) {
    const auto A = UserRole::Admin, M = UserRole::Manager, S = UserRole::Sales, P = UserRole::Purchasing,
               K = UserRole::Accountant;
    // The two lists differ by "approved" alone. Pending approval, expired and superseded are in
    // neither, so a role that became able to pick one of them would fail the comparison.
    const std::string editor = "draft sent negotiating rejected";
    const std::string approver = "draft sent negotiating approved rejected";
    using St = std::optional<QuoteStatus>;
    struct Case {
        UserRole role;
        const char* owner;  // created_by_id; the user is always "u-1"
        // With 0 the saved status does not lock: Sales may edit its own quotation with Sent at id
        // 0, but not at id 5.
        std::int64_t id;
        St saved;
        bool can_edit;
        std::string settable;
    };
    // For Sales the owner is compared without regard to case or outer blanks, so " U-1 " is the
    // user's own, and an empty owner does not refuse either. Another user's quotation is refused
    // even while unsaved. Pending approval locks Sales but not Manager or Admin, while Sent,
    // Approved and Superseded lock a saved quotation for them too.
    const Case cases[] = {
        // An unsaved quotation is never locked by its status.
        {S, "u-1", 0, QuoteStatus::Sent, true, editor},
        {S, "", 0, std::nullopt, true, editor},
        {S, " U-1 ", 5, QuoteStatus::Draft, true, editor},
        {S, "u-2", 5, QuoteStatus::Draft, false, editor},
        {S, "u-2", 0, std::nullopt, false, editor},
        {S, "", 5, QuoteStatus::Draft, true, editor},
        {S, "u-1", 5, QuoteStatus::PendingApproval, false, editor},
        {S, "u-1", 5, QuoteStatus::Negotiating, true, editor},
        {S, "u-1", 5, QuoteStatus::Rejected, true, editor},
        {S, "u-1", 5, QuoteStatus::Expired, true, editor},
        {S, "u-1", 5, QuoteStatus::Sent, false, editor},
        {S, "u-1", 5, QuoteStatus::Approved, false, editor},
        {S, "u-1", 5, QuoteStatus::Superseded, false, editor},
        {M, "u-2", 5, QuoteStatus::Draft, true, approver},
        {M, "u-2", 5, QuoteStatus::PendingApproval, true, approver},
        {M, "u-2", 5, QuoteStatus::Sent, false, approver},
        {M, "u-2", 5, QuoteStatus::Superseded, false, approver},
        {A, "u-2", 5, QuoteStatus::PendingApproval, true, approver},
        {A, "u-2", 5, QuoteStatus::Approved, false, approver},
        {A, "u-2", 0, QuoteStatus::Approved, true, approver},
        {P, "u-1", 0, std::nullopt, false, ""},
        {P, "u-1", 5, QuoteStatus::Draft, false, ""},
        {K, "", 5, QuoteStatus::Draft, false, ""},
    };
    for (const Case& c : cases) {
        // The saved status is tested before it is dereferenced, because several rows leave it
        // empty.
        const std::string name = fmt::format("{} owner '{}' id {} saved {}", user_role_code(c.role), c.owner, c.id,
                                             c.saved ? quote_status_code(*c.saved) : "none");
        EXPECT_EQ(can_edit_open_quote(c.role, c.id, c.saved, c.owner, "u-1"), c.can_edit) << name;
        // The refusal text exists exactly when editing is refused.
        EXPECT_EQ(quote_edit_refusal(c.role, c.id, c.saved, c.owner, "u-1").has_value(), !c.can_edit) << name;
        // The settable statuses depend on the role alone, so rows of one role must repeat the same
        // list whatever their owner, id or saved status.
        EXPECT_EQ(settable_statuses(c.role), c.settable) << name;
    }
}

TEST(QuoteRights, StatusChangeRefusalsComeInOrder) {
    using Kind = StatusChangeGate::Kind;
    // Rows may break several rules at once; the expected message then shows which check answers
    // first.
    struct Case {
        const char* name;
        UserRole role;
        const char* owner;
        std::int64_t id;
        std::optional<QuoteStatus> saved;
        QuoteStatus target;
        const char* lost_reason;
        Kind kind;
        std::string message;
    };
    // In the first row the role may not edit, the owner is another user and Sent is locked, yet
    // the role's message wins. In the third, Approved is both the saved status and the target, and
    // the lock answers before the rule that Sales may not approve. A lost reason of two blanks
    // counts as none, so the rejection asks for one instead of proceeding.
    const Case cases[] = {
        {"no edit right before everything", UserRole::Accountant, "u-2", 5, QuoteStatus::Sent, QuoteStatus::Approved,
         "", Kind::Refused, "Vai trò Kế toán & Công nợ không có quyền chỉnh sửa hoặc lưu báo giá."},
        {"another sales user's before the lock", UserRole::Sales, "u-2", 5, QuoteStatus::Sent, QuoteStatus::Approved,
         "", Kind::Refused, kOtherSalesQuoteMessage},
        {"locked status before the target", UserRole::Sales, "u-1", 5, QuoteStatus::Approved, QuoteStatus::Approved,
         "", Kind::Refused, kLockedStatusMessage},
        {"pending lock for sales", UserRole::Sales, "u-1", 5, QuoteStatus::PendingApproval, QuoteStatus::Approved, "",
         Kind::Refused, kPendingApprovalLockMessage},
        {"sales may not approve", UserRole::Sales, "u-1", 5, QuoteStatus::Draft, QuoteStatus::Approved, "",
         Kind::Refused, kSalesCannotApproveMessage},
        {"manager approves", UserRole::Manager, "u-2", 5, QuoteStatus::PendingApproval, QuoteStatus::Approved, "",
         Kind::Proceed, ""},
        {"rejection without reason asks", UserRole::Sales, "u-1", 5, QuoteStatus::Draft, QuoteStatus::Rejected, "  ",
         Kind::AskLostReason, ""},
        {"rejection with reason saves", UserRole::Sales, "u-1", 5, QuoteStatus::Draft, QuoteStatus::Rejected,
         "Giá cao", Kind::Proceed, ""},
        {"unsaved sent may be saved", UserRole::Sales, "u-1", 0, QuoteStatus::Sent, QuoteStatus::Sent, "",
         Kind::Proceed, ""},
    };
    for (const Case& c : cases) {
        // The saved status is not put into the quotation but passed beside it, so the gate can
        // tell what is stored from what is being asked for.
        Quote q;
        q.id = c.id;
        q.created_by_id = c.owner;
        q.lost_reason = c.lost_reason;
        const StatusChangeGate gate = check_quote_status_change(c.role, q, c.saved, "u-1", c.target);
        EXPECT_EQ(gate.kind, c.kind) << c.name;
        // Proceed and AskLostReason must come with an empty message; only a refusal carries text.
        EXPECT_EQ(gate.message, c.message) << c.name;
    }
}

TEST(QuoteRights, SaveFlagsByRoleAndTarget) {
    struct Case {
        UserRole role;
        QuoteStatus target;
        bool send, direct;
        QuoteSaveFlags flags;
    };
    // The last two flags repeat the send and direct arguments in these rows. The first two depend
    // on role and target: both are off for Manager and Admin, the second is on for Sales in each
    // row, and the first only for Sent and Negotiating, not for Draft or Rejected.
    const Case cases[] = {
        {UserRole::Sales, QuoteStatus::Sent, true, false, {true, true, true, false}},
        {UserRole::Sales, QuoteStatus::Negotiating, false, false, {true, true, false, false}},
        {UserRole::Sales, QuoteStatus::Draft, false, false, {false, true, false, false}},
        {UserRole::Sales, QuoteStatus::Rejected, false, false, {false, true, false, false}},
        {UserRole::Manager, QuoteStatus::Sent, true, true, {false, false, true, true}},
        {UserRole::Admin, QuoteStatus::Approved, false, false, {false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quote_save_flags(c.role, c.target, c.send, c.direct), c.flags)
            << user_role_code(c.role) << " " << quote_status_code(c.target);
}

}  // namespace
}  // namespace zarem
