/*
 * Turns order bundles into framed row widgets and hands them back in input order for the caller to
 * place. Both builders work alike: they compute the amounts once while a row is built, so a row is
 * a snapshot and has to be built again to show new figures. Each builder moves its callback into
 * one shared holder kept alive by the button handlers, and each handler copies the ids or the
 * order it needs. The input spans therefore only have to live for the call.
 */
#include "ui/finance/dialog_rows.h"

#include <memory>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "export/export_labels.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString money(std::int64_t v) { return QString::fromStdString(format_thousands_dot(v)) + QStringLiteral(" đ"); }

QLabel* text_label(const QString& text, const Hsla& colour, QWidget* parent, int weight = 400,
                   bool figures = false) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so a code or number that looks like markup would
    // otherwise be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = figures ? tabular_figures_font(12) : ui_font(12);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.css()));
    return label;
}

QFrame* card_row(const QString& id, QWidget* parent) {
    const Theme& theme = current_theme();
    auto* row = new QFrame(parent);
    row->setObjectName(id);
    // The id selector keeps the border on the row itself. QLabel derives from QFrame, so a bare
    // QFrame rule would draw a box around each label inside the row too.
    row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                           .arg(id, theme.card.css(), theme.border.css()));
    return row;
}

QPushButton* link_button(const QString& text, const QString& id, QWidget* parent) {
    auto* b = new QPushButton(parent);
    set_literal_text(b, text);
    b->setObjectName(id);
    set_button_style(b, "ghost", "xs");
    return b;
}

}  // namespace

// Dates are compared as text, which is right only for year-first, zero-padded values on both
// sides. A time after the tenth character is cut off first, so an order due today is not overdue
// at any hour. A blank due date or a debt of zero or less is never overdue.
bool ap_dialog_row_overdue(std::int64_t debt, std::string_view ap_due_date, std::string_view today) {
    if (debt <= 0) return false;
    std::string due = trim_text(ap_due_date);
    if (due.size() > 10) due.resize(10);
    return !due.empty() && due < today;
}

std::vector<QWidget*> ar_dialog_order_rows(std::span<const SalesOrderBundle> orders,
                                           std::span<const RmaTicket> tickets, OpenSalesOrderRequest on_open,
                                           QWidget* parent) {
    const Theme& theme = current_theme();
    const Hsla danger = theme_tone_colors(BadgeTone::Danger).text;
    // One copy of the callback serves all rows. The handlers hold the pointer, so it lasts as long
    // as a button that may still call it.
    auto open = std::make_shared<OpenSalesOrderRequest>(std::move(on_open));
    std::vector<QWidget*> rows;
    for (std::size_t n = 0; n < orders.size(); ++n) {
        const SalesOrder& o = orders[n].order;
        auto* row = card_row(QStringLiteral("ar-dlg-so-row-%1").arg(n), parent);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        auto* jump = link_button(qs(o.so_code), QStringLiteral("ar-dlg-so-jump-%1").arg(n), row);
        // The id and code are copied because the orders may be gone by the time of the click.
        // Calling an empty std::function throws, hence the test before the call.
        QObject::connect(jump, &QPushButton::clicked, jump, [open, id = o.id, code = o.so_code] {
            if (*open) (*open)(id, code);
        });
        line->addWidget(jump);
        line->addWidget(text_label(qs(so_status_label_for_export(o.status)), theme.muted_foreground, row));
        if (!is_blank(o.created_at))
            line->addWidget(text_label(qs(format_date_dmy(o.created_at)), theme.muted_foreground, row));
        line->addStretch(1);
        line->addWidget(text_label(QStringLiteral("Tổng %1").arg(money(o.total_amount)), theme.muted_foreground, row,
                                   400, true));
        // The return tickets go into the sum along with the order, so the remainder can differ
        // from the order's own figures. Only a positive remainder is drawn in the danger colour.
        const std::int64_t remaining = so_remaining_amount(o, tickets);
        auto* left = text_label(QStringLiteral("Còn %1").arg(money(remaining)),
                                remaining > 0 ? danger : theme.foreground, row, 600, true);
        left->setObjectName(QStringLiteral("ar-dlg-so-remaining-%1").arg(n));
        line->addWidget(left);
        rows.push_back(row);
    }
    return rows;
}

