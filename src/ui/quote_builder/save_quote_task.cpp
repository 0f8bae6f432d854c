// Saving the open quotation: the background job (the write, the price check
// and the status it decides in one transaction, then the cloud submission
// and the side reloads) and the view's part that installs the stored
// quotation and tells what happened.
#include <QLineEdit>
#include <QString>

#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "db/company_settings_store.h"
#include "db/b2b_ops/common.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/quote_line_costing.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/document_codes.h"
#include "db/quotes.h"
#include "models/money.h"
#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quote_tasks.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::ui::quote_builder {
namespace {

using CloudReply = Result<std::optional<nlohmann::json>>;

// Read inside the save's own transaction, so the three values describe the row exactly as it
// stands just before it is overwritten.
constexpr std::string_view kStoredQuoteStampSql =
    "SELECT status, updated_at, created_by_id FROM quotes WHERE id = ?1";
constexpr std::string_view kStoredDiscountSql =
    "SELECT discount_type, discount_value, status FROM quotes WHERE id = ?1";
// Empties the review note together with the status change; save_quote_task makes the same two
// changes on its in-memory header so both stay equal.
constexpr std::string_view kReviewStatusSql =
    "UPDATE quotes SET status = ?1, internal_review_note = '', updated_at = ?2 WHERE id = ?3";
// Used when the cloud asks for approval after the local commit. Unlike the review update above, it
// leaves the internal review note as it is.
constexpr std::string_view kCloudPendingSql = "UPDATE quotes SET status = ?1, updated_at = ?2 WHERE id = ?3";

std::string missing_quote_message(std::int64_t id) {
    return fmt::format("Không tìm thấy báo giá (ID #{})", id);
}

// ---------------------------------------------------------------------------
// Cloud calls in force

std::mutex g_cloud_mutex;
// Guarded by g_cloud_mutex. A member left empty means that nothing is installed for that call, and
// with_cloud_defaults fills it on every read.
QuoteCloudCalls g_cloud_calls;

// Fills only the empty members, so a partly set bundle keeps its own calls. The result can be
// invoked without testing any member for emptiness.
QuoteCloudCalls with_cloud_defaults(QuoteCloudCalls calls) {
    if (!calls.load_session) calls.load_session = [] { return cloud::load_cloud_session(); };
    if (!calls.change_quote_status)
        calls.change_quote_status = [](const db::SharedDatabase&, const cloud::CloudSession&,
                                       std::int64_t, const std::string&, const std::string&) {
            // The default status change reports an error instead of pretending success; in a save
            // this ends up as the cloud warning of the notice.
            return CloudReply(fail(kQuoteCloudUnavailableMessage));
        };
    if (!calls.submit_or_approve_quote)
        calls.submit_or_approve_quote = [](const cloud::CloudSession&, std::int64_t, const std::string&,
                                           const std::string&) {
            return CloudReply(fail(kQuoteCloudUnavailableMessage));
        };
    return calls;
}

// ---------------------------------------------------------------------------
// The job's steps

struct StoredStamp {
    QuoteStatus status = QuoteStatus::Draft;
    // Compared as plain text with the caller's header, so both sides must carry the very string
    // that was stored, not merely the same moment.
    std::string updated_at;
    std::string created_by_id;
};

// Keeps two outcomes apart: an error result when the database fails, and an empty optional when no
// row has this id. The caller turns the second into the message that the quotation was not found.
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
    // Runs after the save and on the same connection and transaction, so the queries below see the
    // new rows although nothing is committed yet. A failure here returns before the caller's
    // commit.
    bool is_amount = false;
    std::int64_t discount = 0;
    {
        auto head = ZTRY(conn.prepare(kStoredDiscountSql));
        ZTRY(head.bind(1, id));
        if (!ZTRY(head.step())) return fail(missing_quote_message(id));
        is_amount = is_amount_discount_type(ZTRY(head.get_text(0)));
        discount = ZTRY(head.get_i64(1));
    }
    // The lines are read back from the database, not taken from the caller, because the save may
    // have completed costs and floors on them.
    std::vector<QuoteItem> stored;
    {
        auto items = ZTRY(conn.prepare(db::kQuoteItemsOfQuoteSql));
        ZTRY(items.bind(1, id));
        stored = ZTRY(db::collect_quote_item_rows(items));
    }

    const SalesPolicy policy = ZTRY(b2b::load_sales_policy(conn));
    // No message list and an empty one both count as a pass. One message is enough to move the
    // quotation to waiting, whatever target was asked for.
    auto messages = ZTRY(b2b::describe_missing_cost_lines(conn, stored, is_amount, discount, policy, role));

