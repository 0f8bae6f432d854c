/*
 * Builds a read-only window for one supplier from a copy of its record and an optional payables
 * summary: a header with one money chip, cards of labelled values in a scroll body, and a footer.
 * The opener checks the role, finds the summary in the view and shows the dialog without waiting
 * for it to close. The view is held through a QPointer, because it may be destroyed while the
 * window is open. The ledger button closes this window first and calls the view's hook from a
 * later turn of the event loop, so the two dialogs are not stacked.
 */
#include "ui/procurement/supplier_profile_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "ui/procurement/procurement_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/bank_qr.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Each pair becomes one row. The value labels are named from `id` and the row's position, counted
// from 0: the second row of "sup-detail-bank" is "sup-detail-bank-value-1". Reordering the pairs
// therefore moves those names to other fields.
QWidget* field_card(const std::vector<std::pair<const char*, std::string>>& lines, const char* id, QWidget* parent) {
    const Theme& t = current_theme();
    auto* card = new QWidget(parent);
    card->setObjectName(QString::fromLatin1(id));
    // Lets a plain QWidget paint the border and background of its style sheet. The rule below
    // selects by object name, so the name must be set first and the labels inside do not get a
    // frame of their own.
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("QWidget#%1 { border: 1px solid %2; border-radius: 8px; background: %3; }")
                            .arg(card->objectName(), t.border.css(),
                                 t.muted.alpha_times(t.dark ? 0.28f : 0.45f).css()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 8, 12, 8);
    int i = 0;
    for (const auto& [label, value] : lines) {
        auto* row = new QHBoxLayout();
        auto* l = new QLabel(QString::fromUtf8(label), card);
        l->setFixedWidth(150);
        l->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;").arg(t.muted_foreground.css()));
        // A blank value shows a dash, so the row keeps its place and the reader sees that the
        // field is empty.
        auto* v = new QLabel(qs(is_blank(value) ? std::string("—") : trim_text(value)), card);
        v->setObjectName(QStringLiteral("%1-value-%2").arg(QString::fromLatin1(id)).arg(i++));
        // QLabel guesses the format by default; stored text that looks like markup, such as "<b>",
        // must appear as typed.
        v->setTextFormat(Qt::PlainText);
        v->setWordWrap(true);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setStyleSheet(QStringLiteral("font-weight: 500; border: none; background: transparent;"));
        row->addWidget(l);
        row->addWidget(v, 1);
        col->addLayout(row);
    }
    return card;
}

}  // namespace

std::string supplier_bank_text(const Supplier& s) {
    // Trimmed before the test, so a BIN of spaces counts as no bank and the lookup gets the bare
    // number.
    const std::string bin = trim_text(s.bank_bin);
    if (bin.empty()) return "—";
    if (auto bank = find_vietqr_bank_by_bin(bin))
        return fmt::format("{} ({}) — {}", bank->short_name, bank->bin, bank->full_name);
    return "BIN " + bin;
}

