// Saving a quotation: the write, the price check and the status it decides
// in one transaction, then the cloud submission and the side reloads the
// builder shows next.
#include <utility>

#include <fmt/format.h>

#include "db/change_marks.h"
#include "db/company_settings_store.h"
#include "db/b2b_ops/common.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/quote_line_costing.h"
#include "db/b2b_ops/quote_ops.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/document_codes.h"
#include "db/quotes.h"
#include "models/money.h"
#include "models/permissions.h"
#include "models/quote_rights.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

constexpr std::string_view kStoredQuoteStampSql =
    "SELECT status, updated_at, created_by_id FROM quotes WHERE id = ?1";
constexpr std::string_view kStoredDiscountSql =
    "SELECT discount_type, discount_value, status FROM quotes WHERE id = ?1";
constexpr std::string_view kReviewStatusSql =
    "UPDATE quotes SET status = ?1, internal_review_note = '', updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kCloudVerdictSql = "UPDATE quotes SET status = ?1, updated_at = ?2 WHERE id = ?3";

std::string missing_quote_message(std::int64_t id) {
    return fmt::format("Không tìm thấy báo giá (ID #{})", id);
}

struct StoredStamp {
    QuoteStatus status = QuoteStatus::Draft;
    std::string updated_at;
    std::string created_by_id;
};

Result<std::optional<StoredStamp>> read_stored_stamp(db::Connection& conn, std::int64_t id) {
    auto st = ZTRY(conn.prepare(kStoredQuoteStampSql));
    ZTRY(st.bind(1, id));
    if (!ZTRY(st.step())) return std::optional<StoredStamp>{};
    StoredStamp s;
    s.status = parse_quote_status(ZTRY(st.get_text(0)));
    s.updated_at = ZTRY(st.get_text(1));
    s.created_by_id = ZTRY(st.get_text(2));
    return std::optional<StoredStamp>(std::move(s));
}

// The price check over what the save just stored: the lines with the costs
// and floors the save completed, the stored discount, the sales policy.
Result<ApprovalIssues> run_price_check(db::Connection& conn, std::int64_t id, QuoteStatus target,
                                       UserRole role, std::string& stamped_at) {
    bool is_amount = false;
    std::int64_t discount = 0;
    {
        auto head = ZTRY(conn.prepare(kStoredDiscountSql));
        ZTRY(head.bind(1, id));
        if (!ZTRY(head.step())) return fail(missing_quote_message(id));
        is_amount = is_amount_discount_type(ZTRY(head.get_text(0)));
        discount = ZTRY(head.get_i64(1));
    }
    std::vector<QuoteItem> stored;
    {
        auto items = ZTRY(conn.prepare(db::kQuoteItemsOfQuoteSql));
        ZTRY(items.bind(1, id));
        stored = ZTRY(db::collect_quote_item_rows(items));
    }

    const SalesPolicy policy = ZTRY(load_sales_policy(conn));
    auto messages = ZTRY(describe_missing_cost_lines(conn, stored, is_amount, discount, policy, role));

    ApprovalIssues issues;
    QuoteStatus status = target;
    if (messages && !messages->empty()) {
        status = QuoteStatus::PendingApproval;
        issues = ApprovalIssues::waiting(
            mask_cost_violations_for_role(role, std::move(*messages), PricedDocument::Quotation));
    } else {
        issues = ApprovalIssues::passed();
    }
    stamped_at = utc_now_rfc3339();
    ZTRY(conn.execute(kReviewStatusSql, quote_status_code(status), stamped_at, id));
    return issues;
}

// Whether the cloud's reply to a submission says the quotation waits for approval.
bool cloud_reply_needs_approval(const nlohmann::json& reply) {
    if (auto it = reply.find("needs_approval"); it != reply.end() && it->is_boolean() && it->get<bool>())
        return true;
    if (auto it = reply.find("status"); it != reply.end() && it->is_string())
        return equals_ignore_ascii_case(it->get<std::string>(), "pending_approval");
    return false;
}

// Whether the cloud's reply to a submission says the quotation is sent (its review passed).
bool cloud_reply_says_sent(const nlohmann::json& reply) {
    if (auto it = reply.find("needs_approval"); it != reply.end() && (!it->is_boolean() || it->get<bool>()))
        return false;
    auto it = reply.find("status");
    return it != reply.end() && it->is_string() && equals_ignore_ascii_case(trim_text(it->get<std::string>()), "sent");
}

std::vector<std::string> cloud_reply_reasons(const nlohmann::json& reply) {
    std::vector<std::string> reasons;
    auto it = reply.find("reasons");
    if (it == reply.end() || !it->is_array()) return reasons;
    for (const auto& r : *it)
        if (r.is_string() && !is_blank(r.get<std::string>())) reasons.push_back(r.get<std::string>());
    return reasons;
}

}  // namespace