    ApprovalIssues issues;
    QuoteStatus status = target;
    if (messages && !messages->empty()) {
        status = QuoteStatus::PendingApproval;
        // The messages are masked for the role before they leave the job, since the result travels
        // on to the view.
        issues = ApprovalIssues::waiting(mask_cost_violations_for_role(role, std::move(*messages)));
    } else {
        issues = ApprovalIssues::passed();
    }
    // The stamp goes back to the caller as well as into the row. If the header kept the earlier
    // stamp, the next save of the same quotation would be refused as changed elsewhere.
    stamped_at = utc_now_rfc3339();
    ZTRY(conn.execute(kReviewStatusSql, quote_status_code(status), stamped_at, id));
    return issues;
}

// Whether the cloud's reply to a submission says the quotation waits for approval.
bool cloud_reply_needs_approval(const nlohmann::json& reply) {
    // A true flag decides at once. A false, missing or non-boolean flag does not mean "no": the
    // status text below is still consulted, so {"needs_approval": false, "status":
    // "PENDING_APPROVAL"} also counts as waiting.
    if (auto it = reply.find("needs_approval"); it != reply.end() && it->is_boolean() && it->get<bool>())
        return true;
    if (auto it = reply.find("status"); it != reply.end() && it->is_string())
        return equals_ignore_ascii_case(it->get<std::string>(), "pending_approval");
    return false;
}

// Tolerant of the reply's shape: a missing or non-array "reasons" gives an empty list, and entries
// that are blank or not strings are skipped. A quotation can therefore wait for approval with no
// reasons listed.
std::vector<std::string> cloud_reply_reasons(const nlohmann::json& reply) {
    std::vector<std::string> reasons;
    auto it = reply.find("reasons");
    if (it == reply.end() || !it->is_array()) return reasons;
    for (const auto& r : *it)
        if (r.is_string() && !is_blank(r.get<std::string>())) reasons.push_back(r.get<std::string>());
    return reasons;
}

// ---------------------------------------------------------------------------
// The view's part

void apply_save_result(QuotesView& view, std::uint64_t epoch, bool cloud_submit,
                       Result<SaveQuoteResult> result) {
    // A changed epoch means the view has moved on since the job started. The result is dropped
    // whole, flags included, so that it cannot overwrite the newer state; the stored quotation is
    // not affected.
    if (view.view_epoch != epoch) return;
    // The flags are released before the error branch, so a failed save leaves the builder usable
    // again with its lines and header untouched.
    view.busy = false;
    view.saving = false;
    sync_builder_inputs_read_only(view);
    if (!result) {
        push_error_toast(&view, QString::fromStdString(fmt::format("Lỗi lưu báo giá: {}", result.error().message)));
        view.request_redraw();
        return;
    }
    SaveQuoteResult& saved = *result;
    // Decided before anything is replaced: rows the user would see unchanged
    // stay, so the cursor stays where it was.
    const bool rows_stay = line_rows_still_match(view, saved.lines);
    view.settings = std::move(saved.settings);
    // Taken before the header is moved away in the next statement.
    view.saved_status = saved.header.id > 0 ? std::optional(saved.header.status) : std::nullopt;
    view.quote = std::move(saved.header);
    // The code may have been assigned during the save. The comparison trims the field, so text
    // that differs only by surrounding blanks is not rewritten.
    if (view.code_input && trim_text(view.code_input->text().toStdString()) != view.quote.quote_code) {
        // setText emits textChanged, hence the flag around it. The earlier value is put back
        // instead of false, so an enclosing sync that already raised the flag is not ended early.
        const bool was = view.syncing_inputs;
        view.syncing_inputs = true;
        view.code_input->setText(QString::fromStdString(view.quote.quote_code));
        view.syncing_inputs = was;
    }
    view.lines = std::move(saved.lines);
    // Has to follow the replacement of view.lines, because the inputs are rebuilt from the view,
    // and uses the decision made before that replacement.
    if (!rows_stay) rebuild_line_inputs_for_page(view);
    view.sourcing_by_line = index_latest_sourcing_by_line(saved.sourcing);
    view.ordered_qty_by_line = std::move(saved.ordered);
    view.dirty = false;

    // Built from the installed header, so a newly assigned code appears in the toast.
    const std::string label = quote_document_reference(view.quote);
    const BuilderNotice notice = save_outcome_notice(saved.issues, cloud_submit, label, saved.cloud_warning);
    if (saved.issues.kind == ApprovalIssues::Kind::Waiting)
        view.price_notice = mask_cost_violations_for_role(view.role, saved.issues.reasons);
    else
        view.price_notice.clear();
    if (notice.warning)
        push_warning_toast(&view, QString::fromStdString(notice.text));
    else
        push_success_toast(&view, QString::fromStdString(notice.text));
    reload_quote_list(view);
    view.request_redraw();
}

}  // namespace

