/*
 * Moves a quotation back to draft or to rejected, each through a small dialog and a background
 * task. Both tasks check the session, commit the local change, then tell the cloud and ask for a
 * sync, so a cloud failure becomes a warning beside a change that stays. The completions reload
 * the list and touch the builder only if the view kept its epoch and still shows the same
 * quotation. A quotation that was never stored takes a shorter path: its rejection is only marked
 * in the builder and waits for the normal save.
 */
#include "ui/quote_builder/dialogs/quote_status_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "db/b2b_ops/quote_status_changes.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/company_settings_store.h"
#include "db/quotes.h"
#include "models/permissions.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/field_input.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace {

// The cloud's side of a committed status change: by cloud id when the
// quotation has one, else pushed by its local id. Only the mapped message
// is kept: transport details may carry tokens.
std::optional<std::string> tell_cloud(const db::SharedDatabase& shared, const QuoteCloudCalls& calls,
                                      std::int64_t quote_id, const std::string& action, const std::string& text) {
    // No value means there is nothing to report, which covers both an accepted call and a session
    // that is not signed in online. Callers therefore cannot read it as proof that the cloud was
    // told.
    const cloud::CloudSession session = calls.load_session();
    if (!cloud_signed_in_online(session)) return std::nullopt;
    auto cloud_id = db::get_quote_cloud_id(shared, quote_id);
    // A failed lookup and a quotation without a cloud id take the same route, the call by local
    // id. Only a lookup that succeeds and holds an id uses the direct call, so a lookup error is
    // not reported itself.
    Result<std::optional<nlohmann::json>> reply =
        cloud_id && *cloud_id ? calls.submit_or_approve_quote(session, **cloud_id, action, text)
                              : calls.change_quote_status(shared, session, quote_id, action, text);
    if (!reply) return reply.error().message;
    return std::nullopt;
}

// The chosen text goes into the editable reason input, so a preset is a starting point the user
// can still extend before confirming.
const std::array<std::string, 5> kLostReasonPresets = {
    "Giá cao hơn đối thủ", "Thời gian giao hàng chậm", "Khách hủy / hoãn dự án",
    "Thông số kỹ thuật chưa phù hợp", "Khách chọn nhà cung cấp quen"};

// ---------------------------------------------------------------------------

class ReturnDraftDialog final : public ViewDialog {
public:
    // The id is passed in rather than read from the builder, because the quotation being returned
    // need not be the one open there.
    ReturnDraftDialog(QuotesView& view, std::int64_t quote_id, const std::string& reference)
        : ViewDialog(view, QString::fromLatin1(kReturnDraftDialogId), 460, std::make_shared<ViewDialogState>()),
          quote_id_(quote_id) {
        setWindowTitle(QStringLiteral("Trả báo giá về chỉnh sửa (Nháp)"));
        body()->addWidget(dialog_title_header(
            QStringLiteral("BG"), qstr(fmt::format("Trả về Nháp — {}", reference)),
            QStringLiteral("Yêu cầu Kinh doanh điều chỉnh giá / hạng mục trước khi trình duyệt lại"), {}));
        body()->addWidget(error_box());
        body()->addWidget(form_section_heading(QStringLiteral("Phản hồi duyệt giá")));
        note_ = new QPlainTextEdit;
        note_->setObjectName(QStringLiteral("ret-draft-note"));
        note_->setPlaceholderText(QStringLiteral("Ghi chú yêu cầu chỉnh sửa gửi lại Sales (tùy chọn)..."));
        note_->setFixedHeight(90);
        body()->addWidget(required_label_textarea_field(QStringLiteral("Ghi chú hướng dẫn Sales"), false, note_));
        body()->addStretch(1);
        set_footer({QStringLiteral("ret-draft-cancel"), QStringLiteral("Hủy"), QStringLiteral("ret-draft-ok"),
                    QStringLiteral("Trả về Nháp"), QStringLiteral("Đang xử lý...")});
    }

protected:
    // The note is optional, so nothing is validated here. Note, actor and redaction are worked out
    // before the task starts, which keeps the background part away from the widgets and the view.
    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        const std::string note = note_->toPlainText().trimmed().toStdString();
        const zarem::Actor actor = quotes_view_actor(*v);
        const bool redact = !quote_builder_permissions_for_role(actor.role).can_view_internal_cost;
        start_task(
            this,
            [db = v->database, actor, id = quote_id_, note, redact, calls = installed_quote_cloud_calls()] {
                return run_return_draft_task(db, actor, id, note, redact, calls);
            },
            [id = quote_id_](ReturnDraftDialog& d, Result<ReturnDraftOutcome> done) {
                // The outcome is an error only when the session check or the local change failed.
                // Cloud and read-back problems arrive inside a successful outcome.
                if (!done) {
                    d.show_error(fmt::format("Không thể trả về nháp: {}", done.error().message));
                    return;
                }
                // The builder is reloaded only if it shows this quotation, has no unsaved edits
                // and the read-back delivered a bundle. The list is reloaded regardless, since the
                // returned quotation's status changed there even when another one is open.
                if (QuotesView* view = d.view(); view && d.view_epoch_unchanged()) {
                    // Edits typed meanwhile stay the user's; their save is
                    // then refused as stale rather than undoing the return.
                    if (view->builder().quote().id == id && !view->builder().dirty() && done->bundle)
                        load_quote_into_builder(*view, std::move(*done->bundle), std::move(done->settings),
                                                done->sourcing);
                    reload_quote_list(*view);
                    view->request_redraw();
                }
                QWidget* window = d.toast_window();
                // Both warnings can be present at once and are folded into one text, so the user
                // gets a single toast.
                const BuilderNotice notice = return_draft_outcome_notice(done->cloud_warning, done->reload_warning);
                d.accept();
                if (notice.warning)
                    push_warning_toast(window, qstr(notice.text));
                else
                    push_success_toast(window, qstr(notice.text));
            });
    }

