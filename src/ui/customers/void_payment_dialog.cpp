/*
 * Shows the confirmation for cancelling one receipt or refund and runs the cancellation off the UI
 * thread. The constructor fixes the wording and the voucher code from the record it is given;
 * after that error_ and busy_ hold the progress, and render() copies both into the widgets.
 * confirm_void_payment() checks the reason, takes the actor and the database from the desk, and
 * passes copies to void_customer_payment(), whose Status comes back to the dialog. A refusal goes
 * into error_ and the dialog stays open; a success closes it and then informs the desk, if that
 * still exists.
 */
#include "ui/customers/void_payment_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "db/b2b_ops/document_payments.h"
#include "ui/common/background_task.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/customers/customer_ar_dialog.h"
#include "ui/customers/customers_view.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::customers {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// An empty or unknown direction falls to the receipt wording: " AR_Refund " gives "phiếu hoàn
// tiền", while "" gives "phiếu thu".
std::string void_kind_word(const PaymentRecord& record) {
    return equals_ignore_ascii_case(trim_text(record.direction), "ar_refund") ? "phiếu hoàn tiền" : "phiếu thu";
}

// Called from the background task of confirm_void_payment(), so it works from its arguments alone
// and touches no widget. The order matters: a refused session leaves the record as it was, and a
// refused void requests no sync.
Status void_customer_payment(const db::SharedDatabase& shared, const Actor& actor, std::int64_t payment_id,
                             const std::string& reason) {
    ZTRY(quote_builder::session_for_local_write("hủy phiếu thu"));
    ZTRY(b2b::void_payment_record_local(shared, actor, payment_id, reason));
    cloud::schedule_cloud_auto_sync();
    return {};
}

VoidPaymentDialog::VoidPaymentDialog(CustomerArDialog& desk, PaymentRecord record, QWidget* parent)
    : QDialog(parent), desk_(&desk), record_(std::move(record)) {
    setObjectName(QString::fromLatin1(kVoidPaymentDialogId));
    setModal(true);
    // Set before any text is built, because the window title, the header, the field label and
    // render() all read kind_, and the first two read code_ as well.
    kind_ = void_kind_word(record_);
    code_ = payment_voucher_code(record_.direction, record_.id, record_.cloud_id);
    setWindowTitle(qs(fmt::format("Hủy {} {}", kind_, code_)));
    setMinimumWidth(460);
    resize(460, 340);

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    // Title and figures on two lines: at 460 px the figures would squeeze the title out.
    auto* header = new QWidget(content);
    header->setObjectName(QStringLiteral("cust-void-pay-header"));
    auto* hc = new QVBoxLayout(header);
    hc->setContentsMargins(0, 0, 0, 0);
    hc->addWidget(dialog_title_header(
        QStringLiteral("HỦY"), qs(fmt::format("Hủy {} {}", kind_, code_)),
        qs(fmt::format("Chứng từ tham chiếu: {} — {} sẽ chuyển sang Đã hủy (Void) và hoàn số dư công nợ.", record_.ref_code,
                       kind_)),
        {}, header));
    hc->addWidget(dialog_title_header({}, {}, {},
                                      {{QStringLiteral("Phiếu"), qs(code_)},
                                       {QStringLiteral("Số tiền"), qs(format_thousands_dot(record_.amount) + " đ")},
                                       {QStringLiteral("Ngày"), qs(format_date_dmy(record_.payment_date))}},
                                      header));
    col->addWidget(header);
    // One error box whose room stays while there is no error: the reason
    // field under it does not move when a refusal shows or goes.
    error_box_ = danger_notice_box(QString(), content);
    error_box_->setObjectName(QStringLiteral("cust-void-pay-error"));
    // Three lines: the longest refusal, a lapsed Online sign-in naming the
    // void and the way out, takes three at this width and reads whole.
    keep_room_for_lines(qobject_cast<QLabel*>(error_box_), 3);
    error_box_->hide();
    col->addWidget(error_box_);
    reason_ = new QLineEdit(content);
    reason_->setObjectName(QStringLiteral("cust-void-pay-reason"));
    // The same placeholder for refunds.
    reason_->setPlaceholderText(QStringLiteral("Nhập lý do hủy phiếu thu (bắt buộc)..."));
    col->addWidget(required_label_input_field(qs("Lý do hủy " + kind_), true, reason_, content));
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(this, content, this), 1);

    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("cust-void-pay-ok"));
    set_button_style(ok_, "danger", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { confirm_void_payment(); });
    auto* footer = dialog_footer_with_dismiss_button(QStringLiteral("cust-void-pay-cancel"), QStringLiteral("Đóng"), false,
                                                     ok_, this);
    outer->addWidget(footer);
    // The footer creates the dismiss button itself, so it is found again by the object name passed
    // above. findChild gives null when nothing matches, hence the check in render().
    cancel_ = footer->findChild<QPushButton*>(QStringLiteral("cust-void-pay-cancel"));
    // Gives ok_ its first label, as the button was created without text. It has to come after ok_
    // is assigned, since render() uses that pointer unchecked.
    render();
}

