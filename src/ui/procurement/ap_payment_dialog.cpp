/*
 * Lets a user record a supplier invoice and a payment for one purchase order, shows the bank
 * transfer QR code, and exports payment vouchers. The constructor copies what it needs from the
 * order and the view, builds the inputs once and loads the payment history in the background.
 * Everything that changes later is kept in state_, and refresh() redraws the top and history slots
 * from it, so handlers change state_ first and then ask for a redraw. Saving and exporting lock
 * each other out through two flags in state_, which their finish methods clear. The view is held
 * weakly and may disappear first.
 */
#include "ui/procurement/ap_payment_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/b2b_ops/document_payments.h"
#include "models/codes.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/qr_code_view.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/common/dialog_fit.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/bank_qr.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }
QString money(std::int64_t v) { return qs(format_thousands_dot(v) + " đ"); }

// Plain text format matters because supplier names and notes come from data: with Qt's automatic
// detection, text that looks like markup would be rendered as rich text instead of being shown as
// typed.
QLabel* plain_label(const QString& text, const QString& id, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!id.isEmpty()) l->setObjectName(id);
    return l;
}

// The trailing stretch takes the spare width, so the widgets stay packed to the left at their own
// size.
QWidget* row_of(std::initializer_list<QWidget*> widgets, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    for (QWidget* w : widgets) l->addWidget(w);
    l->addStretch(1);
    return row;
}

// Absent bytes and bytes that do not decode as PNG both give nullopt, so callers have a single "no
// code to show" case.
std::optional<QImage> qr_image_of(const std::optional<PngBytes>& png) {
    if (!png) return std::nullopt;
    QImage image;
    if (!image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG")) return std::nullopt;
    return image;
}

}  // namespace

