/*
 * Answers who may edit, re-status, price-check or convert a quotation, from plain arguments alone:
 * nothing here reads storage or keeps state, so the caller supplies the stored status and the
 * acting user. The edit rules build on one another: ownership and the approval lock feed both the
 * yes/no answer and the worded refusal, and that refusal is the first step of the status-change
 * check. Moves between two statuses are judged separately, by role, path and whether a live order
 * stands. Rights come partly from the role's permission set and partly from direct role
 * comparisons, so a change to one does not carry over to the other.
 */
#include "models/quote_rights.h"

#include <utility>

#include <fmt/format.h>

#include "models/permissions.h"
#include "utils/text.h"

namespace zarem {
namespace {

// An empty optional equals no status, so a quotation without a saved status counts as not locked.
bool is_locked_status(std::optional<QuoteStatus> status) {
    return status == QuoteStatus::Sent || status == QuoteStatus::Approved ||
           status == QuoteStatus::Superseded;
}

}  // namespace

bool quote_owned_by_other_sales(UserRole role, std::string_view created_by_id,
                                std::string_view user_id) {
    // Ownership restricts the Sales role only; for other roles the ids are not compared.
    if (role != UserRole::Sales) return false;
    std::string owner = trim_text(created_by_id);
    if (owner.empty()) return false;
    // The owner is not empty here, so a blank user id never matches: a Sales user without an id is
    // refused every quotation that has a creator.
    return !equals_ignore_ascii_case(owner, trim_text(user_id));
}

bool quote_locked_pending_approval(UserRole role, std::int64_t quote_id,
                                   std::optional<QuoteStatus> saved_status) {
    return saved_status == QuoteStatus::PendingApproval && quote_id > 0 &&
           !quote_builder_permissions_for_role(role).can_approve_price_exception;
}

bool can_edit_open_quote(UserRole role, std::int64_t quote_id,
                         std::optional<QuoteStatus> saved_status, std::string_view created_by_id,
                         std::string_view user_id) {
    if (!quote_builder_permissions_for_role(role).can_edit_quote) return false;
    if (quote_owned_by_other_sales(role, created_by_id, user_id)) return false;
    // The id test comes first because an unsaved quotation (id 0 or below) may carry any status
    // and still be edited.
    if (quote_id > 0 && (saved_status == QuoteStatus::Sent || saved_status == QuoteStatus::Approved ||
                         saved_status == QuoteStatus::Superseded))
        return false;
    return !quote_locked_pending_approval(role, quote_id, saved_status);
}

bool role_may_set_quote_status(UserRole role, QuoteStatus status) {
    const auto perms = quote_builder_permissions_for_role(role);
    if (!perms.can_edit_quote) return false;
    switch (status) {
        case QuoteStatus::Draft:
        case QuoteStatus::Sent:
        case QuoteStatus::Negotiating:
        case QuoteStatus::Rejected:
            return true;
        case QuoteStatus::Approved:
            return perms.can_approve_price_exception;
        case QuoteStatus::PendingApproval:
        case QuoteStatus::Expired:
        case QuoteStatus::Superseded:
            return false;
    }
    // Reached only by a value outside the enumerators, which is refused. With no default label,
    // the compiler can warn when a new status is not handled above.
    return false;
}

bool quote_status_move_allowed(UserRole role, QuoteStatus from, QuoteStatus to, bool live_order,
                               QuoteMovePath path) {
    using S = QuoteStatus;
    // Comes before the order and role tests, so saving a converted quotation with its status
    // unchanged is not refused as a move.
    if (from == to) return true;
    // Stands ahead of the switch so that it binds Admin and Manager too, whose Edit path otherwise
    // allows every move.
    if (live_order && (from == S::Approved || from == S::Superseded)) return false;
    const bool manages = role == UserRole::Admin || role == UserRole::Manager;
    const bool sells = manages || role == UserRole::Sales;
    switch (path) {
        case QuoteMovePath::Edit: {
            if (manages) return true;
            if (role != UserRole::Sales) return false;
            // Sales never writes a status the server's own procedures give.
            const auto open = [](S s) {
                return s == S::Draft || s == S::PendingApproval || s == S::Negotiating || s == S::Rejected ||
                       s == S::Expired;
            };
            // Both ends must be open: Sales may go from Rejected to Draft, but not from Sent to
            // Draft nor from Draft to Sent, which takes the Submit path.
            return open(from) && open(to);
        }
        case QuoteMovePath::Submit:
            return sells && to == S::Sent && from != S::Superseded;
        case QuoteMovePath::Approve:
            return manages && to == S::Sent && from != S::Superseded;
        case QuoteMovePath::Reject:
            return sells && to == S::Rejected;
        case QuoteMovePath::ReturnDraft:
            if (to != S::Draft) return false;
            if (manages) return from != S::Superseded;
            // Sales only what it may still edit itself.
            return role == UserRole::Sales && (from == S::PendingApproval || from == S::Negotiating ||
                                               from == S::Rejected || from == S::Expired);
        case QuoteMovePath::Convert:
            // The one path by which Sales reaches Approved; a quotation in PendingApproval,
            // Rejected or Expired has to change status before it can be converted.
            return sells && to == S::Approved && (from == S::Draft || from == S::Negotiating || from == S::Sent);
    }
    return false;
}

std::string no_edit_right_message(UserRole role) {
    return fmt::format(kNoEditRightFormat, user_role_label(role));
}

// Repeats the conditions of can_edit_open_quote one by one to find which message applies. The two
// share no list, so a condition added to one must be added to the other or their answers drift
// apart.
std::optional<std::string> quote_edit_refusal(UserRole role, std::int64_t quote_id,
                                              std::optional<QuoteStatus> saved_status,
                                              std::string_view created_by_id,
                                              std::string_view user_id) {
    if (!quote_builder_permissions_for_role(role).can_edit_quote) return no_edit_right_message(role);
    if (quote_owned_by_other_sales(role, created_by_id, user_id)) return std::string(kOtherSalesQuoteMessage);
    if (quote_id >= 1 && is_locked_status(saved_status)) return std::string(kLockedStatusMessage);
    if (quote_locked_pending_approval(role, quote_id, saved_status))
        return std::string(kPendingApprovalLockMessage);
    return std::nullopt;
}

StatusChangeGate check_quote_status_change(UserRole role, const Quote& quote,
                                           std::optional<QuoteStatus> saved_status,
                                           std::string_view user_id, QuoteStatus target) {
    // The lock is judged by the saved status, not by quote.status, which may already hold the
    // user's new choice.
    if (auto refusal = quote_edit_refusal(role, quote.id, saved_status, quote.created_by_id, user_id))
        return {StatusChangeGate::Kind::Refused, std::move(*refusal)};
    if (target == QuoteStatus::Approved && !role_may_set_quote_status(role, QuoteStatus::Approved))
        return {StatusChangeGate::Kind::Refused, kSalesCannotApproveMessage};
    if (target == QuoteStatus::Rejected && is_blank(quote.lost_reason))
        return {StatusChangeGate::Kind::AskLostReason, {}};
    // The default gate: Proceed with an empty message.
    return {};
}

bool quote_status_needs_price_review(QuoteStatus target) {
    return target == QuoteStatus::Sent || target == QuoteStatus::Negotiating ||
           target == QuoteStatus::Approved;
}

QuoteSaveFlags quote_save_flags(UserRole role, QuoteStatus target, bool send, bool direct_order) {
    const auto perms = quote_builder_permissions_for_role(role);
    QuoteSaveFlags flags;
    // For a role that cannot approve prices, target Sent gives true and target Draft gives false;
    // for a role that can, it is false for every target.
    flags.pricing_check = quote_status_needs_price_review(target) && !perms.can_approve_price_exception;
    flags.redact = !perms.can_view_internal_cost;
    flags.cloud_submit = send;
    flags.assign_code = direct_order;
    return flags;
}

ConversionPriceGate conversion_price_gate(UserRole role, QuoteStatus status, bool price_approved,
                                          bool copy_holds_costs) {
    if (quote_builder_permissions_for_role(role).can_approve_price_exception) return ConversionPriceGate::None;
    // Tested before price_approved, so where costs are at hand the local check runs even on a
    // quotation marked approved.
    if (copy_holds_costs) return ConversionPriceGate::LocalCheck;
    if (price_approved) return ConversionPriceGate::None;
    // The server stores "sent" for a Sales user only after its review passed
    // (a Sales user may not write it), and nobody edits a sent quotation's
    // lines; "approved" is a quotation it already closed as converted.
    if (status == QuoteStatus::Sent || status == QuoteStatus::Approved) return ConversionPriceGate::ServerReviewed;
    return ConversionPriceGate::NeedsReview;
}

std::string current_user_display_name(std::string_view name, std::string_view email, UserRole role) {
    // Trimmed before the test, so a name of spaces falls through to the e-mail.
    if (std::string n = trim_text(name); !n.empty()) return n;
    if (std::string e = trim_text(email); !e.empty()) return e;
    return std::string(user_role_label(role));
}

void ensure_quote_sales_owner(Quote& quote, std::string_view user_id, std::string_view user_name) {
    // An existing owner ends it here, even when the creator's name is blank, so one user's name is
    // never put beside another's id.
    if (!is_blank(quote.created_by_id)) return;
    if (std::string id = trim_text(user_id); !id.empty()) quote.created_by_id = std::move(id);
    // Independent of the id above: with a blank user_id the name is still filled in while the
    // owner stays blank.
    if (std::string name = trim_text(user_name); is_blank(quote.created_by_name) && !name.empty())
        quote.created_by_name = std::move(name);
}

}  // namespace zarem
