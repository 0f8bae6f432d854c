// The price-exception approval: a manager releases a quotation that waits in
// pending approval and sends it. The job and the view's action around it.
#include <QString>

#include <utility>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "db/company_settings_store.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/quotes.h"
#include "models/money.h"
#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quote_tasks.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::ui::quote_builder {
namespace {

using CloudReply = Result<std::optional<nlohmann::json>>;

// Read inside the same transaction as the update below, so the status tested is the one replaced.
constexpr std::string_view kQuoteStatusSql = "SELECT status FROM quotes WHERE id = ?1";
// ?2 fills both approved_at and updated_at, so the two times are equal. The WHERE clause tests the
// id alone: the pending status must be checked before this runs.
constexpr std::string_view kApproveSql =
    "UPDATE quotes SET status = 'sent', approved_by = ?1, approved_at = ?2, internal_review_note = '', "
    "updated_at = ?2 WHERE id = ?3";

// Passes the length explicitly, since a string_view need not end in a null byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The approved quotation in place of the open one, when the builder shows
// it unchanged (an approval from the list of the quotation being viewed).
void install_approved_in_place(QuotesView& view, ApproveQuoteResult& approved) {
    // The caller must have checked that the bundle is set. Its parts are moved out, so it can't be
    // used again afterwards.
    QuoteBundle& bundle = *approved.bundle;
    view.settings = std::move(approved.settings);
    view.price_notice.clear();
    // Taken before the quote is moved on the next line. A stored quote with id 12 gives its
    // status, an id of 0 gives no saved status.
    view.saved_status = bundle.quote.id > 0 ? std::optional(bundle.quote.status) : std::nullopt;
    view.quote = std::move(bundle.quote);
    view.customer = std::move(bundle.customer);
    view.lines = std::move(bundle.items);
    view.marks.clear();
    view.sourcing_by_line = index_latest_sourcing_by_line(approved.sourcing);
    view.ordered_qty_by_line = std::move(approved.ordered);
    // The inputs aren't written here; these two flags leave the header and the lines to be brought
    // up to date by the view.
    view.sync_header_inputs = true;
    view.lines_changed = true;
}

// Runs back on the view once the job ends. A result from an earlier epoch is dropped whole,
// without a toast. Otherwise the list is reloaded on success and on failure alike: a refusal
// because the quotation is no longer pending means that the list on screen was out of date.
void apply_approval_result(QuotesView& view, std::uint64_t epoch, std::int64_t quote_id,
                           const std::string& label, bool shown_in_builder,
                           Result<ApproveQuoteResult> result) {
    if (view.view_epoch != epoch) return;
    view.busy = false;
    if (!result) {
        reload_quote_list(view);
        push_error_toast(&view, qs(fmt::format("Không thể duyệt ngoại lệ giá: {}", result.error().message)));
        view.request_redraw();
        return;
    }
    ApproveQuoteResult& approved = *result;
    // Edits made while the approval ran are the user's: they are kept, and
    // their save is then refused as stale instead of overwriting the approval.
    if (approved.bundle && view.quote.id == quote_id && !view.dirty) {
        // The full load also switches to the builder tab and resets the line pager. Installing in
        // place does neither, so an approval from the list leaves the user where they were.
        if (shown_in_builder) {
            load_quote_into_builder(view, std::move(*approved.bundle), std::move(approved.settings),
                                    approved.sourcing);
            // Has to follow the load, which empties the ordered quantities.
            view.ordered_qty_by_line = std::move(approved.ordered);
        } else {
            install_approved_in_place(view, approved);
        }
    }
    reload_quote_list(view);
    const BuilderNotice notice =
        approval_outcome_notice(label, approved.cloud_warning, approved.reload_warning);
    if (notice.warning)
        push_warning_toast(&view, qs(notice.text));
    else
        push_success_toast(&view, qs(notice.text));
    view.request_redraw();
}

}  // namespace

