// The builder's glue around the quotation operations: the cloud calls in
// force, the Actor and copies handed to each operation on the pool, and the
// result applied on the UI thread (the stored quotation installed, the
// toast, the list reloaded). A landed write asks for a sync run.
#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "models/money.h"
#include "models/permissions.h"
#include "models/quote_rights.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quote_tasks.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace {

using CloudReply = Result<std::optional<nlohmann::json>>;

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// ---------------------------------------------------------------------------
// Cloud calls in force

std::mutex g_cloud_mutex;
// Holds the calls just as they were installed, possibly with empty members; the defaults are
// filled in on reading. Access is under g_cloud_mutex.
QuoteCloudCalls g_cloud_calls;

QuoteCloudCalls with_cloud_defaults(QuoteCloudCalls calls) {
    if (!calls.load_session) calls.load_session = [] { return cloud::load_cloud_session(); };
    if (!calls.change_quote_status)
        calls.change_quote_status = [](const db::SharedDatabase&, const cloud::CloudSession&,
                                       std::int64_t, const std::string&, const std::string&) {
            return CloudReply(fail(kQuoteCloudUnavailableMessage));
        };
    if (!calls.submit_or_approve_quote)
        calls.submit_or_approve_quote = [](const cloud::CloudSession&, std::int64_t, const std::string&,
                                           const std::string&) {
            return CloudReply(fail(kQuoteCloudUnavailableMessage));
        };
    return calls;
}

// A job's result passes through; a landed write asks for a sync run.
template <class R>
R after_write(R result) {
    // This runs inside the background job, not in the UI callback, so the sync is requested even
    // if the view was reset or closed while the job ran. A failed result asks for nothing.
    if (result) cloud::schedule_cloud_auto_sync();
    return result;
}

// ---------------------------------------------------------------------------
// Save

void apply_save_result(QuotesView& view, std::uint64_t epoch, bool cloud_submit,
                       Result<SaveQuoteResult> result) {
    // A reset since the start makes this result stale for the view. The flags are left alone too,
    // because `busy` may already stand for newer work; the write itself has still taken place.
    if (view.view_epoch != epoch) return;
    view.busy = false;
    view.builder().set_saving(false);
    sync_builder_inputs_read_only(view);
    // Both outcomes have ended the saving state by now. On failure the builder keeps its lines and
    // its dirty mark, since only install_saved_quote replaces them, and the user can correct and
    // save again.
    if (!result) {
        push_error_toast(&view, QString::fromStdString(fmt::format("Lỗi lưu báo giá: {}", result.error().message)));
        view.request_redraw();
        return;
    }
    SaveQuoteResult& saved = *result;
    // This moves the settings, header, lines and ordered quantities out of `saved`. Only `issues`
    // and `cloud_warning` are read from it afterwards.
    install_saved_quote(view, saved);

    // The label comes from the builder because saved.header has been moved from. It therefore also
    // shows the code as stored, which may differ from what was typed.
    const std::string label = quote_document_reference(view.builder().quote());
    const BuilderNotice notice = save_outcome_notice(saved.issues, cloud_submit, label, saved.cloud_warning);
    // The reasons are masked for the role before they reach the builder, so costs are not shown to
    // a user who may not see them. Any other outcome clears the notice left by an earlier save.
    if (saved.issues.kind == ApprovalIssues::Kind::Waiting)
        view.builder().set_price_notice(mask_cost_violations_for_role(view.role, saved.issues.reasons, PricedDocument::Quotation));
    else
        view.builder().set_price_notice({});
    if (notice.warning)
        push_warning_toast(&view, QString::fromStdString(notice.text));
    else
        push_success_toast(&view, QString::fromStdString(notice.text));
    reload_quote_list(view);
    view.request_redraw();
}

// ---------------------------------------------------------------------------
// Price-exception approval

