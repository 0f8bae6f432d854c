/*
 * Gives reserved stock back in two ways, by cancelling a sales order or by releasing its hold
 * while the order stays. One dialog class serves both, with a flag picking texts, object names and
 * the task to run. The openers check rights, the dialog collects a reason, and a background task
 * writes locally first, then tries the cloud and requests a sync. A cloud failure after the local
 * write travels back as a warning beside a success, so the user is not led to repeat a change that
 * is already stored.
 */
#include "ui/quote_builder/dialogs/so_release_dialogs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/settlement.h"
#include "db/b2b_ops/so_reservation_release.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::ui::quote_builder {
namespace {

// The confirm button of the two dialogs that give stock back: a warning red,
// unlike the other dialogs' primary.
void style_give_back_button(QPushButton* b) {
    b->setStyleSheet(QStringLiteral("QPushButton { background: #b42318; color: white; border-radius: 6px; "
                                    "padding: 6px 14px; font-weight: 600; } "
                                    "QPushButton:disabled { background: #e4a3a0; }"));
}

// The cloud id of a fresh read, else the one the row had.
std::optional<std::int64_t> fresh_cloud_id(const db::SharedDatabase& shared, std::int64_t so_id,
                                           std::optional<std::int64_t> captured) {
    // The order may have gained its cloud id after the dialog took its copy. A failed read, a
    // missing order or an order without an id falls back to that copy instead of stopping the
    // caller.
    auto reread = b2b::load_sales_order_with_customer_locked(shared, so_id);
    if (reread && *reread && (*reread)->order.cloud_id) return (*reread)->order.cloud_id;
    return captured;
}

// Returns nothing on success and the error text on failure. It is not a Result because the local
// write is already done by now and the callers must not fail on it.
std::optional<std::string> release_on_cloud(const cloud::CloudSession& session, std::int64_t cloud_id, bool cancel,
                                            const std::string& note) {
    cloud::ReleaseSoReservationRpcPayload payload;
    payload.so_id = cloud_id;
    payload.cancel_so = cancel;
    payload.note = note;
    // A new id is made on each call, so two attempts on the same order carry different event ids.
    payload.event_id = new_event_id();
    const cloud::CloudRpcCalls calls = cloud::installed_cloud_rpc_calls();
    // The hook may not be installed; a ready-made failure then takes the reply's place, and the
    // user sees it as a cloud warning.
    auto reply = calls.release_sales_order_reservation
                     ? calls.release_sales_order_reservation(session, payload)
                     : cloud::CloudRpcResult(fail(cloud::kCloudRpcUnavailableMessage));
    if (!reply) return reply.error().message;
    return std::nullopt;
}

// Adds nothing to the base state; it gives this dialog a state type of its own.
struct GiveBackDialogState : ViewDialogState {};

// Confirmation for both actions. cancel_ is fixed at construction and must agree in the texts, the
// reason check and the task started, since the two tasks differ in what they do to the order.
class GiveBackDialog final : public ViewDialog {
public:
    GiveBackDialog(QuotesView& view, bool cancel, std::int64_t so_id, std::string so_code,
                   std::optional<std::int64_t> cloud_id, std::optional<std::string> money_blocker = std::nullopt)
        : ViewDialog(view, QString::fromLatin1(cancel ? kCancelSoDialogId : kReleaseResDialogId), 460,
                     std::make_shared<GiveBackDialogState>()),
          cancel_(cancel),
          so_id_(so_id),
          so_code_(std::move(so_code)),
          cloud_id_(cloud_id) {
        const QString code = qstr(so_code_);
        if (cancel_) {
            // The window title is set before the header is built, because the header reads it back
            // through windowTitle().
            setWindowTitle(qstr(fmt::format("Hủy Đơn hàng (SO) — {}", so_code_)));
            body()->addWidget(dialog_title_header(
                QStringLiteral("SO"), windowTitle(),
                QStringLiteral("Chuyển đơn hàng sang trạng thái Đã hủy và tự động nhả toàn bộ giữ chỗ kho"), {}));
        } else {
            setWindowTitle(qstr(fmt::format("Nhả giữ chỗ — {}", so_code_)));
            body()->addWidget(dialog_title_header(QStringLiteral("SO"), windowTitle(),
                                                  QStringLiteral("Trả tồn kho đang giữ chỗ về Khả dụng"), {}));
        }
        body()->addWidget(error_box());
        auto* text = new QLabel(
            cancel_ ? qstr(fmt::format("Hành động này sẽ HỦY VĨNH VIỄN đơn hàng {} (trạng thái Đã hủy) và giải phóng "
                                       "toàn bộ tồn kho đang giữ chỗ. Không thể hủy nếu đã phát sinh Phiếu xuất kho "
                                       "(DN) hiệu lực. (Khác với \"Nhả giữ chỗ\" vốn chỉ trả kho mà vẫn giữ đơn.)",
                                       so_code_))
                    // The ledger's own name for the movement, never the code's identifier.
                    : qstr(fmt::format("Trả lại toàn bộ tồn kho đang giữ chỗ của đơn hàng {} về trạng thái Khả dụng "
                                       "(ghi sổ cái: {}). Đơn hàng vẫn giữ nguyên trạng thái hiện tại.",
                                       so_code_, movement_kind_label(MovementKind::QuoteRelease))));
        // The order code is part of this text. Left to itself, QLabel may detect markup and render
        // it, so plain text is forced.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        body()->addWidget(text);
        reason_ = new QPlainTextEdit;
        reason_->setObjectName(cancel_ ? QStringLiteral("cancel-so-reason") : QStringLiteral("rel-res-reason"));
        reason_->setPlaceholderText(cancel_ ? QStringLiteral("Nhập lý do hủy Đơn hàng (bắt buộc)...")
                                            : QStringLiteral("Lý do nhả giữ chỗ (VD: Quá hạn 72h chưa cọc)"));
        reason_->setFixedHeight(80);
        // cancel_ also drives the required mark, in step with submit(), which turns away an empty
        // reason for a cancel but lets a release through without one.
        body()->addWidget(required_label_textarea_field(
            cancel_ ? QStringLiteral("Lý do hủy đơn hàng") : QStringLiteral("Lý do nhả giữ chỗ"), cancel_, reason_));
        body()->addStretch(1);
        if (cancel_)
            set_footer({QStringLiteral("cancel-so-cancel"), QStringLiteral("Quay lại"), QStringLiteral("cancel-so-confirm"),
                        QStringLiteral("Xác nhận Hủy Đơn hàng"), QStringLiteral("Đang hủy đơn...")});
        else
            set_footer({QStringLiteral("rel-res-cancel"), QStringLiteral("Hủy"), QStringLiteral("rel-res-ok"),
                        QStringLiteral("Xác nhận Nhả giữ chỗ"), QStringLiteral("Đang nhả giữ chỗ...")});
        // Comes after set_footer, which describes the button being restyled here.
        style_give_back_button(primary_button());
        // Money received on the order is told as the dialog opens, before
        // a reason is typed for a cancel that would be refused.
        if (money_blocker) show_error(std::move(*money_blocker));
    }

protected:
    // Starts the matching task and leaves the dialog open until the answer arrives. On an error
    // the dialog stays with the typed reason, so the user can correct it and try again; on success
    // finish() closes it.
    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        // Trimmed before the test, so a reason made of spaces counts as empty.
        const std::string reason = trim_text(reason_->toPlainText().toStdString());
        if (cancel_ && reason.empty()) {
            show_error(b2b::kCancelReasonRequiredMessage, reason_);
            return;
        }
        const zarem::Actor actor = quotes_view_actor(*v);
        if (cancel_) {
            // The task runs in the background, so its lambda takes copies of the database handle,
            // actor, ids and reason and touches neither the dialog nor the view. Widgets are used
            // in the second callback, which is handed the dialog.
            start_task(
                this,
                [db = v->database, actor, id = so_id_, cloud = cloud_id_, reason] {
                    return run_cancel_so_task(db, actor, id, cloud, reason);
                },
                [code = so_code_](GiveBackDialog& d, Result<std::optional<std::string>> done) {
                    if (!done) {
                        d.show_error(done.error().message);
                        return;
                    }
                    // A finished cancel may still hold a warning: *done is the optional cloud
                    // message, not a sign of failure.
                    d.finish(fmt::format("Đã hủy Đơn hàng {} và giải phóng tồn giữ chỗ.", code), *done);
                });
        } else {
            start_task(
                this,
                [db = v->database, actor, id = so_id_, cloud = cloud_id_, reason] {
                    return run_release_reservation_task(db, actor, id, cloud, reason);
                },
                [code = so_code_](GiveBackDialog& d, Result<ReleaseOutcome> done) {
                    if (!done) {
                        d.show_error(done.error().message);
                        return;
                    }
                    // The quantity comes from the local release and not from the cloud reply, so
                    // it is right even when the cloud call failed.
                    d.finish(fmt::format("Đã nhả giữ chỗ {} đơn vị của đơn {}.", format_quantity(done->released), code),
                             done->cloud_warning);
                });
        }
    }

private:
    // Runs after the local write succeeded. The lists are reloaded if the view still exists,
    // because both the order and the available stock may have changed.
    void finish(const std::string& message, const std::optional<std::string>& warning) {
        if (QuotesView* v = view()) {
            reload_sales_order_list(*v);
            reload_builder_catalog(*v);
        }
        // Taken before accept() closes the dialog, so that the toast has a window to appear on
        // afterwards.
        QWidget* window = toast_window();
        accept();
        if (warning) push_warning_toast(window, qstr(fmt::format("{} (Cloud RPC: {})", message, *warning)));
        else push_success_toast(window, qstr(message));
    }