private:
    std::int64_t quote_id_;
    QPlainTextEdit* note_ = nullptr;
};

// ---------------------------------------------------------------------------

class RejectReasonDialog final : public ViewDialog {
public:
    explicit RejectReasonDialog(QuotesView& view) : RejectReasonDialog(view, std::make_shared<ViewDialogState>()) {}

    // Reached through the constructor above, so that the base class and `own_state_` share one
    // state object; the parameter is moved from only after the base has its copy.
    RejectReasonDialog(QuotesView& view, std::shared_ptr<ViewDialogState> state)
        : ViewDialog(view, QString::fromLatin1(kRejectReasonDialogId), 460, state),
          own_state_(std::move(state)),
          quote_id_(view.builder().quote().id),
          opening_epoch_(view.view_epoch) {
        setWindowTitle(QStringLiteral("Từ chối báo giá — Nhập lý do bắt buộc"));
        const std::string label =
            fmt::format("{}.{}", view.builder().quote().quote_code, view.builder().quote().version);
        body()->addWidget(dialog_title_header(
            QStringLiteral("BG"), qstr(fmt::format("Từ chối báo giá {}", label)),
            QStringLiteral("Bắt buộc nhập lý do trượt đơn để phục vụ thống kê tỷ lệ chốt"), {}));
        body()->addWidget(error_box());
        body()->addWidget(form_section_heading(QStringLiteral("Chọn nhanh lý do phổ biến")));

        reason_ = new QLineEdit;
        reason_->setObjectName(QStringLiteral("rej-reason-input"));
        reason_->setPlaceholderText(QStringLiteral("Nhập lý do khách từ chối / trượt báo giá (bắt buộc)..."));
        if (!is_blank(view.builder().quote().lost_reason))
            reason_->setText(qstr(trim_text(view.builder().quote().lost_reason)));

        auto* chips = new QWidget;
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // The chip callback holds a guarded pointer that turns null once the dialog is destroyed,
        // so a late call does nothing.
        QPointer<RejectReasonDialog> self(this);
        for (QPushButton* chip : render_lost_reason_preset_chips(kLostReasonPresets, false,
                                                                 [self](const QString& text) {
                                                                     if (self) self->apply_preset(text);
                                                                 },
                                                                 chips))
            row->addWidget(chip);
        row->addStretch(1);
        body()->addWidget(chips);
        body()->addWidget(required_label_input_field(QStringLiteral("Lý do từ chối"), true, reason_));
        body()->addStretch(1);
        set_footer({QStringLiteral("rej-cancel"), QStringLiteral("Hủy"), QStringLiteral("rej-confirm"),
                    QStringLiteral("Xác nhận Từ chối"), QStringLiteral("Đang cập nhật...")});
    }