// The approved quotation in place of the open one, when the builder shows
// it unchanged (an approval from the list of the quotation being viewed).
void install_approved_in_place(QuotesView& view, ApproveQuoteResult& approved) {
    // The caller must have checked that the bundle is present, as dereferencing an empty optional
    // is undefined.
    QuoteBundle& bundle = *approved.bundle;
    view.builder().set_settings(std::move(approved.settings));
    view.builder().set_price_notice({});
    // The id and status are read before the next line moves the quotation away. An id of 0 or less
    // means there is no stored status, so none is recorded.
    view.builder().set_saved_status(bundle.quote.id > 0 ? std::optional(bundle.quote.status) : std::nullopt);
    view.builder().set_quote(std::move(bundle.quote));
    view.builder().set_customer(std::move(bundle.customer));
    view.builder().set_lines(std::move(bundle.items));
    view.builder().clear_marks();
    view.builder().set_sourcing(approved.sourcing);
    view.builder().set_ordered_qty_by_line(std::move(approved.ordered));
    view.builder().set_sync_header_inputs(true);
    view.builder().set_lines_changed(true);
}

void apply_approval_result(QuotesView& view, std::uint64_t epoch, std::int64_t quote_id,
                           const std::string& label, bool shown_in_builder,
                           Result<ApproveQuoteResult> result) {
    // After a reset the approval still stands in the database, but nothing of it is applied or
    // announced in this view.
    if (view.view_epoch != epoch) return;
    view.busy = false;
    if (!result) {
        // Unlike a failed save, a failed approval reloads the list as well, so its rows show the
        // stored state and not the one the user acted on.
        reload_quote_list(view);
        push_error_toast(&view, qs(fmt::format("Không thể duyệt ngoại lệ giá: {}", result.error().message)));
        view.request_redraw();
        return;
    }
    ApproveQuoteResult& approved = *result;
    // Edits made while the approval ran are the user's: they are kept, and
    // their save is then refused as stale instead of overwriting the approval.
    if (approved.bundle && view.builder().quote().id == quote_id && !view.builder().dirty()) {
        // A quotation approved from the builder is loaded afresh; one approved from the list that
        // happens to be open has its contents swapped in place. If the bundle is missing, another
        // quotation is open or there are unsaved edits, the builder is not touched at all.
        if (shown_in_builder) {
            load_quote_into_builder(view, std::move(*approved.bundle), std::move(approved.settings),
                                    approved.sourcing);
            // The ordered quantities are not among the arguments of load_quote_into_builder, so
            // they are set separately, after the load.
            view.builder().set_ordered_qty_by_line(std::move(approved.ordered));
        } else {
            install_approved_in_place(view, approved);
        }
    }
    reload_quote_list(view);
    // The approval is announced even when the builder was left as it was; a missing reload only
    // adds its warning to the text.
    const BuilderNotice notice =
        approval_outcome_notice(label, approved.cloud_warning, approved.reload_warning);
    if (notice.warning)
        push_warning_toast(&view, qs(notice.text));
    else
        push_success_toast(&view, qs(notice.text));
    view.request_redraw();
}

// ---------------------------------------------------------------------------
// New versions and copies

// The view's part of a new version or copy.
struct CopyTexts {
    // A format string with one placeholder, for the error message.
    const char* failure;
    // Takes the new id, because without the loaded bundle there is no document reference to show.
    const char* not_loaded;
    // Takes the reference of the loaded new quotation.
    const char* created;
};
constexpr CopyTexts kVersionTexts{"Không thể nhân bản báo giá: {}",
                                  "Đã nhân bản báo giá #{} nhưng không tải được chi tiết.",
                                  "Đã tạo phiên bản mới {} (Nháp)."};
constexpr CopyTexts kCopyTexts{"Không thể tạo bản sao báo giá mới: {}",
                               "Đã tạo bản sao báo giá #{} nhưng không tải được chi tiết.",
                               "Đã tạo bản sao báo giá mới {} (Nháp)."};