// The order of steps matters: supplier and bank fields first, then the figures, then the QR code
// that reads both, then the widgets, and refresh() last because it writes to nearly all of them.
ApPaymentDialog::ApPaymentDialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po, QWidget* parent)
    : QDialog(parent),
      view_(&view),
      po_id_(po.order.id),
      po_cloud_id_(po.order.cloud_id),
      po_code_(po.order.po_code),
      supplier_name_(po.order.supplier_name),
      qr_content_(ap_qr_content(po.order.po_code)) {
    setObjectName(QStringLiteral("ap-dialog"));
    setWindowTitle(qs(fmt::format("HĐ đầu vào & Thanh toán NCC (AP) — {}", po_code_)));
    resize(760, 760);

    // The supplier bundled with the order wins; otherwise it is looked up by id in the view's
    // list. If neither gives one, the bank fields keep their defaults and render_payee_panel draws
    // nothing.
    supplier_ = po.supplier;
    if (!supplier_ && po.order.supplier_id) {
        auto it = std::find_if(view.all_suppliers.begin(), view.all_suppliers.end(),
                               [&](const Supplier& s) { return s.id == *po.order.supplier_id; });
        if (it != view.all_suppliers.end()) supplier_ = *it;
    }
    if (supplier_) {
        bank_bin_ = supplier_->bank_bin;
        bank_account_no_ = supplier_->bank_account_no;
        bank_account_holder_ = supplier_->bank_account_holder;
    }
    // Values made only of spaces count as absent. check_ap_submit receives this flag along with
    // the typed texts.
    has_invoice_info_ = !trim_text(po.order.vendor_invoice_no).empty() || !trim_text(po.order.ap_due_date).empty();

    std::vector<GoodsReceipt> receipts;
    // An order without an entry in the map is computed with an empty receipt list.
    if (auto it = view.receipts_by_po.find(po_id_); it != view.receipts_by_po.end()) receipts = it->second;
    state_.figures = b2b::compute_po_received_value_with_vat(po, receipts);
    // Remembers the paid total at opening, the same moment ledger_ is copied from the view. A save
    // replaces state_.figures but neither of these two, so ap_ledger_standing always gets the
    // ledger together with the paid total that belongs to it.
    paid_then_ = state_.figures.ap_paid;
    if (po.order.supplier_id)
        if (auto it = view.ap_by_supplier.find(*po.order.supplier_id); it != view.ap_by_supplier.end()) ledger_ = it->second;
    // An overpaid order can have a negative remainder. Clamping turns -50000 into 0, which
    // rebuild_qr treats as a code without an amount.
    rebuild_qr(std::max<std::int64_t>(state_.figures.ap_remaining, 0));

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    // This slot has its own widget so that refresh() can empty and refill it without touching the
    // inputs below, which would otherwise lose their text and focus on each redraw.
    auto* top = new QWidget(content);
    top_ = new QVBoxLayout(top);
    top_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(top);
    error_ = static_cast<QLabel*>(danger_notice_box(QString(), content));
    error_->setObjectName(QStringLiteral("ap-error"));
    keep_room_for_two_lines(error_);
    error_->hide();
    col->addWidget(error_);

    // An empty due date leaves the input blank and is not passed to the date formatter.
    const std::string due = trim_text(po.order.ap_due_date);
    invoice_no_ = line_input(po.order.vendor_invoice_no, "VD: 1C26TAA-0001234", "ap-invoice-no", content);
    due_date_ = line_input(due.empty() ? std::string() : format_date_dmy(due), "DD/MM/YYYY", "ap-due-date", content);
    amount_ =
        line_input({}, "Để trống nếu chỉ lưu số HĐ / hạn AP · Bấm nút bên phải để điền đủ nợ", "ap-amount", content);
    payment_date_ = line_input(format_date_dmy(today_date_text()), "DD/MM/YYYY", "ap-payment-date", content);
    bank_ref_ = line_input({}, "Mã UNC / giao dịch ngân hàng", "ap-bank-ref", content);
    note_ = line_input({}, "Nội dung thanh toán đợt này...", "ap-note", content);

    col->addWidget(form_section_heading(QStringLiteral("Hóa đơn đầu vào & Hạn công nợ NCC"), content));
    col->addWidget(required_label_input_field(QStringLiteral("Số hóa đơn đầu vào (NCC)"), false, invoice_no_, content));
    col->addWidget(required_label_input_field(QStringLiteral("Hạn thanh toán AP (DD/MM/YYYY)"), false, due_date_, content));
    // The chip callback holds a guarded pointer, so it does nothing once the input has been
    // destroyed.
    QPointer<QLineEdit> due_input(due_date_);
    col->addWidget(chip_row(procurement_date_chips(
        ProcurementChip::ApDueDate, false, [due_input](const QString& d) { if (due_input) set_input_text(due_input, d); },
        content)));

    col->addWidget(form_section_heading(
        QStringLiteral("Ghi nhận đợt chi trả NCC (để trống số tiền nếu chỉ lưu số HĐ đầu vào)"), content));
    fill_ = new QPushButton(QStringLiteral("Điền đủ số còn nợ"), content);
    fill_->setObjectName(QStringLiteral("ap-fill-remaining"));
    set_button_style(fill_, "outline", "sm");
    // The figures are read at the click, not when the button is built, so after a save the button
    // fills in the new remainder. A result of zero or less leaves the input as it is.
    connect(fill_, &QPushButton::clicked, this, [this] {
        const std::int64_t fill = ap_fill_amount(state_.figures);
        if (fill > 0) set_input_text(amount_, QString::fromStdString(format_thousands_dot(fill)));
    });
    auto* amount_row = new QWidget(content);
    auto* ar = new QHBoxLayout(amount_row);
    ar->setContentsMargins(0, 0, 0, 0);
    ar->addWidget(required_label_input_field(QStringLiteral("Số tiền thanh toán đợt này (VNĐ)"), false, amount_,
                                             amount_row),
                  1);
    ar->addWidget(fill_, 0, Qt::AlignBottom);
    col->addWidget(amount_row);
    col->addWidget(amount_preview_hint(amount_, content));
    auto* pdate_field =
        required_label_input_field(QStringLiteral("Ngày thanh toán (DD/MM/YYYY)"), false, payment_date_, content);
    pdate_field->setMinimumWidth(196);
    col->addWidget(pdate_field);
    QPointer<QLineEdit> pdate_input(payment_date_);
    col->addWidget(chip_row(procurement_date_chips(
        ProcurementChip::ApPaymentDate, false,
        [pdate_input](const QString& d) { if (pdate_input) set_input_text(pdate_input, d); }, content)));
    bank_ = new QPushButton(QStringLiteral("Chuyển khoản"), content);
    bank_->setObjectName(QStringLiteral("ap-method-bank"));
    cash_ = new QPushButton(QStringLiteral("Tiền mặt"), content);
    cash_->setObjectName(QStringLiteral("ap-method-cash"));
    // The two method strings are compared literally in refresh() to highlight the chosen button
    // and are passed on to check_ap_submit, so a changed spelling has to be changed in all those
    // places.
    connect(bank_, &QPushButton::clicked, this, [this] {
        state_.method = "bank_transfer";
        schedule_refresh();
    });
    connect(cash_, &QPushButton::clicked, this, [this] {
        state_.method = "cash";
        schedule_refresh();
    });
    auto* method_caption = plain_label(QStringLiteral("Phương thức:"), {}, content);
    col->addWidget(row_of({method_caption, bank_, cash_}, content));
    col->addWidget(required_label_input_field(QStringLiteral("Số UNC / Tham chiếu ngân hàng"), false, bank_ref_, content));
    col->addWidget(required_label_input_field(QStringLiteral("Ghi chú chi"), false, note_, content));

    auto* history = new QWidget(content);
    history_ = new QVBoxLayout(history);
    history_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(history);
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(view.window(), content, this), 1);

    // The label contains an ampersand, which Qt would otherwise take as a shortcut marker on a
    // button and not display.
    ok_ = new QPushButton(literal_mnemonic_text(QStringLiteral("Lưu HĐ đầu vào & Ghi nhận AP")), this);
    ok_->setObjectName(QStringLiteral("ap-dlg-ok"));
    set_button_style(ok_, "primary", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { submit_ap_invoice_payment(); });
    outer->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("ap-dlg-cancel"), QStringLiteral("Đóng"), false,
                                                       ok_, this));
    // The footer helper creates the dismiss button, so it is found again by object name. The name
    // must match the one passed just above; if it does not, close_ is null and refresh() leaves
    // that button alone.
    close_ = findChild<QPushButton*>(QStringLiteral("ap-dlg-cancel"));

    // The bank reference and the note cannot cause an error; the other
    // inputs clear a shown one.
    for (QLineEdit* e : {invoice_no_, due_date_, payment_date_})
        connect(e, &QLineEdit::textChanged, this, [this] {
            // Without a shown error there is nothing to redraw, so ordinary typing costs no
            // refresh.
            if (!state_.error) return;
            state_.error.reset();
            schedule_refresh();
        });
    // The amount has its own handler because a change there must also update the QR code, besides
    // clearing the error.
    connect(amount_, &QLineEdit::textChanged, this, [this] { refresh_ap_payment_qr(); });

    // load_ap_payment_history
    run_in_background(
        this,
        [db = view.database, id = po_id_] {
            auto list = b2b::list_payments_for_document(db, "po", id);
            return list ? std::move(*list) : std::vector<PaymentRecord>{};
        },
        [](ApPaymentDialog& d, std::vector<PaymentRecord> list) { d.store_ap_payment_history(std::move(list)); });
    refresh();
}