Result<SaveQuoteResult> save_quote_with_price_check(const db::SharedDatabase& shared, const Actor& actor,
                                                    const SaveQuoteInput& input) {
    const UserRole role = actor.role;
    const auto perms = quote_builder_permissions_for_role(role);
    if (!perms.can_edit_quote) return fail(no_edit_right_message(role));
    if (input.target == QuoteStatus::Approved && !role_may_set_quote_status(role, QuoteStatus::Approved))
        return fail(kSalesCannotApproveMessage);
    // The caller's flag can add the check, never waive it.
    const bool pricing_check = input.pricing_check || (quote_status_needs_price_review(input.target) &&
                                                       !perms.can_approve_price_exception);

    // Whatever form or cell a line's quantity came from, a counted unit
    // is stored in whole pieces.
    for (std::size_t i = 0; i < input.lines.size(); ++i) {
        const QuoteItem& line = input.lines[i];
        const std::string name = trim_text(line.item_name);
        ZTRY(check_whole_unit_quantity(line.quantity, line.unit,
                                       name.empty() ? fmt::format("Số lượng dòng #{}", i + 1)
                                                    : fmt::format("Số lượng của \"{}\"", name)));
    }
    SaveQuoteResult out;
    out.header = input.header;
    out.header.status = input.target;
    out.lines = input.lines;
    {
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        if (out.header.id > 0) {
            auto stored = ZTRY(read_stored_stamp(*db, out.header.id));
            if (!stored) return fail(missing_quote_message(out.header.id));
            if (stored->updated_at != out.header.updated_at) return fail(kQuoteChangedElsewhereMessage);
            if (auto refusal = quote_edit_refusal(role, out.header.id, stored->status,
                                                  stored->created_by_id, actor.user_id))
                return fail(std::move(*refusal));
        } else {
            if (auto refusal = quote_edit_refusal(role, 0, std::nullopt, out.header.created_by_id, actor.user_id))
                return fail(std::move(*refusal));
            if (input.assign_code) {
                auto settings = load_company_settings_locked(*db);
                const std::string prefix =
                    settings ? settings->quote_prefix : default_company_settings().quote_prefix;
                if (auto code = db::next_quote_code_on(*db, prefix)) out.header.quote_code = std::move(*code);
            }
        }
        ZTRY(db::save_quote_in_transaction(*db, out.header, out.lines));
        if (pricing_check) {
            std::string stamped_at;
            out.issues = ZTRY(run_price_check(*db, out.header.id, input.target, role, stamped_at));
            out.header.status = out.issues.kind == ApprovalIssues::Kind::Waiting
                                    ? QuoteStatus::PendingApproval
                                    : input.target;
            out.header.internal_review_note.clear();
            out.header.updated_at = std::move(stamped_at);
        }
        ZTRY(tx.commit());
    }
    out.saved_id = out.header.id;
    // The save's own mark: the submit below carries exactly it to the cloud.
    std::int64_t saved_rev = 0;
    if (auto marks = db::load_row_changes(shared, "quotes"))
        if (const auto m = marks->find(out.saved_id); m != marks->end()) saved_rev = m->second.local_rev;

    if (pricing_check || input.cloud_submit) {
        std::optional<QuoteCloudLink> link = input.cloud ? input.cloud() : std::nullopt;
        if (link && link->change_quote_status) {
            QuoteCloudReply reply = link->change_quote_status(out.saved_id, "submit", "");
            // The cloud took this save with the submit (unless it answered
            // from a copy it already held as sent): nothing of it waits.
            const bool carried = reply && *reply && (*reply)->is_object() && !(*reply)->value("idempotent", false);
            if (carried && out.saved_id > 0) ZTRY(db::acknowledge_row_change(shared, "quotes", out.saved_id, saved_rev, ""));
            if (!reply) {
                // Only the mapped message: transport details may carry tokens.
                out.cloud_warning = reply.error().message;
            } else if (*reply && (*reply)->is_object() && cloud_reply_needs_approval(**reply)) {
                std::vector<std::string> reasons = cloud_reply_reasons(**reply);
                if (out.saved_id > 0) {
                    // The server's verdict, no edit of this user's.
                    auto db = ZTRY(db::lock_database_for_sync(shared));
                    const std::string now = utc_now_rfc3339();
                    ZTRY(db->execute(kCloudVerdictSql, quote_status_code(QuoteStatus::PendingApproval), now,
                                     out.saved_id));
                    out.header.updated_at = now;
                }
                out.header.status = QuoteStatus::PendingApproval;
                out.issues = ApprovalIssues::waiting(
                    mask_cost_violations_for_role(role, std::move(reasons), PricedDocument::Quotation));
            } else if (*reply && (*reply)->is_object() && cloud_reply_says_sent(**reply) &&
                       out.header.status == QuoteStatus::PendingApproval && out.saved_id > 0) {
                // The server holds the costs a Sales copy lacks: its review
                // let the prices through and it stored the quotation as sent.
                // Kept here as waiting, it would say "Chờ duyệt giá" while no
                // Manager is asked and the cloud's copy is sent.
                auto db = ZTRY(db::lock_database_for_sync(shared));  // the server's verdict
                const std::string now = utc_now_rfc3339();
                ZTRY(db->execute(kCloudVerdictSql, quote_status_code(QuoteStatus::Sent), now, out.saved_id));
                out.header.updated_at = now;
                out.header.status = QuoteStatus::Sent;
                out.issues = ApprovalIssues::passed();
            }
        }
    }

    auto settings = load_company_settings(shared);
    out.settings = settings ? std::move(*settings) : default_company_settings();
    if (auto sourcing = list_sourcing_requests_for_quote(shared, role, out.saved_id, input.redact))
        out.sourcing = std::move(*sourcing);
    if (auto ordered = load_ordered_qty_by_quote_item(shared, out.saved_id)) out.ordered = std::move(*ordered);
    return out;
}

}  // namespace zarem::b2b
