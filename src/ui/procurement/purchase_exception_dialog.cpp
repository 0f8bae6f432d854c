// The ordering exception dialog: the reason, the approval in the view's
// action frame, the cloud call and the three completion texts.
#include "ui/procurement/purchase_exception_dialog.h"

#include <memory>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/settlement.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/theme.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "ui/procurement/procurement_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"

namespace zarem::ui::procurement {
namespace {

// Records a manager's approval to order for a sales order whose deposit is short, and reports how
// far the approval got. The click handler in the dialog checks the reason, locks itself with a
// busy flag and hands approve_purchase_exception to the view's action frame. The local write comes
// first and decides success; the cloud step afterwards can only set `synced` or `cloud_error`. The
// completion may run after the dialog has been closed, so it reaches the widgets through QPointers
// and shares the busy flag by shared_ptr.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

Result<PurchaseExceptionOutcome> approve_purchase_exception(const db::SharedDatabase& shared,
                                                            const cloud::CloudSession& session, const Actor& actor,
                                                            std::int64_t so_id, const std::string& reason) {
    // The approver is recorded by name; a name made of blanks counts as missing, and the trimmed
    // e-mail stands in for it.
    const std::string approver = !is_blank(actor.name) ? trim_text(actor.name) : trim_text(actor.email);
    // The local write stands before the cloud step: a refusal here is returned as the error, so
    // the cloud is not told of an approval that was not stored.
    ZTRY(b2b::apply_sales_order_credit_override(shared, actor, so_id, approver, trim_text(reason)));
    PurchaseExceptionOutcome out;
    auto reread = b2b::load_sales_order_with_customer_locked(shared, so_id);
    if (!reread || !*reread) return out;  // the approval is stored; only the cloud step is skipped
    // The order is read back for its cloud id. An order without one passes `false` and 0, so the
    // helper is told there is no id and the 0 is not taken for a real one.
    const auto cloud_id = (*reread)->order.cloud_id;
    const auto [push, ref] = cloud_push_ref_if_online(session, cloud_id.has_value(), cloud_id.value_or(0));
    if (!push) return out;
    const cloud::CloudRpcCalls calls = cloud::installed_cloud_rpc_calls();
    // A call that is not installed becomes a failed reply, so it ends in `cloud_error` just like a
    // refusal from the cloud.
    auto reply = calls.set_sales_order_credit_override
                     ? calls.set_sales_order_credit_override(session, ref, trim_text(reason))
                     : cloud::CloudRpcResult(fail(cloud::kCloudRpcUnavailableMessage));
    // A failed push does not fail the function, because the approval is already stored. Callers
    // tell three successes apart: synced, cloud_error set, or neither when the push was skipped.
    if (reply) out.synced = true;
    else out.cloud_error = reply.error().message;
    return out;
}

std::string purchase_exception_done_text(const std::string& so_code, const PurchaseExceptionOutcome& outcome) {
    // The outcome supplies the end of the sentence: for SO-12 it is "PO ngay · Đã đồng bộ Cloud."
    // when synced and "PO ngay." otherwise. The second form also serves a cloud error, whose
    // details the completion below appends in brackets.
    return fmt::format("Đã duyệt ngoại lệ đặt hàng cho đơn {}. Mua hàng có thể tạo PO ngay{}", so_code,
                       outcome.synced ? " · Đã đồng bộ Cloud." : ".");
}

QDialog* open_purchase_exception_dialog(ProcurementView& view, std::int64_t so_id, const std::string& so_code,
                                        const std::string& customer_name) {
    // A role without the right gets nullptr and no message, so callers must accept a null dialog.
    if (!view.permissions().can_approve_exception) return nullptr;
    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QStringLiteral("bo-exception-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Duyệt ngoại lệ đặt hàng — %1").arg(qs(so_code)));
    dialog->resize(520, 260);
    auto* col = new QVBoxLayout(dialog);
    auto* intro = new QLabel(QStringLiteral("Đơn hàng %1 · %2 chưa đủ tiền cọc. Ghi lý do để Mua hàng được đặt PO.")
                                 .arg(qs(so_code), qs(customer_name)),
                             dialog);
    intro->setWordWrap(true);
    // The customer name is stored data; plain text keeps any markup in it from being rendered.
    intro->setTextFormat(Qt::PlainText);
    col->addWidget(intro);
    auto* reason = new QLineEdit(dialog);
    reason->setObjectName(QStringLiteral("bo-exception-reason"));
    reason->setPlaceholderText(
        QStringLiteral("VD: Khách VIP ký HĐ khung, cam kết chuyển cọc trước ngày giao hàng..."));
    col->addWidget(reason);
    auto* error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("bo-exception-error"));
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: %1;").arg(theme_tone_colors(BadgeTone::Danger).text.css()));
    // The refusal keeps its room while hidden: the buttons stay under the
    // pointer when it shows. Three lines: the longest, a lapsed Online
    // sign-in naming the approval and the way out, reads whole in them.
    keep_room_for_lines(error, 3);
    error->hide();
    col->addWidget(error);
    col->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), dialog);
    cancel->setObjectName(QStringLiteral("bo-exception-cancel"));
    set_button_style(cancel, "outline", "sm");
    auto* ok = new QPushButton(QStringLiteral("Duyệt ngoại lệ"), dialog);
    ok->setObjectName(QStringLiteral("bo-exception-ok"));
    set_button_style(ok, "primary", "sm");
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);

    // On the heap because this function returns while the dialog is still open, and both the click
    // handler and the completion need the same flag.
    auto busy = std::make_shared<bool>(false);
    QPointer<ProcurementView> self(&view);
    QPointer<QDialog> guard(dialog);
    QPointer<QLabel> error_label(error);
    QPointer<QPushButton> ok_button(ok);
    // An empty text hides the label, so one call both shows and clears a refusal. It does nothing
    // once the label is gone.
    auto show_error = [error_label](const QString& text) {
        if (!error_label) return;
        error_label->setText(text);
        error_label->setVisible(!text.isEmpty());
    };
    // With `dialog` as context the connection ends with it, which is why the handler may use the
    // raw `reason` pointer.
    QObject::connect(ok, &QPushButton::clicked, dialog,
                     [self, guard, reason, busy, show_error, error_label, ok_button, so_id, so_code] {
                         if (!self || *busy) return;
                         // A reason of spaces trims to empty and is refused here, before the busy
                         // flag is set, so the user can correct it and click again.
                         const std::string text = trim_text(reason->text().toStdString());
                         if (text.empty()) {
                             show_error(QStringLiteral(
                                 "Vui lòng nhập lý do duyệt ngoại lệ đặt hàng (lưu nhật ký kiểm soát)."));
                             // What is typed next is the reason.
                             reveal_dialog_error(error_label.data(), reason);
                             return;
                         }
                         *busy = true;
                         ok_button->setEnabled(false);
                         show_error(QString());
                         // The work gets copies of the database handle, the order id and the
                         // reason; it touches no widget, so closing the dialog does not disturb
                         // it.
                         self->start_procurement_action<PurchaseExceptionOutcome>(
                             ProcurementAction::PurchaseException,
                             [shared = self->database, so_id, text](const ProcurementActionContext& ctx) {
                                 return approve_purchase_exception(shared, ctx.session, ctx.actor, so_id, text);
                             },
                             [guard, busy, show_error, ok_button, so_code](ProcurementView& v,
                                                                           Result<PurchaseExceptionOutcome> result) {
                                 *busy = false;
                                 if (ok_button) ok_button->setEnabled(true);
                                 // On failure the dialog stays open with the reason still typed,
                                 // ready for another try. The notification carries the same
                                 // message for a user who has already closed the dialog.
                                 if (!result) {
                                     const QString message =
                                         qs(fmt::format("Không thể duyệt ngoại lệ: {}", result.error().message));
                                     show_error(message);
                                     if (v.hooks.notify_error) v.hooks.notify_error(message);
                                     return;
                                 }
                                 v.reload_procurement_data();
                                 if (guard) guard->close();
                                 const std::string done = purchase_exception_done_text(so_code, *result);
                                 // A warning, not an error, since the approval holds locally. When
                                 // no warn hook is set nothing is shown; the success hook does not
                                 // step in for it.
                                 if (result->cloud_error) {
                                     if (v.hooks.warn)
                                         v.hooks.warn(qs(fmt::format("{} (Đã lưu cục bộ, đồng bộ Cloud sau: {})", done,
                                                                     *result->cloud_error)));
                                 } else if (v.hooks.notify_success) {
                                     v.hooks.notify_success(qs(done));
                                 }
                             });
                     });
    // open() returns at once, so the caller gets the dialog while it is still showing.
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