void apply_copy_result(QuotesView& view, std::uint64_t epoch, const CopyTexts& texts,
                       Result<QuoteCopyResult> result) {
    if (view.view_epoch != epoch) return;
    view.busy = false;
    if (!result) {
        // The text is chosen at run time, so fmt cannot check it while compiling. Each member of
        // CopyTexts must keep a placeholder that fits the argument given here, or formatting
        // throws.
        push_error_toast(&view, qs(fmt::format(fmt::runtime(texts.failure), result.error().message)));
        view.request_redraw();
        return;
    }
    // The new quotation exists, only its details could not be read. The builder stays on what it
    // shows, and the list reload below brings in the new row.
    if (!result->bundle) {
        push_warning_toast(&view, qs(fmt::format(fmt::runtime(texts.not_loaded), result->new_id)));
    } else {
        // The reference has to be built before the bundle is moved into the builder on the next
        // line.
        const std::string reference = quote_document_reference(result->bundle->quote);
        load_quote_into_builder(view, std::move(*result->bundle), std::move(result->settings), {});
        push_success_toast(&view, qs(fmt::format(fmt::runtime(texts.created), reference)));
    }
    reload_quote_list(view);
    view.request_redraw();
}

// New versions and copies share this path. `as_new_code` selects the owner's name, the job and the
// set of texts; everything else is the same for both.
void start_copy_job(QuotesView& view, std::int64_t source_id, bool as_new_code) {
    QuoteCopyInput input;
    input.source_id = source_id;
    input.owner.id = view.user_id;
    // A copy is signed with the display name, so it never goes out unsigned.
    input.owner.name = as_new_code ? current_user_display_name(view.user_name, view.user_email, view.role)
                                   : view.user_name;
    input.owner.email = view.user_email;
    input.owner.phone = view.user_phone;
    // No session is read here. The job does that itself when it calls the function, so the UI
    // thread does not wait for it.
    input.cloud = quote_cloud_of(installed_quote_cloud_calls(), view.database);
    view.busy = true;
    view.request_redraw();
    // Taken on the UI thread together with the copies below. The worker uses only these values, so
    // changes to the view cannot reach a running job.
    const std::uint64_t epoch = view.view_epoch;
    auto job = as_new_code ? view.jobs.copy : view.jobs.new_version;
    auto shared = view.database;
    const Actor actor = quotes_view_actor(view);
    // Both sets are constants at namespace scope, so the pointer captured by the callback stays
    // valid however long the job takes.
    const CopyTexts* texts = as_new_code ? &kCopyTexts : &kVersionTexts;
    run_in_background(
        &view, [job, shared, actor, input = std::move(input)] { return after_write(job(shared, actor, input)); },
        [epoch, texts](QuotesView& v, Result<QuoteCopyResult> result) {
            apply_copy_result(v, epoch, *texts, std::move(result));
        });
}

}  // namespace

// Returns a completed copy made under the lock, so the caller can use the calls without holding
// it, and later installations do not affect that copy.
QuoteCloudCalls installed_quote_cloud_calls() {
    std::lock_guard lock(g_cloud_mutex);
    return with_cloud_defaults(g_cloud_calls);
}

void set_quote_cloud_calls(QuoteCloudCalls calls) {
    std::lock_guard lock(g_cloud_mutex);
    g_cloud_calls = std::move(calls);
}

// Members are looked up in three steps: the given one, then the installed one, then the default.
// Given only change_quote_status, for example, the session loader and the submit call come from
// the installed set. After this no member is empty, which quote_cloud_of relies on when it calls
// them untested.
QuoteCloudCalls complete_quote_cloud_calls(QuoteCloudCalls given) {
    QuoteCloudCalls installed = installed_quote_cloud_calls();
    if (!given.load_session) given.load_session = std::move(installed.load_session);
    if (!given.change_quote_status) given.change_quote_status = std::move(installed.change_quote_status);
    if (!given.submit_or_approve_quote)
        given.submit_or_approve_quote = std::move(installed.submit_or_approve_quote);
    return given;
}