// Returns a copy completed under the lock. The calls themselves then run without the mutex, so a
// slow cloud request does not block set_quote_cloud_calls.
QuoteCloudCalls installed_quote_cloud_calls() {
    std::lock_guard lock(g_cloud_mutex);
    return with_cloud_defaults(g_cloud_calls);
}

// Replaces the whole bundle; members left empty return to the defaults at the next read. A job
// that has already taken its copy keeps the old calls.
void set_quote_cloud_calls(QuoteCloudCalls calls) {
    std::lock_guard lock(g_cloud_mutex);
    g_cloud_calls = std::move(calls);
}

// Three levels of precedence for each call: the one given, then the installed one, then the
// default. Given only load_session, the result uses that loader with the installed status calls.
QuoteCloudCalls complete_quote_cloud_calls(QuoteCloudCalls given) {
    QuoteCloudCalls installed = installed_quote_cloud_calls();
    if (!given.load_session) given.load_session = std::move(installed.load_session);
    if (!given.change_quote_status) given.change_quote_status = std::move(installed.change_quote_status);
    if (!given.submit_or_approve_quote)
        given.submit_or_approve_quote = std::move(installed.submit_or_approve_quote);
    return given;
}

// Runs in a fixed order: rights, one local transaction, cloud submission, side reloads. A refusal
// or database error before the commit fails the save. Once committed, a refused cloud call only
// adds a warning and failed side reloads only leave their parts at defaults.
Result<SaveQuoteResult> save_quote_task(const db::SharedDatabase& shared, SaveQuoteInput input) {
    const UserRole role = input.role;
    const auto perms = quote_builder_permissions_for_role(role);
    // Rights are checked again here, before the database is locked, so the job does not depend on
    // the view having disabled its buttons.
    if (!perms.can_edit_quote) return fail(no_edit_right_message(role));
    if (input.target == QuoteStatus::Approved && !role_may_set_quote_status(role, QuoteStatus::Approved))
        return fail(kSalesCannotApproveMessage);
    // The caller's flag can add the check, never waive it.
    const bool pricing_check = input.pricing_check || (quote_status_needs_price_review(input.target) &&
                                                       !perms.can_approve_price_exception);
    const QuoteCloudCalls cloud_calls = complete_quote_cloud_calls(std::move(input.cloud));

    SaveQuoteResult out;
    out.header = std::move(input.header);
    // The requested status is what gets written first; the price check may replace it with
    // PendingApproval later in the same transaction.
    out.header.status = input.target;
    out.lines = std::move(input.lines);
    {
        auto db = ZTRY(db::lock_database(shared));
        // The write transaction opens before the stamp is read, so no other writer can slip in
        // between the comparison and the save. It is declared after the lock and so ends before
        // the lock is released.
        auto tx = ZTRY(db::Transaction::immediate(*db));
        if (out.header.id > 0) {
            auto stored = ZTRY(read_stored_stamp(*db, out.header.id));
            if (!stored) return fail(missing_quote_message(out.header.id));
            // Optimistic check: if someone stored the quotation after this copy was loaded, the
            // stamps differ and the save is refused instead of overwriting their work.
            if (stored->updated_at != out.header.updated_at) return fail(kQuoteChangedElsewhereMessage);
            // Judged by the status and creator read from the database, not by those in the
            // caller's header, which could be out of date.
            if (auto refusal = quote_edit_refusal(role, out.header.id, stored->status,
                                                  stored->created_by_id, input.user_id))
                return fail(std::move(*refusal));
        } else {
            // A new quotation has no stored row, so the rule gets id 0, no status, and the creator
            // named in the header.
            if (auto refusal = quote_edit_refusal(role, 0, std::nullopt, out.header.created_by_id, input.user_id))
                return fail(std::move(*refusal));
            // Only new quotations get a code here. If the settings cannot be loaded the default
            // prefix is used, and if no code can be produced the header keeps the code it came
            // with.
            if (input.assign_code) {
                // The locked variant is called because this block already holds the database lock.
                auto settings = load_company_settings_locked(*db);
                const std::string prefix =
                    settings ? settings->quote_prefix : default_company_settings().quote_prefix;
                if (auto code = db::next_quote_code_on(*db, prefix)) out.header.quote_code = std::move(*code);
            }
        }
        // Header and lines are passed so that the save can complete them; for a new quotation the
        // steps below rely on out.header.id being set from here on.
        ZTRY(db::save_quote_in_transaction(*db, out.header, out.lines));
        if (pricing_check) {
            std::string stamped_at;
            out.issues = ZTRY(run_price_check(*db, out.header.id, input.target, role, stamped_at));
            // Repeats in memory what run_price_check wrote to the row, so the view gets the same
            // status, empty note and stamp that the database holds.
            out.header.status = out.issues.kind == ApprovalIssues::Kind::Waiting
                                    ? QuoteStatus::PendingApproval
                                    : input.target;
            out.header.internal_review_note.clear();
            out.header.updated_at = std::move(stamped_at);
        }
        // The block ends right after the commit and releases the database, which matters because
        // the cloud call below is handed the shared database itself.
        ZTRY(tx.commit());
    }
    out.saved_id = out.header.id;

    // A price-checked save is submitted even when the caller did not ask for it, and also when the
    // local check already left it waiting. Without an online session the step is skipped with no
    // warning.
    if (pricing_check || input.cloud_submit) {
        const cloud::CloudSession session = cloud_calls.load_session();
        if (cloud_signed_in_online(session)) {
            CloudReply reply = cloud_calls.change_quote_status(shared, session, out.saved_id, "submit", "");
            if (!reply) {
                // Only the mapped message: transport details may carry tokens.
                out.cloud_warning = reply.error().message;
            } else if (*reply && (*reply)->is_object() && cloud_reply_needs_approval(**reply)) {
                std::vector<std::string> reasons = cloud_reply_reasons(**reply);
                if (out.saved_id > 0) {
                    // The lock is taken anew, since the one used for the save was released before
                    // the network call.
                    auto db = ZTRY(db::lock_database(shared));
                    const std::string now = utc_now_rfc3339();
                    ZTRY(db->execute(kCloudPendingSql, quote_status_code(QuoteStatus::PendingApproval), now,
                                     out.saved_id));
                    // Keeps the header's stamp equal to the row just updated; otherwise the next
                    // save would be refused as changed elsewhere.
                    out.header.updated_at = now;
                }
                out.header.status = QuoteStatus::PendingApproval;
                // The cloud's verdict replaces the local one completely, including a local pass.
                // Its reasons are masked for the role just like the local messages.
                out.issues = ApprovalIssues::waiting(mask_cost_violations_for_role(role, std::move(reasons)));
            }
        }
    }

    // Scheduled after the last local write, so the status taken from the cloud's reply is already
    // stored.
    cloud::schedule_cloud_auto_sync();

    auto settings = load_company_settings(shared);
    out.settings = settings ? std::move(*settings) : default_company_settings();
    // Failures of this and the next reload are swallowed: the quotation is already stored, so
    // out.sourcing or out.ordered just stays at its initial value.
    if (auto sourcing = b2b::list_sourcing_requests_for_quote(shared, role, out.saved_id, input.redact))
        out.sourcing = std::move(*sourcing);
    if (auto ordered = b2b::load_ordered_qty_by_quote_item(shared, out.saved_id))
        out.ordered = std::move(*ordered);
    return out;
}