std::vector<QWidget*> ap_dialog_po_rows(std::span<const PurchaseOrderBundle> orders, const ReceiptsByPo& receipts,
                                        const b2b::SupplierApSummary* ledger, const std::string& today, bool can_record_invoice,
                                        OpenPurchaseOrderRequest on_open, SupplierInvoiceRequest on_invoice,
                                        QWidget* parent) {
    // Gives `got` something to refer to when an order has no receipts; a temporary in the
    // conditional below would force a copy of the receipt list.
    static const std::vector<GoodsReceipt> kNone;
    const Theme& theme = current_theme();
    const Hsla danger = theme_tone_colors(BadgeTone::Danger).text;
    auto open = std::make_shared<OpenPurchaseOrderRequest>(std::move(on_open));
    auto invoice = std::make_shared<SupplierInvoiceRequest>(std::move(on_invoice));
    std::vector<QWidget*> rows;
    for (std::size_t n = 0; n < orders.size(); ++n) {
        const PurchaseOrderBundle& b = orders[n];
        const PurchaseOrder& o = b.order;
        auto it = receipts.find(o.id);
        const auto& got = it == receipts.end() ? kNone : it->second;
        const std::int64_t received = po_received_value(b, got);
        // With a ledger, its open amount wins and a negative one is raised to zero: -50000 shows
        // as 0, 300000 stays 300000. Without one, the order's own figure is used as it comes.
        const std::int64_t debt =
            ledger ? std::max<std::int64_t>(b2b::ledger_open_on_po(*ledger, o.id), 0) : po_open_received_debt(b, got);
        // Needs the debt worked out above: a settled order with a past due date must not turn red.
        const bool overdue = ap_dialog_row_overdue(debt, o.ap_due_date, today);

        auto* row = card_row(QStringLiteral("ap-dlg-po-row-%1").arg(n), parent);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        auto* left = new QVBoxLayout();
        auto* head = new QHBoxLayout();
        auto* jump = link_button(qs(o.po_code), QStringLiteral("ap-dlg-jump-po-%1").arg(n), row);
        QObject::connect(jump, &QPushButton::clicked, jump, [open, id = o.id, code = o.po_code] {
            if (*open) (*open)(id, code);
        });
        head->addWidget(jump);
        // Trimmed once for two uses, the label here and the caption of the invoice button below,
        // so a number made of spaces counts as not recorded in both.
        const std::string invoice_no = trim_text(o.vendor_invoice_no);
        if (!invoice_no.empty())
            head->addWidget(text_label(QStringLiteral("HĐ NCC: %1").arg(qs(invoice_no)), theme.muted_foreground, row));
        if (!is_blank(o.ap_due_date)) {
            auto* due = text_label(QStringLiteral("Hạn TT: %1").arg(qs(format_date_dmy(o.ap_due_date))),
                                   overdue ? danger : theme.muted_foreground, row);
            due->setObjectName(QStringLiteral("ap-dlg-po-due-%1").arg(n));
            head->addWidget(due);
        }
        head->addStretch(1);
        left->addLayout(head);
        left->addWidget(text_label(QStringLiteral("Đã nhập (TK 331): %1 · Đặt hàng (PO): %2")
                                       .arg(money(received), money(o.total_amount)),
                                   theme.muted_foreground, row, 400, true));
        line->addLayout(left, 1);

        // The wording goes by the value received, the colour below by the debt.
        const QString amount_text = received <= 0 ? QStringLiteral("Chưa nhập kho (TK 331: 0 đ)")
                                                  : QStringLiteral("Còn nợ TK 331: %1").arg(money(debt));
        // Overdue is tested first because it implies a positive debt, and the second case would
        // otherwise take it.
        const Hsla amount_colour = overdue ? danger : (debt > 0 ? theme.foreground : theme.muted_foreground);
        auto* amount = text_label(amount_text, amount_colour, row, 600, true);
        amount->setObjectName(QStringLiteral("ap-dlg-po-debt-%1").arg(n));
        line->addWidget(amount);
        if (can_record_invoice) {
            auto* inv = link_button(invoice_no.empty() ? QStringLiteral("Ghi số HĐ NCC") : QStringLiteral("Sửa HĐ NCC"),
                                    QStringLiteral("ap-dlg-po-inv-%1").arg(n), row);
            // Replaces the ghost style that link_button has just set.
            set_button_style(inv, "outline", "xs");
            // The whole bundle is copied into the handler, since the callback takes a reference
            // and `orders` need not outlive this function.
            QObject::connect(inv, &QPushButton::clicked, inv, [invoice, copy = b] {
                if (*invoice) (*invoice)(copy);
            });
            line->addWidget(inv);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace zarem::ui::finance