// An amount of zero or less builds a code that carries no amount, and qr_amount is then 0, which
// the caption shows as a static code. With 2500000 the amount goes into the code and into
// qr_amount. The counter goes up on each call, even when no image results.
void ApPaymentDialog::rebuild_qr(std::int64_t amount) {
    ++qr_builds_;
    state_.qr_image = qr_image_of(build_ap_payment_vietqr_image(
        bank_bin_, bank_account_no_, amount > 0 ? std::optional<std::int64_t>(amount) : std::nullopt, qr_content_));
    state_.qr_amount = amount > 0 ? amount : 0;
}

// Runs on each change of the amount text. A text that ap_qr_amount cannot read removes the code;
// otherwise the code is rebuilt only if its amount differs or no image exists.
void ApPaymentDialog::refresh_ap_payment_qr() {
    state_.error.reset();
    const std::optional<std::int64_t> read = ap_qr_amount(text_of(amount_), state_.figures);
    if (!read) {
        // A code for a sum the user did not mean is never shown.
        state_.qr_image.reset();
        state_.qr_amount = 0;
        schedule_refresh();
        return;
    }
    const std::int64_t a = *read;
    // The test for a missing image is needed after unreadable text, which leaves no image and
    // qr_amount at 0. If the next text reads as 0, the amounts are equal, yet the code has to be
    // built again. Blank bank details skip the build altogether.
    if ((!state_.qr_image || a != state_.qr_amount) && !trim_text(bank_bin_).empty() &&
        !trim_text(bank_account_no_).empty())
        rebuild_qr(a);
    schedule_refresh();
}