    bool cancel_;
    std::int64_t so_id_;
    std::string so_code_;
    // The id known when the dialog opened; the tasks prefer a fresh one and use this as the
    // fallback.
    std::optional<std::int64_t> cloud_id_;
    QPlainTextEdit* reason_ = nullptr;
};

}  // namespace

// The order of steps matters: the session guard, the local cancel, the cloud call, then the sync
// request. A failure in the first two returns at once, so the cloud is never told of a cancel that
// was not stored here. After that the result is a success, with or without a warning.
Result<std::optional<std::string>> run_cancel_so_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                      std::int64_t so_id, std::optional<std::int64_t> cloud_id,
                                                      const std::string& reason) {
    const cloud::CloudSession session = ZTRY(session_for_local_write(kCancelSoActionLabel));
    ZTRY(b2b::cancel_sales_order(shared, actor, so_id, reason));
    std::optional<std::string> warning;
    // The cloud refuses a sales or accountant session; such a session sends nothing.
    const UserRole role = cloud::effective_cloud_role(session);
    // The role tested is the cloud session's, not the local actor's, as the cloud judges the call
    // by its own session.
    const bool may_release = role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing;
    if (cloud_signed_in_online(session) && may_release) {
        // Without a usable cloud id there is nothing to address, so the call is skipped without a
        // warning and the sync request below still goes out.
        const auto id = fresh_cloud_id(shared, so_id, cloud_id);
        if (id && *id >= 1) warning = release_on_cloud(session, *id, true, trim_text(reason));
    }
    cloud::schedule_cloud_auto_sync();
    return warning;
}

