/*
 * Shows a bank-transfer QR code for one sales order and redraws it as the amount or the transfer
 * text is edited. Free functions work out the opening amount, the cap and the parsed figure from
 * the order as it was at opening. Both edit fields lead to render(), which reads the amount,
 * refreshes the cached image and then updates the amount line, the note line and the header from
 * that same reading. An amount that does not read or passes the cap clears the image and puts the
 * reason in its place.
 */
#include "ui/quote_builder/dialogs/deposit_qr_dialog.h"

#include "ui/common/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "ui/common/dialog_fit.h"
#include "ui/common/qr_code_view.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/bank_qr.h"
#include "utils/bank_qr_image.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
QString money(std::int64_t v) { return qs(format_thousands_dot(v) + " đ"); }
}  // namespace

// A required deposit of 3.000.000 with 1.000.000 paid opens at 2.000.000. Once the deposit is
// covered, an order of 10.000.000 with 4.000.000 paid opens at 6.000.000, and the 0 passed for the
// note selects the other wording.
DepositQrDefaults deposit_qr_defaults(const SalesOrder& o) {
    const std::int64_t due = o.deposit_required - o.deposit_paid;
    if (due > 0) return {due, format_receipt_transfer_note(o.so_code, due)};
    return {std::max<std::int64_t>(o.total_amount - o.paid_amount, 0), format_receipt_transfer_note(o.so_code, 0)};
}

// Both figures count because the deposit due can exceed the balance: with 5.000.000 left to pay
// and 6.000.000 of deposit due, the cap is 6.000.000. The amount from deposit_qr_defaults
// therefore fits under it.
std::int64_t deposit_qr_amount_cap(const SalesOrder& o) {
    return std::max<std::int64_t>({o.total_amount - o.paid_amount, o.deposit_required - o.deposit_paid, 0});
}

Result<std::int64_t> read_deposit_qr_amount(std::string_view text, std::int64_t cap) {
    constexpr std::string_view kLabel = "Số tiền khóa trên QR";
    // What is left on a large order may pass the limit of a typed amount;
    // the code itself holds up to 13 digits, and the order's balance is the
    // real bound (checked below), so the dialog never refuses its own default.
    constexpr std::int64_t kVietQrAmountMax = 9'999'999'999'999;
    // A blank field reads as 0, which passes the cap and leads to a code with no amount locked in.
    const std::int64_t amount = ZTRY(read_money_field(text, kLabel, BlankField::Zero, kVietQrAmountMax));
    // The cap itself is allowed: with a cap of 6.000.000, that sum passes and 6.000.001 is
    // refused.
    if (amount > cap)
        return fail(fmt::format("{} vượt quá số còn phải thu của đơn hàng ({} đ).", kLabel, format_thousands_dot(cap)));
    return amount;
}

