/*
 * Asks for a reason and voids one payment voucher from a dialog. A click on the confirm button is
 * queued to confirm(), which checks the reason, turns the dialog busy and runs `action` in the
 * background on a copied request. The result comes back to finish(), which either shows the error
 * or reloads the finance view and closes the dialog. Everything drawn is rebuilt by redraw() from
 * busy_ and error_, so both must be set before it is called. The reason field is kept across these
 * rebuilds together with what the user typed.
 */
#include "ui/finance/finance_modals.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/payments.h"
#include "db/imports/import_access.h"
#include "ui/common/background_task.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "ui/common/header_width.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Called from the background through `action`, so it works on values and touches no widget. The
// sync request stands last, behind the two steps that can refuse, so a refused void asks for no
// sync.
Status void_payment_task(const db::SharedDatabase& shared, UserRole role, const std::string& user_id,
                         const VoidPaymentRequest& request) {
    ZTRY(imports::ensure_signed_in_for_import(cloud::online_access_of(cloud::load_cloud_session()),
                                              "hủy chứng từ thu/chi"));
    Actor actor;
    actor.role = role;
    actor.user_id = user_id;
    actor.name = request.actor;
    ZTRY(b2b::void_payment_record_local(shared, actor, request.payment_id, request.reason));
    cloud::schedule_cloud_auto_sync();
    return {};
}

VoidPaymentDialog::VoidPaymentDialog(FinanceView& view, const PaymentRecord& record, const std::string& actor_label,
                                     const std::string& voucher_code, const std::string& badge, QWidget* parent)
    : QDialog(parent), view_(&view), record_(record), actor_(actor_label), code_(voucher_code), badge_(badge) {
    setObjectName(QStringLiteral("void-payment-dialog"));
    setWindowTitle(QStringLiteral("Hủy chứng từ %1").arg(qs(code_)));
    // Its title names the voucher: as wide as the manager needs to draw it whole.
    setFixedWidth(std::max(460, window_title_width_needed(*this)));
    reason_ = new QLineEdit(this);
    reason_->setObjectName(QStringLiteral("void-payment-reason"));
    reason_->setPlaceholderText(QStringLiteral("Nhập lý do hủy chứng từ (bắt buộc để ghi nhật ký kiểm toán)"));
    body_ = new QVBoxLayout(this);
    const UserRole role = view.role;
    const std::string user_id = view.actor_id;
    // Captured by value: the work runs off the UI thread and must not reach into the view. The
    // role and user id are therefore those at the opening of the dialog, even if the view's change
    // while it is open.
    action = [shared = view.database, role, user_id](const VoidPaymentRequest& request) {
        return void_payment_task(shared, role, user_id, request);
    };
    redraw();
}