SupplierProfileDialog::SupplierProfileDialog(ProcurementView& view, Supplier supplier,
                                             std::optional<b2b::SupplierApSummary> summary, QWidget* parent)
    : QDialog(parent), view_(&view), supplier_(std::move(supplier)) {
    setObjectName(QStringLiteral("sup-detail-dialog"));
    const std::string name = supplier_display_name(supplier_);
    setWindowTitle(qs("Chi tiết Nhà cung cấp — " + name));
    resize(640, 640);
    // Bound to the member, since the parameter `supplier` was moved from in the initialiser list
    // and must not be read here.
    const Supplier& s = supplier_;

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    // Without a summary both figures are 0, and the header shows the AP chip with "0 đ". The
    // header has one money chip: a credit above 0 takes it whatever is owed, otherwise it shows
    // the outstanding AP.
    const std::int64_t owed = summary ? summary->outstanding_ap : 0;
    const std::int64_t credit = summary ? summary->credit_balance : 0;
    auto* header = dialog_title_header(
        QStringLiteral("NCC"), qs(name), QStringLiteral("Hồ sơ chi tiết Nhà cung cấp (Chế độ chỉ đọc)"),
        {{QStringLiteral("Mã NCC"), qs(fmt::format("NCC-{}", s.id))},
         credit > 0 ? HeaderMetaChip{QString::fromUtf8(b2b::kSupplierCreditLabel), qs(format_thousands_dot(credit) + " đ")}
                    : HeaderMetaChip{QStringLiteral("Công nợ AP"), qs(format_thousands_dot(owed) + " đ")}},
        content);
    header->setObjectName(QStringLiteral("sup-detail-header"));
    col->addWidget(header);
    col->addWidget(form_section_heading(QStringLiteral("Thông tin liên hệ & Thuế"), content));
    col->addWidget(field_card({{"Người liên hệ", s.name},
                               {"Tên công ty", s.company_name},
                               {"Mã số thuế", s.tax_code},
                               {"Số điện thoại", s.phone},
                               {"Email", s.email},
                               {"Địa chỉ", s.address},
                               {"Điều khoản TT", s.payment_terms}},
                              "sup-detail-contact", content));
    col->addWidget(form_section_heading(QStringLiteral("Tài khoản ngân hàng & VietQR"), content));
    col->addWidget(field_card({{"Ngân hàng", supplier_bank_text(s)},
                               {"Số tài khoản", s.bank_account_no},
                               {"Chủ tài khoản", s.bank_account_holder}},
                              "sup-detail-bank", content));
    col->addWidget(form_section_heading(QStringLiteral("Năng lực cung ứng & Ghi chú"), content));
    col->addWidget(field_card({{"Hãng / Nhóm hàng", s.brands_note}, {"Ghi chú nội bộ", s.note}}, "sup-detail-notes",
                              content));
    col->addStretch(1);
    // The stretch of 1 gives spare height to the scroll body, so the footer added after it stays
    // at the bottom.
    outer->addWidget(dialog_scroll_body(this, content, this), 1);

    // The way on to the ledger only once the ledger exists.
    QPushButton* ledger = nullptr;
    if (view.hooks.open_supplier_ap_ledger_dialog) {
        ledger = new QPushButton(literal_mnemonic_text(QStringLiteral("Xem Công nợ & Lịch sử PO")), this);
        ledger->setObjectName(QStringLiteral("sup-detail-open-ap"));
        set_button_style(ledger, "primary", "md");
        connect(ledger, &QPushButton::clicked, this, [this] {
            // The view pointer and the supplier are copied to locals before close(): the opener
            // sets WA_DeleteOnClose, so the members may be gone when the timer fires.
            QPointer<ProcurementView> v = view_;
            const Supplier copy = supplier_;
            close();
            if (v)
                QTimer::singleShot(0, v.data(), [v, copy] {
                    // Tested again because the view and its hook may have changed between the
                    // click and this call.
                    if (v && v->hooks.open_supplier_ap_ledger_dialog) v->hooks.open_supplier_ap_ledger_dialog(copy);
                });
        });
    }
    auto* footer = ledger ? dialog_footer_with_cancel_button(QStringLiteral("sup-detail-close"), QStringLiteral("Đóng"),
                                                             ledger, this)
                          : dialog_footer_close_only(QStringLiteral("sup-detail-close"), this);
    outer->addWidget(footer);
}

SupplierProfileDialog* open_supplier_profile_dialog(ProcurementView& view, const Supplier& supplier) {
    // Callers must expect null: without procurement access no dialog is made.
    if (!view.permissions().can_access) return nullptr;
    std::optional<b2b::SupplierApSummary> summary;
    // A supplier missing from the map leaves the summary empty, which the dialog shows as nothing
    // owed.
    if (auto it = view.ap_by_supplier.find(supplier.id); it != view.ap_by_supplier.end()) summary = it->second;
    auto* dialog = new SupplierProfileDialog(view, supplier, std::move(summary), view.window());
    // The returned pointer is valid only until the dialog closes; a caller that keeps it longer
    // needs a QPointer. open() returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