b2b::QuoteCloud quote_cloud_of(QuoteCloudCalls calls, db::SharedDatabase shared) {
    calls = complete_quote_cloud_calls(std::move(calls));
    return [calls = std::move(calls), shared = std::move(shared)]() -> std::optional<b2b::QuoteCloudLink> {
        // The session is loaded anew on each call of the returned function, so signing in or out
        // between building the input and running the job is taken into account.
        const cloud::CloudSession session = calls.load_session();
        // With no link, the operation can tell that the cloud is out of reach before it attempts a
        // call.
        if (!cloud_signed_in_online(session)) return std::nullopt;
        b2b::QuoteCloudLink link;
        link.user_email = session.user_email;
        // The inner functions hold their own copies of the calls and the session, so the link may
        // outlive the function that made it. Both go on using the session loaded for this link.
        link.change_quote_status = [calls, shared, session](std::int64_t quote_id, const std::string& action,
                                                            const std::string& lost_reason) {
            return calls.change_quote_status(shared, session, quote_id, action, lost_reason);
        };
        // This call takes the cloud's own quotation id and no database, whereas
        // change_quote_status above is given the shared database along with its quotation id. The
        // two ids must not be swapped.
        link.submit_or_approve_quote = [calls, session](std::int64_t cloud_quote_id, const std::string& action,
                                                        const std::string& lost_reason) {
            return calls.submit_or_approve_quote(session, cloud_quote_id, action, lost_reason);
        };
        return link;
    };
}

bool cloud_signed_in_online(const cloud::CloudSession& session) {
    // Both tests are needed: a sign-in may be present while the mode is not online, and online
    // mode alone does not prove a sign-in.
    return cloud::is_cloud_online_mode(session) && cloud::has_cloud_sign_in(session);
}

// The first member of the notice decides between a warning and a success toast, and it follows the
// approval outcome alone. A cloud warning changes the text, not that choice.
BuilderNotice save_outcome_notice(const ApprovalIssues& issues, bool cloud_submit,
                                  std::string_view label,
                                  const std::optional<std::string>& cloud_warning) {
    // The suffix starts with its own space, so the texts below place it straight after the full
    // stop: a warning "timeout" appends " (Cloud RPC: timeout)", and no warning appends nothing.
    const std::string suffix = cloud_warning ? fmt::format(" (Cloud RPC: {})", *cloud_warning) : std::string();
    switch (issues.kind) {
        case ApprovalIssues::Kind::Waiting: {
            // Sales holds no costs, so a line it cannot cost waits for a
            // Manager even with prices above the floor: the reasons then
            // carry only the masked cost notice, and saying "giá sàn" would
            // send the seller hunting for a breach that is not there.
            const bool only_costs_unknown =
                !issues.reasons.empty() &&
                std::all_of(issues.reasons.begin(), issues.reasons.end(),
                            [](const std::string& r) { return is_masked_cost_violation_message(r); });
            // The test for an empty list matters because std::all_of is true for an empty range; a
            // waiting quotation without reasons would otherwise be blamed on unknown costs. One
            // reason that is not the masked notice is enough for the general text: of two reasons
            // with one masked, the second message is used.
            if (only_costs_unknown)
                return {true, fmt::format("Đã lưu {} ở trạng thái Chờ duyệt giá (tài khoản Kinh doanh không nắm giá "
                                          "vốn nên chưa tự kiểm được biên lợi nhuận — cần Quản lý duyệt giá "
                                          "bán).{}",
                                          label, suffix)};
            return {true, fmt::format("Đã lưu {} ở trạng thái Chờ duyệt giá (vi phạm giá sàn / trần chiết "
                                      "khấu).{}",
                                      label, suffix)};
        }
        case ApprovalIssues::Kind::Passed:
            // Without a cloud submission a passed quotation was merely saved, so the case breaks
            // off to the plain text at the end and does not claim that it was sent.
            if (cloud_submit)
                return {false, fmt::format("Đạt chuẩn giá sàn (Auto-pass) — đã chuyển {} sang Đã gửi.{}",
                                           label, suffix)};
            break;
        case ApprovalIssues::Kind::NotRun:
            if (cloud_submit)
                return {false, fmt::format("Đã lưu và chuyển {} sang Đã gửi.{}", label, suffix)};
            break;
    }
    // Reached by Passed and NotRun when no cloud submission was asked for.
    return {false, fmt::format("Đã lưu báo giá {}.{}", label, suffix)};
}