// Works in two stages. Up to the commit, any problem returns a failure and the quotation stays
// pending. After it the approval stands, so cloud and read-back problems only fill the warnings of
// a successful result.
Result<ApproveQuoteResult> approve_price_exception_task(const db::SharedDatabase& shared,
                                                        ApproveQuoteInput input) {
    // Tested here as well as in the view's action, so the job refuses a role without the right
    // whoever starts it.
    if (!quote_builder_permissions_for_role(input.role).can_approve_price_exception)
        return fail(kApproveNotAllowedMessage);
    // A name of spaces only trims to empty and is refused, so approved_by is never written blank.
    const std::string approver = trim_text(input.approver_name);
    if (approver.empty()) return fail(kApproverMissingMessage);
    const std::int64_t id = input.quote_id;
    {
        // The block ends the lock before the cloud call, which may be slow, and before the later
        // reads, which are given the shared database themselves.
        auto db = ZTRY(db::lock_database(shared));
        // An immediate transaction takes SQLite's write lock at the start, so no other connection
        // can change the status between the check and the update.
        auto tx = ZTRY(db::Transaction::immediate(*db));
        auto status = ZTRY(db->query_text(kQuoteStatusSql, id));
        if (!status) return fail(fmt::format("Không tìm thấy báo giá (ID #{})", id));
        // Also stops a second approval: the first one leaves the status at 'sent', which fails
        // this test.
        if (parse_quote_status(*status) != QuoteStatus::PendingApproval)
            return fail(kApproveOnlyPendingMessage);
        ZTRY(db->execute(kApproveSql, approver, utc_now_rfc3339(), id));
        ZTRY(tx.commit());
    }

    ApproveQuoteResult out;
    const QuoteCloudCalls calls = complete_quote_cloud_calls(std::move(input.cloud));
    const cloud::CloudSession session = calls.load_session();
    // Without an online session the cloud step is skipped and no warning is set.
    if (cloud_signed_in_online(session)) {
        auto cloud_id = db::get_quote_cloud_id(shared, id);
        // Both a failed lookup and a quotation without a cloud id take the second call, which is
        // given the local id and the database instead.
        CloudReply reply = cloud_id && *cloud_id
                               ? calls.submit_or_approve_quote(session, **cloud_id, "approve", "")
                               : calls.change_quote_status(shared, session, id, "approve", "");
        // Only the mapped message: transport details may carry tokens.
        if (!reply) out.cloud_warning = reply.error().message;
    }

    // Scheduled whatever came of the direct call, also when there was no session for one.
    cloud::schedule_cloud_auto_sync();

    // The approval is written: a failing read-back is told, not reported as
    // a failed approval.
    auto bundle = db::load_quote_with_customer_and_items(shared, id);
    // Two levels to tell apart: the read failed, or it worked and found no row. In both cases the
    // bundle stays unset, and the view then keeps the quotation it shows.
    if (!bundle)
        out.reload_warning = bundle.error().message;
    else if (!*bundle)
        out.reload_warning = fmt::format("Không tìm thấy báo giá (ID #{})", id);
    else
        out.bundle = std::move(**bundle);
    auto settings = load_company_settings(shared);
    // Unreadable settings fall back to the defaults without a warning.
    out.settings = settings ? std::move(*settings) : default_company_settings();
    // Failures of this read and the next are not told either; the lists just stay empty.
    if (auto sourcing = b2b::list_sourcing_requests_for_quote(shared, input.role, id, input.redact))
        out.sourcing = std::move(*sourcing);
    if (auto ordered = b2b::load_ordered_qty_by_quote_item(shared, id)) out.ordered = std::move(*ordered);
    return out;
}

// Builds one sentence and appends a bracketed part for each warning, cloud first. With the cloud
// warning "timeout" and no reload warning, the text ends in "(Chưa đồng bộ Cloud RPC: timeout)"
// and the notice is a warning; with neither it is a success.
BuilderNotice approval_outcome_notice(std::string_view label,
                                      const std::optional<std::string>& cloud_warning,
                                      const std::optional<std::string>& reload_warning) {
    std::string text = fmt::format("Đã duyệt ngoại lệ giá cho báo giá {} (chuyển sang Đã gửi).", label);
    const bool warning = cloud_warning || reload_warning;
    if (cloud_warning) text = fmt::format("{} (Chưa đồng bộ Cloud RPC: {})", text, *cloud_warning);
    if (reload_warning) text = fmt::format("{} (Không tải lại được báo giá: {})", text, *reload_warning);
    return {warning, std::move(text)};
}

void approve_open_quote_price_exception(QuotesView& view, std::int64_t quote_id, std::string label,
                                        bool shown_in_builder) {
    if (!quote_builder_permissions_for_role(view.role).can_approve_price_exception) {
        push_warning_toast(&view, qs(kApproveNotAllowedMessage));
        return;
    }
    // Busy turns away a second click while the first approval runs.
    if (quote_id <= 0 || view.busy) return;
    view.busy = true;
    view.request_redraw();

    ApproveQuoteInput input;
    input.quote_id = quote_id;
    input.approver_name = current_user_display_name(view.user_name, view.user_email, view.role);
    input.role = view.role;
    // Roles that can't see internal costs get the sourcing requests redacted.
    input.redact = !quote_builder_permissions_for_role(view.role).can_view_internal_cost;
    input.cloud = installed_quote_cloud_calls();
    const std::uint64_t epoch = view.view_epoch;
    // The job and the database handle are copied, so the background lambda reads nothing from the
    // view.
    auto job = view.jobs.approve;
    auto shared = view.database;
    // Mutable because the input is moved out of the closure, which therefore can serve one run
    // only.
    run_in_background(
        &view, [job, shared, input = std::move(input)]() mutable { return job(shared, std::move(input)); },
        [epoch, quote_id, label = std::move(label), shown_in_builder](QuotesView& v,
                                                                       Result<ApproveQuoteResult> result) {
            apply_approval_result(v, epoch, quote_id, label, shown_in_builder, std::move(result));
        });
}

}  // namespace zarem::ui::quote_builder