// The result refers to the image inside `cache`, so it changes with the next refresh and must not
// outlive the cache. The settings are not part of the key, so one cache belongs to one set of
// settings.
const std::optional<QImage>& refresh_deposit_qr_image(DepositQrImageCache& cache, const CompanySettings& settings,
                                                      std::int64_t amount, const std::string& text) {
    // Amounts of 0 or less share a key with nothing after the bar: "ABC|500000" for a locked
    // amount, "ABC|" for none.
    const std::string key = amount > 0 ? fmt::format("{}|{}", text, amount) : fmt::format("{}|", text);
    // A failed build is remembered too: the same text and amount then return the empty image
    // without another try.
    if (key == cache.key && cache.builds > 0) return cache.image;
    cache.key = key;
    // Dropped before the build, so a failure leaves no image rather than the code of an earlier
    // amount.
    cache.image.reset();
    ++cache.builds;
    if (auto png = build_bank_transfer_qr(settings, amount > 0, amount, text, 5)) {
        QImage image;
        if (image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG")) cache.image = std::move(image);
    }
    return cache.image;
}

DepositQrDialog::DepositQrDialog(const b2b::SalesOrderBundle& bundle, CompanySettings settings, QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)) {
    setObjectName(QString::fromLatin1(kDepositQrDialogId));
    setWindowModality(Qt::WindowModal);
    const SalesOrder& o = bundle.order;
    so_code_ = o.so_code;
    customer_name_ = o.customer_name;
    // Read from settings_, because the parameter was moved from in the initializer list.
    bank_line_ = company_bank_line_text(settings_);
    holder_ = trim_text(settings_.bank_account_holder);
    setWindowTitle(qs("VietQR động thanh toán cọc / đợt — " + so_code_));
    const DepositQrDefaults defaults = deposit_qr_defaults(o);
    // Taken from the bundle given at opening; typing is checked against this figure, which is not
    // refreshed while the dialog is open.
    amount_cap_ = deposit_qr_amount_cap(o);

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    // Left empty here for render() to fill; it keeps the header's place above the fields each time
    // the header is replaced.
    header_slot_ = new QVBoxLayout();
    header_slot_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(header_slot_);
    col->addWidget(form_section_heading(QStringLiteral("Thông số chuyển khoản động"), content));
    amount_ = new QLineEdit(qs(format_thousands_dot(defaults.amount)), content);
    amount_->setObjectName(QStringLiteral("so-qr-amount"));
    amount_->setPlaceholderText(QStringLiteral("Số tiền chuyển khoản (VNĐ)"));
    text_ = new QLineEdit(qs(defaults.text), content);
    text_->setObjectName(QStringLiteral("so-qr-text"));
    text_->setPlaceholderText(QStringLiteral("Nội dung chuyển khoản"));
    col->addWidget(required_label_input_field(QStringLiteral("Số tiền khóa trên QR (VNĐ)"), false, amount_, content));
    col->addWidget(required_label_input_field(QStringLiteral("Nội dung chuyển khoản"), false, text_, content));
    col->addWidget(form_section_heading(QStringLiteral("Mã QR thanh toán VietQR"), content));
    auto* row = new QHBoxLayout();
    image_ = new QLabel(content);
    image_->setObjectName(QStringLiteral("so-qr-image"));
    image_->setFixedSize(220, 220);
    image_->setAlignment(Qt::AlignCenter);
    image_->setWordWrap(true);
    row->addWidget(image_, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout();
    amount_line_ = new QLabel(content);
    amount_line_->setObjectName(QStringLiteral("so-qr-amount-line"));
    amount_line_->setStyleSheet(QStringLiteral("font-weight: 700;"));
    right->addWidget(amount_line_);
    auto* bank = new QLabel(qs(bank_line_), content);
    bank->setObjectName(QStringLiteral("so-qr-bank-line"));
    bank->setWordWrap(true);
    bank->setStyleSheet(QStringLiteral("font-weight: 500;"));
    right->addWidget(bank);
    const QString muted = QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css());
    if (!holder_.empty()) {
        auto* h = new QLabel(qs("Chủ TK: " + holder_), content);
        h->setObjectName(QStringLiteral("so-qr-holder"));
        h->setStyleSheet(muted);
        right->addWidget(h);
    }
    // One line, cut with "…" where a pasted paragraph runs past the column
    // (carried whole as its tooltip): a word too long to wrap once widened
    // the dialog to the screen.
    note_line_ = new ElidedLabel(QString(), content);
    note_line_->setObjectName(QStringLiteral("so-qr-note-line"));
    note_line_->setStyleSheet(muted);
    right->addWidget(note_line_);
    right->addStretch(1);
    row->addLayout(right, 1);
    col->addLayout(row);
    // No height cap on the body: the dialog is sized to it below.
    QScrollArea* body = dialog_scroll_body(nullptr, content, this);
    outer->addWidget(body, 1);
    outer->addWidget(dialog_footer_close_only(QStringLiteral("so-qr-close"), this));
    // Connected once the opening texts are set and the widgets render() touches exist, so the
    // first drawing is the explicit call below.
    connect(amount_, &QLineEdit::textChanged, this, [this] { render(); });
    connect(text_, &QLineEdit::textChanged, this, [this] { render(); });
    render();
    // Sized after the first render(), so that the header and the image count towards the content's
    // size.
    size_dialog_to_content(*this, *body, 460);
}

void DepositQrDialog::render() {
    const Result<std::int64_t> read = read_deposit_qr_amount(amount_->text().toStdString(), amount_cap_);
    // A refused amount becomes 0 here, but the branch on `read` comes first, so that 0 does not
    // produce a code.
    const std::int64_t amount = read.value_or(0);
    const std::string text = trim_text(text_->text().toStdString());
    // The refused case empties the cached key and image while the build count carries on, so a
    // return to a readable amount builds the code anew.
    if (!read) {
        // No code at all: one without the amount would be paid as the wrong sum.
        cache_ = DepositQrImageCache{{}, std::nullopt, cache_.builds};
        image_->setFixedSize(220, 220);
        image_->setPixmap(QPixmap());
        image_->setText(qs(read.error().message));
    } else if (const std::optional<QImage>& image = refresh_deposit_qr_image(cache_, settings_, amount, text)) {
        show_qr_code(image_, *image, 220);
    } else {
        image_->setFixedSize(220, 220);
        image_->setPixmap(QPixmap());
        image_->setText(QStringLiteral("Chưa cấu hình tài khoản ngân hàng công ty trong Cài đặt."));
    }
    // A dash, not 0, marks an amount that was not accepted; the header below follows the same
    // rule.
    amount_line_->setText(read ? money(amount) : QStringLiteral("—"));
    note_line_->set_full_text(qs("Nội dung CK: " + text));
    // The header's figure follows the typed amount; the old header may be
    // under no event (inputs drive the redraw), but is retired safely anyway.
    if (header_) retire_widget(header_);
    // The figure goes in as an argument at creation, so the header is rebuilt whole. header_ then
    // tracks the new one for the next redraw.
    header_ = dialog_title_header(QStringLiteral("SO"), qs("VietQR — " + so_code_), qs(customer_name_),
                                  {{QStringLiteral("Số tiền"), read ? money(amount) : QStringLiteral("—")}}, this);
    header_->setObjectName(QStringLiteral("so-qr-header"));
    header_slot_->addWidget(header_);
}

void open_deposit_qr_dialog(QuotesView& view, const b2b::SalesOrderBundle& bundle) {
    auto* dialog = new DepositQrDialog(bundle, view.builder().settings(), view.window());
    // Nothing else here keeps the dialog, so closing it must free it; its parent window frees it
    // if that goes first.
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->show();
}

}  // namespace zarem::ui::quote_builder