// Takes the contents out of `saved` by moving, so the caller may not read its settings, header,
// lines or ordered quantities afterwards.
void install_saved_quote(QuotesView& view, SaveQuoteResult& saved) {
    // Decided before anything is replaced: rows the user would see unchanged
    // stay, so the cursor stays where it was.
    const bool rows_stay = line_rows_still_match(view, saved.lines);
    view.builder().set_settings(std::move(saved.settings));
    // Read before the header is moved on the next line. The builder learns a saved status only for
    // an id above 0.
    view.builder().set_saved_status(saved.header.id > 0 ? std::optional(saved.header.status) : std::nullopt);
    view.builder().set_quote(std::move(saved.header));
    // The input may not exist. Its text is replaced only when it differs after trimming, since
    // setText would move the cursor: " BG-7 " against a stored "BG-7" is left alone, while a code
    // changed by the save is written in.
    if (view.builder().code_input() &&
        trim_text(view.builder().code_input()->text().toStdString()) != view.builder().quote().quote_code) {
        QuoteBuilder::ProgramWrite guard(view.builder());
        view.builder().code_input()->setText(QString::fromStdString(view.builder().quote().quote_code));
    }
    view.builder().set_lines(std::move(saved.lines));
    // The rebuild follows set_lines, so the new inputs are made when the stored lines are already
    // in place.
    if (!rows_stay) rebuild_line_inputs_for_page(view);
    view.builder().set_sourcing(saved.sourcing);
    view.builder().set_ordered_qty_by_line(std::move(saved.ordered));
    // Cleared after the contents and inputs have been replaced, so none of those steps can leave
    // the builder marked as edited. apply_approval_result relies on this mark to tell user edits
    // from stored data.
    view.builder().set_dirty(false);
    // Every line's picture is now referred to by the stored quotation.
    view.builder().release_image_pins();
}

// This does not raise the busy and saving flags itself; apply_save_result lowers both, so the
// caller sets them before starting.
void start_quote_save(QuotesView& view, SaveQuoteInput input) {
    const std::uint64_t epoch = view.view_epoch;
    // Kept apart because `input` is moved into the job, while the callback still needs the choice
    // for the wording of its notice.
    const bool cloud_submit = input.cloud_submit;
    auto job = view.jobs.save;
    auto shared = view.database;
    // The actor is fixed at the start, on the UI thread. A change of user or role during the save
    // does not alter whom the write is made for.
    const Actor actor = quotes_view_actor(view);
    run_in_background(
        &view, [job, shared, actor, input = std::move(input)] { return after_write(job(shared, actor, input)); },
        [epoch, cloud_submit](QuotesView& v, Result<SaveQuoteResult> result) {
            apply_save_result(v, epoch, cloud_submit, std::move(result));
        });
}

