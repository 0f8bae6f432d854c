/*
 * Moves a stored quotation back to draft or on to rejected, each in one immediate transaction
 * under the database lock. Both functions check the role before they take the lock, read the row
 * through read_state, put its stored status to quote_status_move_allowed and then write with a
 * single UPDATE. Every refusal returns before that UPDATE, so a refused move leaves the row as it
 * was.
 */
#include "db/b2b_ops/quote_status_changes.h"

#include <string>

#include <fmt/format.h>

#include "models/codes.h"
#include "models/permissions.h"
#include "models/quote_rights.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

// With whether a live order names a version of its code: a quotation the
// conversion closed moves no more while that order stands.
constexpr std::string_view kStatusAndOwnerSql =
    "SELECT q.status, q.created_by_id, EXISTS (SELECT 1 FROM sales_orders so JOIN quotes v ON v.id = so.quote_id "
    "WHERE v.quote_code = q.quote_code AND so.status <> 'cancelled') FROM quotes q WHERE q.id = ?1";
constexpr std::string_view kReturnDraftSql =
    "UPDATE quotes SET status = 'draft', internal_review_note = ?1, approved_by = '', approved_at = '', "
    "updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kRejectSql =
    "UPDATE quotes SET status = 'rejected', lost_reason = ?1, updated_at = ?2 WHERE id = ?3";

std::string quote_not_found(std::int64_t id) { return fmt::format("Không tìm thấy báo giá (ID #{})", id); }

struct StoredQuoteState {
    std::string status;
    std::string created_by_id;
    // True when an order that is not cancelled points to any version with the same quote_code: an
    // order on version 1 sets it for version 2 as well.
    bool live_order = false;
};

// A missing row is a successful result holding an empty optional, so callers can tell an unknown
// id from a failed query. NULL status or owner becomes empty text.
Result<std::optional<StoredQuoteState>> read_state(db::Connection& conn, std::int64_t id) {
    auto st = ZTRY(conn.prepare(kStatusAndOwnerSql));
    ZTRY(st.bind(1, id));
    if (!ZTRY(st.step())) return std::optional<StoredQuoteState>{};
    StoredQuoteState out;
    out.status = ZTRY(st.get_opt_text(0)).value_or("");
    out.created_by_id = ZTRY(st.get_opt_text(1)).value_or("");
    out.live_order = ZTRY(st.get_i64(2)) != 0;
    return std::optional<StoredQuoteState>{std::move(out)};
}

}  // namespace

Status return_quote_to_draft(const db::SharedDatabase& shared, const zarem::Actor& actor,
                             std::int64_t quote_id, std::string_view note) {
    if (!quote_builder_permissions_for_role(actor.role).can_approve_price_exception)
        return fail(kReturnDraftNotAllowedMessage);
    const std::string trimmed = trim_text(note);
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    auto state = ZTRY(read_state(*db, quote_id));
    if (!state) return fail(quote_not_found(quote_id));
    // Read inside the transaction: another manager may have approved it
    // after this dialog opened.
    const QuoteStatus from = parse_quote_status(state->status);
    if (!quote_status_move_allowed(actor.role, from, QuoteStatus::Draft, state->live_order,
                                   QuoteMovePath::ReturnDraft))
        return fail(state->live_order ? kConvertedQuoteLockedMessage : kReturnDraftOnlyPendingMessage);
    // Whatever the move rule lets through, only a quotation waiting for price approval goes on,
    // since the UPDATE wipes the approval fields.
    if (from != QuoteStatus::PendingApproval) return fail(kReturnDraftOnlyPendingMessage);
    ZTRY(db->execute(kReturnDraftSql, trimmed, utc_now_rfc3339(), quote_id));
    return tx.commit();
}

Result<std::string> reject_quote_with_reason(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                std::int64_t quote_id, std::string_view reason) {
    if (!quote_builder_permissions_for_role(actor.role).can_edit_quote) return fail(kRejectNotAllowedMessage);
    const std::string trimmed = trim_text(reason);
    if (trimmed.empty()) return fail(kRejectReasonMissingMessage);
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    auto state = ZTRY(read_state(*db, quote_id));
    if (!state) return fail(quote_not_found(quote_id));
    if (actor.role == UserRole::Sales) {
        const std::string owner = trim_text(state->created_by_id);
        // Only the Sales role is held to its own quotations. A blank owner leaves the quotation
        // open to every salesperson, and outer spaces and ASCII case do not count: " U7 " and "u7"
        // are the same owner.
        if (!owner.empty() && !equals_ignore_ascii_case(owner, trim_text(actor.user_id)))
            return fail(kRejectOtherSalesMessage);
    }
    if (!quote_status_move_allowed(actor.role, parse_quote_status(state->status), QuoteStatus::Rejected,
                                   state->live_order, QuoteMovePath::Reject))
        return fail(kConvertedQuoteLockedMessage);
    // Taken once and used for both the row and the result; a second clock read could differ from
    // the stored updated_at.
    std::string stamp = utc_now_rfc3339();
    ZTRY(db->execute(kRejectSql, trimmed, stamp, quote_id));
    ZTRY(tx.commit());
    return stamp;
}

}  // namespace zarem::b2b