void VoidPaymentDialog::redraw() {
    // After the first draw the field is a child of the old content and would be deleted with it,
    // so it is taken out before anything is replaced.
    reason_->setParent(this);
    auto* next = new QWidget(this);
    auto* col = new QVBoxLayout(next);
    col->setContentsMargins(0, 0, 0, 0);
    // The date among the figures: beside a partner of 120 characters in
    // 460 px the date at the subtitle's end was the first thing cut.
    col->addWidget(dialog_title_header(
        qs(badge_), qs(code_), qs(trim_text(record_.partner_name)),
        {{QStringLiteral("Chứng từ gốc"), qs(b2b::printed_voucher_ref_or_dash(record_.ref_code))},
         {QStringLiteral("Số tiền"), qs(format_thousands_dot(record_.amount)) + QStringLiteral(" đ")},
         {QStringLiteral("Ngày"), qs(format_date_dmy(record_.payment_date))}},
        next));
    // The error's room is kept while there is none: the reason field under
    // it stays where the user is typing when a refusal shows or goes.
    error_box_ = danger_notice_box(error_.value_or(QString()), next);
    error_box_->setObjectName(QStringLiteral("void-payment-error"));
    // Three lines: the longest refusal, a lapsed Online sign-in naming the
    // void and the way out, takes three at this width and reads whole.
    keep_room_for_lines(qobject_cast<QLabel*>(error_box_), 3);
    error_box_->setVisible(error_.has_value());
    col->addWidget(error_box_);
    auto* notice = new QLabel(
        QStringLiteral("Thao tác này sẽ đánh dấu hủy (Soft-Void) chứng từ trên sổ quỹ để bảo toàn nhật ký kiểm toán, "
                       "đồng thời tự động tính lại số dư công nợ (và tiền cọc) trên đơn hàng gốc."),
        next);
    notice->setWordWrap(true);
    notice->setTextFormat(Qt::PlainText);
    col->addWidget(notice);
    col->addWidget(required_label_input_field(QStringLiteral("Lý do hủy phiếu *"), true, reason_, next));
    auto* confirm = new QPushButton(literal_mnemonic_text(busy_ ? QStringLiteral("Đang hủy phiếu...") : QStringLiteral("Xác nhận hủy phiếu")), next);
    confirm->setObjectName(QStringLiteral("void-payment-confirm-btn"));
    set_button_style(confirm, "danger", "md");
    confirm->setEnabled(!busy_);
    // Queued, so that the click has been fully handled before confirm() rebuilds the content and
    // retires the very button that was clicked.
    connect(confirm, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, &VoidPaymentDialog::confirm, Qt::QueuedConnection);
    });
    col->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("void-payment-cancel-btn"), QStringLiteral("Đóng"),
                                                     busy_, confirm, next));
    body_->addWidget(next);
    // deleteLater() frees the old content only once control is back in the event loop, so it is
    // taken out of the layout and hidden now, or both contents would show until then. The first
    // draw has nothing to replace.
    if (content_) {
        body_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = next;
    // A fixed width and lines that wrap: the dialog is as tall as those
    // lines take at that width, or the notice loses its last line.
    next->ensurePolished();
    // Polishing applies the style's fonts and paddings, so the height worked out next is that of
    // the widgets as they will be drawn.
    for (QWidget* w : next->findChildren<QWidget*>()) w->ensurePolished();
    if (body_->hasHeightForWidth()) setMinimumHeight(body_->totalHeightForWidth(minimumWidth()));
}

void VoidPaymentDialog::confirm() {
    // The disabled button stops new clicks but not a call already queued, so a fast double click
    // can still arrive here.
    if (busy_) return;
    // Trimmed before the test, so a reason of spaces alone is refused like an empty one.
    const std::string reason = trim_text(reason_->text().toStdString());
    if (reason.empty()) {
        error_ = QStringLiteral("Vui lòng nhập lý do hủy chứng từ.");
        redraw();
        reveal_dialog_error(error_box_, reason_);
        return;
    }
    busy_ = true;
    error_.reset();
    redraw();
    // The request and the copied `action` are all the work needs, so it never reads the dialog
    // from another thread.
    VoidPaymentRequest request{record_.id, reason, actor_};
    run_in_background(this, [work = action, request] { return work(request); },
                      [](VoidPaymentDialog& dialog, Status result) { dialog.finish(std::move(result)); });
}

// busy_ falls first, so that after a failure redraw() brings back an enabled button and the user
// can try again with the same reason.
void VoidPaymentDialog::finish(Status result) {
    busy_ = false;
    if (!result) {
        error_ = QString::fromStdString(fmt::format("Không thể hủy phiếu: {}", result.error().message));
        redraw();
        reveal_dialog_error(error_box_);
        return;
    }
    // view_ is null if the view was destroyed while the void ran. The toast goes to the window and
    // not to the dialog, which is about to disappear.
    QWidget* window = view_ ? view_->window() : parentWidget();
    if (view_) view_->reload_finance_data();
    push_success_toast(window, QString::fromStdString(
                                   fmt::format("Đã hủy chứng từ {} và cập nhật lại số dư công nợ.", code_)));
    // accept() closes the dialog. The deletion is asked for here as well, so a dialog built
    // without the delete-on-close attribute is also freed; Qt deletes an object once however often
    // deleteLater() was called.
    accept();
    deleteLater();
}

// open() returns at once, with the dialog modal to its window. The dialog deletes itself when
// closed, so a caller must not keep the returned pointer beyond that.
VoidPaymentDialog* open_void_payment_modal(FinanceView& view, const PaymentRecord& record,
                                           const std::string& actor_label, const std::string& voucher_code,
                                           const std::string& badge) {
    auto* dialog = new VoidPaymentDialog(view, record, actor_label, voucher_code, badge, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::finance