// The two warnings are independent and can both appear, the cloud one first. With "timeout" and
// "locked", the text ends in "(Chưa đồng bộ Cloud RPC: timeout) (Không tải lại được báo giá:
// locked)". Either one turns the notice into a warning, although the approval itself succeeded.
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
    // The right is tested before the id and the busy flag, so a user without it gets the
    // explanation in each case.
    if (!quote_builder_permissions_for_role(view.role).can_approve_price_exception) {
        push_warning_toast(&view, qs(kApproveNotAllowedMessage));
        return;
    }
    // An id of 0 or less belongs to no stored quotation. This and a busy view end the call
    // silently.
    if (quote_id <= 0 || view.busy) return;
    view.busy = true;
    view.request_redraw();

    ApproveQuoteInput input;
    input.quote_id = quote_id;
    input.approver_name = current_user_display_name(view.user_name, view.user_email, view.role);
    // The right to approve and the right to see costs are separate, so a role with only the first
    // has its result redacted by the job.
    input.redact = !quote_builder_permissions_for_role(view.role).can_view_internal_cost;
    input.cloud = quote_cloud_of(installed_quote_cloud_calls(), view.database);
    const std::uint64_t epoch = view.view_epoch;
    auto job = view.jobs.approve;
    auto shared = view.database;
    const Actor actor = quotes_view_actor(view);
    // The label travels with the callback, so the toast names the quotation that was approved even
    // if another one is open by then.
    run_in_background(
        &view, [job, shared, actor, input = std::move(input)] { return after_write(job(shared, actor, input)); },
        [epoch, quote_id, label = std::move(label), shown_in_builder](QuotesView& v,
                                                                       Result<ApproveQuoteResult> result) {
            apply_approval_result(v, epoch, quote_id, label, shown_in_builder, std::move(result));
        });
}

// ---------------------------------------------------------------------------
// Versions, copies, deletion, comparison

void start_new_version_task(QuotesView& view, std::int64_t source_id) { start_copy_job(view, source_id, false); }

// Differs from a new version only in the flag, which also makes the owner name fall back on the
// display name.
void start_quote_copy_task(QuotesView& view, std::int64_t source_id) { start_copy_job(view, source_id, true); }

// The reference is passed as text because the success toast still names the quotation after its
// row is gone.
void start_quote_deletion(QuotesView& view, std::int64_t quote_id, std::string reference) {
    // The confirmation may have stayed open across a change of role.
    if (!quote_builder_permissions_for_role(view.role).can_delete_quote) return;
    const std::uint64_t epoch = view.view_epoch;
    const Actor actor = quotes_view_actor(view);
    auto job = view.jobs.remove;
    auto shared = view.database;
    run_in_background(
        &view, [job, shared, actor, quote_id] { return after_write(job(shared, actor, quote_id)); },
        [epoch, quote_id, reference = std::move(reference)](QuotesView& v, Status done) {
            if (v.view_epoch != epoch) return;
            if (!done) {
                push_error_toast(&v, qs(fmt::format("Không thể xóa báo giá: {}", done.error().message)));
            } else {
                // Only a builder that shows the deleted quotation is reset; work on any other
                // stays untouched. Without the reset, the user could go on editing a record that
                // no longer exists.
                if (v.builder().quote().id == quote_id) reset_builder_to_new_quote(v);
                push_success_toast(&v, qs(fmt::format("Đã xóa báo giá {}.", reference)));
                reload_quote_list(v);
            }
            v.request_redraw();
        });
}

// Comparison only reads, so its job is not wrapped in after_write and no sync is requested. `done`
// receives failures as well as the loaded pair, left version first, and has to report them, as no
// toast is shown here.
void spawn_load_compare_version(
    QuotesView& view, std::int64_t left_id, std::int64_t right_id,
    std::function<void(QuotesView&, Result<std::pair<QuoteBundle, QuoteBundle>>)> done) {
    const std::uint64_t epoch = view.view_epoch;
    auto job = view.jobs.compare;
    auto shared = view.database;
    run_in_background(
        &view, [job, shared, left_id, right_id] { return job(shared, left_id, right_id); },
        [epoch, done = std::move(done)](QuotesView& v, Result<std::pair<QuoteBundle, QuoteBundle>> loaded) {
            // An empty `done` is accepted: the result is then dropped. Calling an empty
            // std::function would throw.
            if (v.view_epoch != epoch || !done) return;
            done(v, std::move(loaded));
        });
}

}  // namespace zarem::ui::quote_builder