    // Replaces whatever was typed. It is ignored while the task runs, because the reason being
    // stored was already copied. The old error goes too, as the input is no longer empty.
    void apply_preset(const QString& text) {
        if (busy()) return;
        reason_->setText(text);
        clear_error();
    }

protected:
    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        // Zero-width marks a paste carries are no reason either.
        const std::string reason = trim_field_text(reason_->text().toStdString());
        // Tested after trimming, so a reason of spaces alone is refused as well.
        if (reason.empty()) {
            show_error("Bắt buộc nhập lý do từ chối báo giá.", reason_);
            return;
        }
        // The id was taken at opening: zero or less means there was no stored row to reject at
        // that time.
        if (quote_id_ <= 0) {
            // Never saved: the status and the reason are stored with the
            // quotation's own save, so nothing is written here.
            if (v->view_epoch == opening_epoch_ && v->builder().quote().id <= 0 &&
                can_edit_builder_quote(*v)) {
                // Marking alone stores nothing. The dirty flag set next is what records that the
                // quotation still has a change to be saved.
                v->builder().mark_rejected(reason);
                v->builder().set_dirty(true);
                v->request_redraw();
            }
            // Closes even when the block above was skipped because the view moved on, the
            // quotation got an id or the right to edit was lost; the reason is then dropped.
            accept();
            return;
        }
        const zarem::Actor actor = quotes_view_actor(*v);
        // Id, reason and actor travel by value, so edits made in the view meanwhile cannot change
        // what is stored.
        start_task(
            this,
            [db = v->database, actor, id = quote_id_, reason, calls = installed_quote_cloud_calls()] {
                return run_reject_reason_task(db, actor, id, reason, calls);
            },
            [id = quote_id_, reason](RejectReasonDialog& d, Result<RejectOutcome> done) {
                if (!done) {
                    d.show_error(fmt::format("Không thể cập nhật: {}", done.error().message));
                    return;
                }
                if (QuotesView* view = d.view(); view && d.view_epoch_unchanged()) {
                    // With the same epoch but another id, the builder's quotation is left
                    // untouched and only the list is reloaded.
                    if (view->builder().quote().id == id) {
                        // The database already says rejected, so the builder's record of the
                        // stored status moves along with the status it shows. Updating only the
                        // shown one would leave it looking like a pick that still waits for a
                        // save.
                        view->builder().mark_stored_status(QuoteStatus::Rejected);
                        view->builder().mark_rejected(reason);
                        // The row's new stamp, so the next save of this
                        // quotation is not taken for someone else's change.
                        view->builder().set_updated_at(done->updated_at);
                    }
                    reload_quote_list(*view);
                    view->request_redraw();
                }
                QWidget* window = d.toast_window();
                d.accept();
                // A cloud warning does not undo anything: the rejection is stored locally, so the
                // text still reports it as done and adds the cloud's message.
                if (done->cloud_warning)
                    push_warning_toast(
                        window, qstr(fmt::format("Đã cập nhật trạng thái Từ chối kèm lý do (Cloud RPC: {}).",
                                                 *done->cloud_warning)));
                else
                    push_success_toast_static(window, "Đã cập nhật trạng thái Từ chối kèm lý do.");
            });
    }

private:
    // Returns early when no error is shown, which avoids a needless redraw on each preset.
    void clear_error() {
        if (!own_state_->error) return;
        own_state_->error.reset();
        redraw();
    }

    std::shared_ptr<ViewDialogState> own_state_;
    // Fixed at opening, so the rejection goes to the quotation the title names even if the builder
    // has since loaded another.
    std::int64_t quote_id_;
    // Used only on the path for a quotation without an id, where there is no id to compare and the
    // epoch alone shows whether the builder still holds the same one.
    std::uint64_t opening_epoch_;
    QLineEdit* reason_ = nullptr;
};

}  // namespace