void VoidPaymentDialog::render() {
    // error_box_ is a guarded QWidget pointer, so the cast gives null both when the box is gone
    // and when it is not a label; the text is then skipped.
    if (auto* box = qobject_cast<QLabel*>(error_box_.data())) box->setText(error_ ? qs(*error_) : QString());
    if (error_box_) error_box_->setVisible(error_.has_value());
    set_literal_text(ok_, busy_ ? QStringLiteral("Đang hủy...") : qs("Xác nhận hủy " + kind_));
    ok_->setEnabled(!busy_);
    if (cancel_) cancel_->setEnabled(!busy_);
}

void VoidPaymentDialog::confirm_void_payment() {
    // The disabled button stops clicks, but this method is public; the check keeps a direct call
    // from starting a second void while one is running.
    if (busy_) return;
    // Trimmed first, so a reason of blanks counts as missing. The trimmed text is also what the
    // void receives and the toast shows.
    const std::string reason = trim_text(reason_->text().toStdString());
    if (reason.empty()) {
        error_ = fmt::format("Vui lòng nhập lý do hủy {} trước khi xác nhận.", kind_);
        render();
        // What is typed next is the reason, not lost on the button.
        reveal_dialog_error(error_box_, reason_);
        return;
    }
    // The desk supplies both the database and the actor, so nothing can start without it. Leaving
    // before busy_ is set keeps the buttons enabled.
    CustomerArDialog* desk = desk_.data();
    if (!desk) return;
    Actor actor;
    // With a view, the actor is its acting user under the display name. Without one, just the name
    // is filled in and the other fields keep what Actor's default construction gives them.
    if (CustomersView* v = desk->view()) {
        actor = v->acting_user();
        actor.name = v->current_user_display_name();
    } else {
        actor.name = desk->acting_name();
    }
    busy_ = true;
    error_.reset();
    render();
    // The first lambda runs on another thread, so it captures copies and reads no member of the
    // dialog. The second receives the dialog as d and may change its state.
    run_in_background(
        this, [shared = desk->database(), actor, id = record_.id, reason] { return void_customer_payment(shared, actor, id, reason); },
        [reason](VoidPaymentDialog& d, Status done) {
            d.busy_ = false;
            if (!done) {
                d.error_ = fmt::format("Không thể hủy {}: {}", d.kind_, done.error().message);
                d.render();
                return;
            }
            // The desk pointer and the message are put in locals before close(), so nothing after
            // it reads d. The desk is tested after the close, and it is told of the void before
            // its window is asked for to hold the toast.
            QPointer<CustomerArDialog> desk = d.desk_;
            const std::string text = fmt::format("Đã hủy {} {} ({} đ — {}) và hoàn số dư công nợ.", d.kind_, d.code_,
                                                 format_thousands_dot(d.record_.amount), reason);
            d.close();
            if (desk) {
                desk->after_payment_voided();
                push_success_toast(desk->toast_window(), qs(text));
            }
        });
}

}  // namespace zarem::ui::customers
