// The price-exception approval: a manager releases a quotation that waits in
// pending approval and sends it.
#include <utility>

#include <fmt/format.h>

#include "db/company_settings_store.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/quote_ops.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/quotes.h"
#include "models/permissions.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

constexpr std::string_view kQuoteStatusSql = "SELECT status FROM quotes WHERE id = ?1";
// One timestamp, ?2, fills both approved_at and updated_at. The statement does not test the old
// status itself, so it must run in the transaction that has just checked it.
constexpr std::string_view kApproveSql =
    "UPDATE quotes SET status = 'sent', approved_by = ?1, approved_at = ?2, internal_review_note = '', "
    "updated_at = ?2 WHERE id = ?3";

}  // namespace

// Works in three stages: refusals that need no database, a short transaction that writes the
// approval, then follow-up steps whose failures no longer turn the result into an error.
Result<ApproveQuoteResult> approve_quote_price_exception(const db::SharedDatabase& shared,
                                                         const Actor& actor,
                                                         const ApproveQuoteInput& input) {
    if (!quote_builder_permissions_for_role(actor.role).can_approve_price_exception)
        return fail(kApproveNotAllowedMessage);
    const std::string approver = trim_text(input.approver_name);
    if (approver.empty()) return fail(kApproverMissingMessage);
    const std::int64_t id = input.quote_id;
    {
        // This block ends the lock before the cloud call, so a slow reply does not hold up other
        // users of the database.
        auto db = ZTRY(db::lock_database(shared));
        // An immediate transaction takes the write lock before the status is read, so two
        // approvals cannot both see the quotation as pending; the second finds it sent and is
        // refused.
        auto tx = ZTRY(db::Transaction::immediate(*db));
        auto status = ZTRY(db->query_text(kQuoteStatusSql, id));
        if (!status) return fail(fmt::format("Không tìm thấy báo giá (ID #{})", id));
        if (parse_quote_status(*status) != QuoteStatus::PendingApproval)
            return fail(kApproveOnlyPendingMessage);
        ZTRY(db->execute(kApproveSql, approver, utc_now_rfc3339(), id));
        ZTRY(tx.commit());
    }

    ApproveQuoteResult out;
    // Without a cloud callback, or when it yields no link, the approval stays local and no warning
    // is set.
    if (std::optional<QuoteCloudLink> link = input.cloud ? input.cloud() : std::nullopt) {
        auto cloud_id = db::get_quote_cloud_id(shared, id);
        // A quotation with a known cloud id is approved under that id, otherwise the local id is
        // sent through the status change. A link lacking the needed function gives an empty reply.
        QuoteCloudReply reply =
            cloud_id && *cloud_id
                ? (link->submit_or_approve_quote ? link->submit_or_approve_quote(**cloud_id, "approve", "")
                                                 : QuoteCloudReply(std::nullopt))
                : (link->change_quote_status ? link->change_quote_status(id, "approve", "")
                                             : QuoteCloudReply(std::nullopt));
        // Only the mapped message: transport details may carry tokens.
        if (!reply) out.cloud_warning = reply.error().message;
    }

    // The approval is written: a failing read-back is told, not reported as
    // a failed approval.
    auto bundle = db::load_quote_with_customer_and_items(shared, id);
    if (!bundle)
        out.reload_warning = bundle.error().message;
    else if (!*bundle)
        out.reload_warning = fmt::format("Không tìm thấy báo giá (ID #{})", id);
    else
        out.bundle = std::move(**bundle);
    auto settings = load_company_settings(shared);
    // Unreadable settings are replaced by the defaults, so the caller always receives a usable
    // set.
    out.settings = settings ? std::move(*settings) : default_company_settings();
    if (auto sourcing = list_sourcing_requests_for_quote(shared, actor.role, id, input.redact))
        out.sourcing = std::move(*sourcing);
    if (auto ordered = load_ordered_qty_by_quote_item(shared, id)) out.ordered = std::move(*ordered);
    return out;
}

}  // namespace zarem::b2b