// Each ZTRY leaves with the error at once, so nothing is written without a session and the cloud
// is not told of a change that failed. After the second one the draft is committed, and later
// problems may only become warnings or missing data, not an error result.
Result<ReturnDraftOutcome> run_return_draft_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                 std::int64_t quote_id, const std::string& note, bool redact,
                                                 QuoteCloudCalls cloud) {
    ZTRY(session_for_local_write(kReturnDraftActionLabel));
    ZTRY(b2b::return_quote_to_draft(shared, actor, quote_id, note));
    ReturnDraftOutcome out;
    const QuoteCloudCalls calls = complete_quote_cloud_calls(std::move(cloud));
    // Awaited before the read-back, so the bundle is loaded after the cloud call has ended and
    // includes any local change that call made.
    out.cloud_warning = tell_cloud(shared, calls, quote_id, "return_draft", trim_text(note));
    cloud::schedule_cloud_auto_sync();
    // Committed: a failing read-back is told beside the success.
    auto bundle = db::load_quote_with_customer_and_items(shared, quote_id);
    if (!bundle)
        out.reload_warning = bundle.error().message;
    else if (!*bundle)
        out.reload_warning = fmt::format("Không tìm thấy báo giá (ID #{})", quote_id);
    else
        out.bundle = std::move(**bundle);
    // A failure here is tolerated: defaults stand in for the settings, and the request list below
    // stays empty.
    auto settings = load_company_settings(shared);
    out.settings = settings ? std::move(*settings) : default_company_settings();
    if (auto sourcing = b2b::list_sourcing_requests_for_quote(shared, actor.role, quote_id, redact))
        out.sourcing = std::move(*sourcing);
    return out;
}

// Follows the same order as the return to draft but reads nothing back. The new update stamp is
// enough, because the dialog already knows the status and the reason and applies them to the
// builder itself.
Result<RejectOutcome> run_reject_reason_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                             std::int64_t quote_id, const std::string& reason,
                                             QuoteCloudCalls cloud) {
    ZTRY(session_for_local_write(kRejectQuoteActionLabel));
    RejectOutcome out;
    // The stamp of the changed row is passed on so the builder can replace the one it loaded with.
    out.updated_at = ZTRY(b2b::reject_quote_with_reason(shared, actor, quote_id, reason));
    const QuoteCloudCalls calls = complete_quote_cloud_calls(std::move(cloud));
    out.cloud_warning = tell_cloud(shared, calls, quote_id, "reject", trim_text(reason));
    cloud::schedule_cloud_auto_sync();
    return out;
}

// Combines two independent warnings into one sentence. Without either the text is the plain
// success and `warning` is false; one of them is enough to make it true.
BuilderNotice return_draft_outcome_notice(const std::optional<std::string>& cloud_warning,
                                          const std::optional<std::string>& reload_warning) {
    std::string text = cloud_warning
                           ? fmt::format("Đã trả báo giá về Nháp kèm phản hồi nội bộ (Cloud RPC: {}).", *cloud_warning)
                           : std::string("Đã trả báo giá về trạng thái Nháp để chỉnh sửa.");
    // Both base texts end with a full stop, which is cut so the sentence can go on. With only a
    // reload warning "X", the ending "để chỉnh sửa." becomes "để chỉnh sửa nhưng không tải lại
    // được báo giá: X".
    if (reload_warning)
        text = fmt::format("{} nhưng không tải lại được báo giá: {}",
                           text.ends_with('.') ? text.substr(0, text.size() - 1) : text, *reload_warning);
    return {cloud_warning || reload_warning, std::move(text)};
}

// The status test applies only when the builder shows this very quotation. For any other id the
// dialog opens without it, and the transaction decides.
void open_return_draft_dialog(QuotesView& view, std::int64_t quote_id, std::string reference) {
    if (!quote_builder_permissions_for_role(view.role).can_approve_price_exception) return;
    if (quote_id <= 0) return;
    // The status the builder shows for this quotation; the transaction
    // checks the stored one again.
    if (view.builder().quote().id == quote_id &&
        view.builder().quote().status != QuoteStatus::PendingApproval)
        return;
    auto* dialog = new ReturnDraftDialog(view, quote_id, reference);
    dialog->open();
}

// No check on the id or the status: an unsaved quotation may be rejected too, and the dialog
// handles it without a task. The refusals, a role that may not edit and a quotation owned by
// another salesperson, are silent.
void open_reject_reason_dialog(QuotesView& view) {
    if (!quote_builder_permissions_for_role(view.role).can_edit_quote) return;
    if (quote_owned_by_other_sales(view.role, view.builder().quote().created_by_id, view.user_id)) return;
    auto* dialog = new RejectReasonDialog(view);
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