// Same sequence as the cancel, but the order itself is not cancelled, and there is no role test
// before the cloud call: a refusal there comes back as the warning.
Result<ReleaseOutcome> run_release_reservation_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                    std::int64_t so_id, std::optional<std::int64_t> cloud_id,
                                                    const std::string& reason) {
    const cloud::CloudSession session = ZTRY(session_for_local_write(kReleaseResActionLabel));
    ReleaseOutcome out;
    out.released = ZTRY(b2b::release_sales_order_reservation_local(shared, actor, so_id, reason));
    if (cloud_signed_in_online(session)) {
        const auto id = fresh_cloud_id(shared, so_id, cloud_id);
        // The false is what tells the cloud to free the stock and leave the order standing.
        if (id && *id >= 1) out.cloud_warning = release_on_cloud(session, *id, false, trim_text(reason));
    }
    // Reached after a failed or skipped cloud call too, since the local change exists either way.
    cloud::schedule_cloud_auto_sync();
    return out;
}

// May end without a dialog: missing rights or an id below 1 return silently, and an order whose
// edits stay local gets a warning toast. Otherwise the dialog appears once the background check
// has answered, so not yet when this function returns.
void open_cancel_so_dialog(QuotesView& view, std::int64_t so_id, const std::string& so_code,
                           std::optional<std::int64_t> cloud_id) {
    const auto perms = quote_builder_permissions_for_role(view.role);
    // Either right is enough here, whereas the release dialog asks for the release right itself.
    if (!perms.can_create_sales_order && !perms.can_release_reservation) return;
    if (so_id < 1) return;
    // Said before a reason is typed: the cloud would not take the cancel.
    if (b2b::sales_order_edit_stays_local(view.database, view.role, cloud_id)) {
        push_warning_toast(view.window(), qstr(b2b::kSalesOrderCancelStaysLocalMessage));
        return;
    }
    // The check is a read on the pool; the dialog opens with its answer in
    // place, so nothing appears above the reason box once it is shown.
    run_in_background(
        &view, [db = view.database, so_id] { return b2b::cancel_sales_order_money_blocker(db, so_id); },
        [so_id, so_code, cloud_id](QuotesView& v, Result<std::optional<std::string>> blocker) {
            // A failed check is treated as no blocker and the dialog still opens. The check is an
            // early notice; the cancel task does its own work through cancel_sales_order and
            // reports any refusal in the dialog.
            std::optional<std::string> told = blocker ? std::move(*blocker) : std::nullopt;
            (new GiveBackDialog(v, true, so_id, so_code, cloud_id, std::move(told)))->open();
        });
}

// Opens at once, without the money check: the order stays as it is, so receipts on it are not
// looked at here.
void open_release_reservation_dialog(QuotesView& view, std::int64_t so_id, const std::string& so_code,
                                     std::optional<std::int64_t> cloud_id) {
    if (!quote_builder_permissions_for_role(view.role).can_release_reservation) return;
    if (so_id < 1) return;
    (new GiveBackDialog(view, false, so_id, so_code, cloud_id))->open();
}

}  // namespace zarem::ui::quote_builder