// The first member of the notice selects the warning toast. Waiting wins over cloud_submit; the
// other two kinds mention the sent status only when submission was requested, and otherwise break
// out to the plain message at the end.
BuilderNotice save_outcome_notice(const ApprovalIssues& issues, bool cloud_submit,
                                  std::string_view label,
                                  const std::optional<std::string>& cloud_warning) {
    // A cloud warning is appended to whichever text is chosen, so a save with a failed submission
    // still shows as a success toast carrying the cloud's message.
    const std::string suffix = cloud_warning ? fmt::format(" (Cloud RPC: {})", *cloud_warning) : std::string();
    switch (issues.kind) {
        case ApprovalIssues::Kind::Waiting:
            return {true, fmt::format("Đã lưu {} ở trạng thái Chờ duyệt giá (vi phạm giá sàn / trần chiết "
                                      "khấu).{}",
                                      label, suffix)};
        case ApprovalIssues::Kind::Passed:
            if (cloud_submit)
                return {false, fmt::format("Đạt chuẩn giá sàn (Auto-pass) — đã chuyển {} sang Đã gửi.{}",
                                           label, suffix)};
            break;
        case ApprovalIssues::Kind::NotRun:
            if (cloud_submit)
                return {false, fmt::format("Đã lưu và chuyển {} sang Đã gửi.{}", label, suffix)};
            break;
    }
    return {false, fmt::format("Đã lưu báo giá {}.{}", label, suffix)};
}

void start_quote_save(QuotesView& view, SaveQuoteInput input) {
    const std::uint64_t epoch = view.view_epoch;
    // Must be read before input is moved into the job's closure below.
    const bool cloud_submit = input.cloud_submit;
    // The job and the database handle are copied out, so the background part does not touch the
    // view. Only the completion handler receives it, together with the epoch captured at the
    // start.
    auto job = view.jobs.save;
    auto shared = view.database;
    run_in_background(
        &view,
        [job, shared, input = std::move(input)]() mutable { return job(shared, std::move(input)); },
        [epoch, cloud_submit](QuotesView& v, Result<SaveQuoteResult> result) {
            apply_save_result(v, epoch, cloud_submit, std::move(result));
        });
}

}  // namespace zarem::ui::quote_builder