// Clearing the loading flag also opens the voucher export, which refuses to start while the
// history is loading.
void ApPaymentDialog::store_ap_payment_history(std::vector<PaymentRecord> payments) {
    state_.payments = std::move(payments);
    state_.history_loading = false;
    schedule_refresh();
}

// Handlers use this instead of calling refresh() directly, because refresh() replaces widgets and
// the event being handled may come from one of them.
void ApPaymentDialog::schedule_refresh() { schedule_redraw(this, refresh_pending_, [this] { refresh(); }); }

// The style sheet selects the card by its object name, so the border and background do not spread
// to the labels inside it.
QWidget* ApPaymentDialog::render_three_way_summary(QWidget* parent) const {
    const Theme& theme = current_theme();
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("ap-three-way"));
    card->setStyleSheet(QStringLiteral("QFrame#ap-three-way { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(theme.card.css(), theme.border.css()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(2);
    auto* head = plain_label(qs(fmt::format("Đối chiếu 3 chiều (PO ↔ GRN ↔ HĐ đầu vào) · NCC: {}", supplier_name_)),
                             {}, card);
    head->setStyleSheet(QStringLiteral("font-weight: 600;"));
    col->addWidget(head);
    const b2b::PoApFigures& f = state_.figures;
    col->addWidget(plain_label(QStringLiteral("Tổng PO: %1").arg(money(f.po_total)), QStringLiteral("ap-sum-total"), card));
    col->addWidget(plain_label(QStringLiteral("Giá trị đã nhập GRN: %1").arg(money(f.received_value)),
                               QStringLiteral("ap-sum-received"), card));
    col->addWidget(plain_label(QStringLiteral("Đã chi AP: %1").arg(money(f.ap_paid)), QStringLiteral("ap-sum-paid"), card));
    // The debt shown comes from the ledger standing, not straight from ap_remaining. refresh()
    // makes the same call for its header chip, so the two numbers agree; change both together.
    const ApLedgerStanding standing = ap_ledger_standing(f, ledger_, po_id_, paid_then_);
    auto* remaining =
        plain_label(QStringLiteral("Còn nợ AP: %1").arg(money(standing.owed)), QStringLiteral("ap-sum-remaining"), card);
    QString css = QStringLiteral("font-weight: 700;");
    // Amounts are whole đồng, so red starts at 1; a settled or overpaid order keeps the normal
    // text colour.
    if (standing.owed >= 1) css += QStringLiteral(" color: %1;").arg(theme_tone_colors(BadgeTone::Danger).text.css());
    remaining->setStyleSheet(css);
    col->addWidget(remaining);
    if (const auto line = ap_ledger_credit_line(standing, f)) {
        auto* credit = plain_label(qs(*line), QStringLiteral("ap-sum-ledger-credit"), card);
        credit->setWordWrap(true);
        credit->setStyleSheet(QStringLiteral("color: %1;").arg(theme_tone_colors(BadgeTone::Success).text.css()));
        col->addWidget(credit);
    }
    return card;
}

// Returns null when there is no supplier or all three bank fields are blank, and the caller must
// check for that. A single filled field is enough for the panel; a blank bank or account shows a
// dash, and a blank holder is left out.
QWidget* ApPaymentDialog::render_payee_panel(QWidget* parent) const {
    const std::string bin = trim_text(bank_bin_);
    const std::string account = trim_text(bank_account_no_);
    const std::string holder = trim_text(bank_account_holder_);
    if (!supplier_ || (bin.empty() && account.empty() && holder.empty())) return nullptr;
    const Theme& theme = current_theme();
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("ap-payee"));
    card->setStyleSheet(QStringLiteral("QFrame#ap-payee { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(theme.primary.alpha_times(theme.dark ? 0.45f : 0.28f).css(), theme.border.css()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    auto* col = new QVBoxLayout();
    auto* title = plain_label(QStringLiteral("Tài khoản thụ hưởng NCC & VietQR chi trả"), {}, card);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    col->addWidget(title);
    std::string bank_text = "—";
    // A recognised BIN shows the bank's short name with the BIN in brackets, an unrecognised one
    // shows just "BIN" and the number.
    if (!bin.empty()) {
        if (auto known = find_vietqr_bank_by_bin(bin)) bank_text = fmt::format("{} ({})", known->short_name, bin);
        else bank_text = fmt::format("BIN {}", bin);
    }
    col->addWidget(plain_label(qs("Ngân hàng: " + bank_text), QStringLiteral("ap-payee-bank"), card));
    std::string account_text = "STK: " + (account.empty() ? std::string("—") : account);
    if (!holder.empty()) account_text += "\nChủ TK: " + holder;
    col->addWidget(plain_label(qs(account_text), QStringLiteral("ap-payee-account"), card));
    col->addStretch(1);
    row->addLayout(col, 1);
    if (state_.qr_image) {
        auto* qr_col = new QVBoxLayout();
        auto* image = new QLabel(card);
        image->setObjectName(QStringLiteral("ap-payee-qr"));
        show_qr_code(image, *state_.qr_image, 180);
        qr_col->addWidget(image, 0, Qt::AlignHCenter);
        // The caption follows qr_amount, not the input text, so it describes the code actually
        // drawn: 1200000 gives "Số tiền QR: 1.200.000 đ", while 0 gives the static wording.
        const std::string caption =
            state_.qr_amount != 0
                ? fmt::format("Số tiền QR: {} đ · Nội dung: {}", format_thousands_dot(state_.qr_amount), qr_content_)
                : fmt::format("QR tĩnh · Nội dung: {}", qr_content_);
        auto* cap = plain_label(qs(caption), QStringLiteral("ap-payee-qr-caption"), card);
        cap->setMaximumWidth(220);
        qr_col->addWidget(cap);
        row->addLayout(qr_col);
    }
    return card;
}

// Draws one of three forms: a loading line, an empty line, or one row per payment. The row index
// is part of the object names, which also serve as style selectors, so each row is styled on its
// own.
QWidget* ApPaymentDialog::render_history(QWidget* parent) {
    const Theme& theme = current_theme();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("ap-history"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(form_section_heading(qs(fmt::format("Lịch sử thanh toán AP ({})", format_count(state_.payments.size()))), box));
    if (state_.history_loading) {
        col->addWidget(plain_label(QStringLiteral("Đang tải lịch sử thanh toán..."), QStringLiteral("ap-history-loading"), box));
        return box;
    }
    if (state_.payments.empty()) {
        col->addWidget(
            plain_label(QStringLiteral("Chưa có đợt thanh toán nào cho PO này."), QStringLiteral("ap-history-empty"), box));
        return box;
    }
    const bool busy = state_.saving || state_.exporting;
    QPointer<ApPaymentDialog> self(this);
    for (std::size_t i = 0; i < state_.payments.size(); ++i) {
        const PaymentRecord& p = state_.payments[i];
        const bool voided = is_voided_status(p.status);
        auto* row = new QFrame(box);
        row->setObjectName(QStringLiteral("ap-history-row-%1").arg(i));
        const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
        row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                               .arg(row->objectName(), voided ? danger.background.css() : theme.card.css(),
                                    voided ? danger.border.css() : theme.border.css()));
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(8, 6, 8, 6);
        auto* texts = new QVBoxLayout();
        auto* main = plain_label(qs(ap_history_main_line(p)), QStringLiteral("ap-history-main-%1").arg(i), row);
        main->setStyleSheet(voided ? QStringLiteral("font-weight: 600; color: %1;").arg(danger.text.css())
                                   : QStringLiteral("font-weight: 600;"));
        texts->addWidget(main);
        auto* detail = plain_label(qs(ap_history_detail_line(p)), QStringLiteral("ap-history-detail-%1").arg(i), row);
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(theme.muted_foreground.css()));
        texts->addWidget(detail);
        rl->addLayout(texts, 1);
        if (voided) rl->addWidget(danger_badge_static("Đã hủy (Void)", row));
        // Vouchers are offered just for payments in the AP direction;
        // start_ap_payment_voucher_export repeats the check. A voided payment keeps its buttons.
        if (is_ap_direction(p)) {
            for (const bool pdf : {true, false}) {
                auto* b = new QPushButton(literal_mnemonic_text(pdf ? QStringLiteral("In Phiếu chi (PDF)") : QStringLiteral("Excel")), row);
                b->setObjectName(pdf ? QStringLiteral("ap-pc-pdf-%1").arg(i) : QStringLiteral("ap-pc-xlsx-%1").arg(i));
                set_button_style(b, "outline", "xs");
                b->setEnabled(!busy);
                // The record is copied because state_.payments may be replaced between the click
                // and the queued export, which would leave a reference dangling.
                const PaymentRecord copy = p;
                // Queued: the export opens a file dialog and redraws the
                // history, which must not happen inside this button's click.
                connect(b, &QPushButton::clicked, this, [self, copy, pdf] {
                    // The dialog is also the timer's context, so the queued call is dropped if the
                    // dialog is destroyed before it runs.
                    QTimer::singleShot(0, self.data(), [self, copy, pdf] {
                        if (self) self->start_ap_payment_voucher_export(copy, pdf);
                    });
                });
                rl->addWidget(b);
            }
        }
        col->addWidget(row);
    }
    return box;
}

// Redraws everything that depends on state_ and leaves the text inputs alone. It must not run
// inside the click of a button it rebuilds, such as those in the history rows.
void ApPaymentDialog::refresh() {
    clear_slot(top_);
    const b2b::PoApFigures& f = state_.figures;
    top_->addWidget(dialog_title_header(QStringLiteral("AP"), qs(fmt::format("HĐ đầu vào & Thanh toán NCC — {}", po_code_)),
                                        qs(fmt::format("NCC: {}", supplier_name_)),
                                        {HeaderMetaChip{QStringLiteral("Tổng PO"), money(f.po_total)},
                                         HeaderMetaChip{QStringLiteral("Đã chi AP"), money(f.ap_paid)},
                                         HeaderMetaChip{QStringLiteral("Còn nợ"),
                                                        money(ap_ledger_standing(f, ledger_, po_id_, paid_then_).owed)}}));
    // The card is created without a parent; adding it to the layout gives it to the slot's widget,
    // which then owns it.
    top_->addWidget(render_three_way_summary(nullptr));
    if (QWidget* payee = render_payee_panel(nullptr)) top_->addWidget(payee);
    error_->setText(state_.error ? qs(*state_.error) : QString());
    error_->setVisible(state_.error.has_value());
    if (state_.notice) {
        QWidget* box = render_procurement_notice(qs(*state_.notice));
        box->setObjectName(QStringLiteral("ap-notice"));
        top_->addWidget(box);
    }
    clear_slot(history_);
    history_->addWidget(render_history(nullptr));

    // While a save or an export runs, all the action buttons are disabled, including the one that
    // closes the dialog. The fill button also needs a positive amount to fill in.
    const bool busy = state_.saving || state_.exporting;
    fill_->setEnabled(!busy && ap_fill_amount(f) > 0);
    set_button_style(bank_, state_.method == "bank_transfer" ? "primary" : "outline", "sm");
    set_button_style(cash_, state_.method == "cash" ? "primary" : "outline", "sm");
    bank_->setEnabled(!busy);
    cash_->setEnabled(!busy);
    ok_->setEnabled(!busy);
    if (close_) close_->setEnabled(!busy);
}

// Validates the inputs, locks the dialog and hands the save to the view, which delivers the result
// to finish_ap_invoice_payment_save. The guard at the top stops a second submit while a save or an
// export is running.
void ApPaymentDialog::submit_ap_invoice_payment() {
    if (state_.saving || state_.exporting || !view_) return;
    // The texts are given by position, so this order has to match the members of ApSubmitTexts.
    ApSubmitTexts texts{text_of(invoice_no_), text_of(due_date_),  text_of(amount_),
                        text_of(payment_date_), text_of(bank_ref_), text_of(note_)};
    // On failure this may hold the object name of the input to blame, which findChild turns into
    // the widget to reveal. If it is empty, no input is pointed out.
    std::string at_fault;
    auto checked =
        check_ap_submit(texts, state_.figures, has_invoice_info_, state_.method, today_date_text(), &at_fault);
    if (!checked) {
        state_.error = checked.error().message;
        // Shown at once in the box that kept its room; the rest redraws after the click.
        error_->setText(qs(*state_.error));
        error_->setVisible(true);
        schedule_refresh();
        reveal_dialog_error(error_, at_fault.empty() ? nullptr : findChild<QWidget*>(qs(at_fault)));
        return;
    }
    // The order's ids are added here because check_ap_submit is not given them.
    ApInvoicePaymentRequest request = std::move(*checked);
    request.po_id = po_id_;
    request.po_cloud_id = po_cloud_id_;
    // The flag is set and drawn before the action starts, so the buttons are already disabled
    // while it runs. The old error and notice go too, so they cannot be mistaken for the new
    // result.
    state_.saving = true;
    state_.error.reset();
    state_.notice.reset();
    refresh();
    QPointer<ApPaymentDialog> self(this);
    view_->start_procurement_action<ApInvoicePaymentOutcome>(
        ProcurementAction::VendorInvoiceApPayment,
        [db = view_->database, request](const ProcurementActionContext& ctx) {
            return save_ap_invoice_payment_action(db, ctx, request, cloud::installed_cloud_rpc_calls());
        },
        [self](ProcurementView& v, Result<ApInvoicePaymentOutcome> result) {
            // If the dialog is gone when a successful save returns, the view still has to reload,
            // since the stored data has changed. With the dialog alive, the finish method takes
            // care of that reload.
            if (self) {
                self->finish_ap_invoice_payment_save(result);
            } else if (result) {
                v.reload_procurement_data();
            }
        });
}

// A failure unlocks the dialog and leaves the inputs as typed, so the user can try again. A
// success takes over the returned payments and figures, updates the dialog and then reloads the
// view.
void ApPaymentDialog::finish_ap_invoice_payment_save(const Result<ApInvoicePaymentOutcome>& result) {
    state_.saving = false;
    if (!result) {
        const std::string text = "Không thể lưu chứng từ AP: " + result.error().message;
        state_.error = text;
        refresh();
        if (view_ && view_->hooks.notify_error) view_->hooks.notify_error(qs(text));
        return;
    }
    const ApInvoicePaymentOutcome& out = *result;
    const std::string message = ap_save_message(po_code_, out);
    state_.payments = out.payments;
    state_.history_loading = false;
    // New figures are optional; without them the old ones and their code remain. They are stored
    // before rebuild_qr so that the code asks for the new remainder: 5000000 owed and 2000000 paid
    // leaves a code for 3000000.
    if (out.figures) {
        state_.figures = *out.figures;
        rebuild_qr(std::max<std::int64_t>(state_.figures.ap_remaining, 0));
    }
    state_.notice = ap_save_notice(po_code_, out);
    // An amount of 0 means that no payment was recorded, so the payment texts stay. After a
    // payment they are cleared, which keeps a second click from submitting the same amount again.
    if (out.amount > 0) {
        clear_input_text(amount_);
        clear_input_text(bank_ref_);
        clear_input_text(note_);
    }
    refresh();
    if (!view_) return;
    view_->reload_procurement_data();
    // A cloud error still counts as a local success, so it is reported as a warning in place of
    // the success message. Reading the notice here relies on ap_save_notice returning a text
    // whenever cloud_error is set.
    if (out.cloud_error) {
        if (view_->hooks.warn) view_->hooks.warn(qs(*state_.notice));
    } else if (view_->hooks.notify_success) {
        view_->hooks.notify_success(qs(message));
    }
}

// Each path that ends an export has to come through here, a cancelled file choice included, or the
// dialog would stay locked.
void ApPaymentDialog::finish_ap_voucher_export() {
    state_.exporting = false;
    schedule_refresh();
}

// Asks for a target path, then writes the voucher in the background. It refreshes at once, which
// is possible because the history buttons queue this call instead of making it from their click.
void ApPaymentDialog::start_ap_payment_voucher_export(const PaymentRecord& payment, bool pdf) {
    if (!is_ap_direction(payment) || !view_) return;
    if (state_.saving || state_.exporting || state_.history_loading) return;
    const PaymentRecord copy = ap_voucher_record(payment, po_code_, supplier_name_);
    const std::string stem = ap_voucher_stem(copy);
    const char* label = pdf ? "PDF" : "Excel";
    const char* ext = pdf ? "pdf" : "xlsx";
    // Set before the file chooser opens, because events may be handled while it is up; a second
    // export or a save then stops at its guard.
    state_.exporting = true;
    refresh();

    FileDialogRequest request;
    request.title = qs(fmt::format("Xuất Phiếu chi tiền {} ra {}", stem, label));
    request.suggested_name = qs(fmt::format("{}.{}", stem, ext));
    request.filter = pdf ? pdf_file_filter() : xlsx_file_filter();
    QPointer<ApPaymentDialog> self(this);
    auto chosen = file_chooser()->choose_save_path(window(), request);
    // The dialog may have been destroyed while the chooser was open, so this check comes before
    // any member is used.
    if (!self) return;
    if (!chosen) {
        finish_ap_voucher_export();  // cancelled: nothing else happens
        return;
    }
    // The extension is added only when the chosen name has none: "phieu" becomes "phieu.pdf",
    // while a name that already has an extension is kept.
    if (chosen->extension().empty()) *chosen += std::string(".") + ext;
    QWidget* win = view_ ? view_->window() : window();
    QPointer<ToastWidget> progress;
    // Only the PDF export shows progress. For Excel the pointer stays null and is still passed to
    // close_progress_toast when the export ends.
    if (pdf) progress = push_progress_toast(win, qs(fmt::format("Đang kết xuất PDF Phiếu chi {}...", stem)));

    ApVoucherFileInput in;
    in.payment = copy;
    // Tax code and address are filled in only if the payment belongs to this very supplier, so a
    // voucher for another partner does not carry the wrong details.
    if (supplier_ && copy.partner_id && *copy.partner_id == supplier_->id) {
        in.partner_tax_code = supplier_->tax_code;
        in.partner_address = supplier_->address;
    }
    in.path = chosen->string();
    in.pdf = pdf;
    const std::filesystem::path path = *chosen;
    run_in_background(
        this, [db = view_->database, in] { return export_ap_payment_voucher_file(db, in); },
        [stem, label, path, progress](ApPaymentDialog& d, Status result) {
            // The progress toast is closed and the dialog unlocked before the result is looked at,
            // so success and failure both release it.
            close_progress_toast(progress);
            d.finish_ap_voucher_export();
            QWidget* win = d.view_ ? d.view_->window() : d.window();
            if (!result) {
                push_error_toast(win, qs(fmt::format("Lỗi xuất Phiếu chi {}: {}", stem, result.error().message)));
                return;
            }
            push_file_saved_toast(win, qs(fmt::format("Đã xuất {} Phiếu chi {}: {}", label, stem, path.string())), path);
        });
}

// Returns null when ap_dialog_opens refuses. Otherwise the dialog is shown without blocking and
// deletes itself on closing, so a caller must not delete it or keep the raw pointer beyond that.
ApPaymentDialog* open_ap_invoice_payment_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po) {
    if (!ap_dialog_opens(view.permissions(), po)) return nullptr;
    auto* dialog = new ApPaymentDialog(view, po, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
