/*
 * Shows one supplier's payables in a dialog: a header and summary card drawn once from the figures
 * handed to the constructor, then the purchase orders and payment vouchers, which come from a
 * background load. The constructor builds the fixed parts and two slots, one for an error and one
 * for the lists, and draws them a first time. When the load ends, its result goes into `state_`
 * and both slots are drawn again from it. The row helpers hold no state and work from what they
 * are passed.
 */
#include "ui/procurement/supplier_ap_ledger_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "models/codes.h"
#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "ui/procurement/logic/supplier_ap_ledger_rules.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString money(std::int64_t v) { return qs(format_thousands_dot(v) + " đ"); }

// `css` must end with a semicolon, because more declarations are appended straight after it. Plain
// text format makes names, notes and error messages show literally even when they contain
// something that looks like markup.
QLabel* text_label(const QString& text, const QString& id, const QString& css, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(id);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(css + QStringLiteral(" border: none; background: transparent;"));
    return l;
}

// A bordered list whose rows after the first carry a faint top rule.
QFrame* bordered_list(const QString& id, QWidget* parent) {
    const Theme& t = current_theme();
    auto* box = new QFrame(parent);
    box->setObjectName(id);
    // The selector names this frame's id. A bare declaration would cascade to the rows and labels
    // inside and draw a border round each of them.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; }").arg(id, t.border.css()));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return box;
}

QFrame* list_row(const QString& id, bool first, QWidget* parent) {
    const Theme& t = current_theme();
    auto* row = new QFrame(parent);
    row->setObjectName(id);
    row->setStyleSheet(first ? QStringLiteral("QFrame#%1 { border: none; }").arg(id)
                             : QStringLiteral("QFrame#%1 { border: none; border-top: 1px solid %2; }")
                                   .arg(id, t.border.alpha_times(0.6f).css()));
    // The row builders cast `row->layout()` back to QVBoxLayout with static_cast, so a different
    // layout type here must be matched there.
    auto* l = new QVBoxLayout(row);
    l->setContentsMargins(12, 8, 12, 8);
    l->setSpacing(3);
    return row;
}

// `i` is the position in the list: it makes the object names unique and tells the first row, which
// has no top rule. For i = 2 the row is "sup-ap-po-2" and its code label "sup-ap-po-2-code".
QWidget* po_row(const b2b::PurchaseOrderBundle& po, const b2b::SupplierApSummary& ledger, std::size_t i,
                const std::string& today, QWidget* parent) {
    const Theme& t = current_theme();
    const QString id = QStringLiteral("sup-ap-po-%1").arg(i);
    // Decided once and used for the badge, the colour of the amounts and the "danger" property, so
    // the three can't disagree within a row.
    const bool overdue = supplier_ap_po_overdue(po.order, ledger, today);
    QFrame* row = list_row(id, i == 0, parent);
    auto* l = static_cast<QVBoxLayout*>(row->layout());
    auto* head = new QWidget(row);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(6);
    auto* code = text_label(qs(po.order.po_code), id + QStringLiteral("-code"),
                            QStringLiteral("font-weight: 700; color: %1;").arg(t.foreground.css()), head);
    // text_label turns wrapping on; the order code has to stay on one line beside its badges.
    code->setWordWrap(false);
    code->setFont(tabular_figures_font(13));
    hl->addWidget(code);
    hl->addWidget(render_po_status_badge(po.order.status, head));
    if (overdue) {
        QWidget* badge = danger_badge_static("Quá hạn AP", head);
        badge->setObjectName(id + QStringLiteral("-overdue"));
        hl->addWidget(badge);
    }
    // The stretch takes the spare width, which keeps the badges next to the code instead of
    // spreading them over the row.
    hl->addStretch(1);
    l->addWidget(head);
    auto* order = text_label(qs(supplier_ap_po_order_line(po)), id + QStringLiteral("-order"), muted_css(), row);
    order->setFont(tabular_figures_font(12));
    l->addWidget(order);
    const QString colour = overdue ? theme_tone_colors(BadgeTone::Danger).text.css() : t.foreground.css();
    auto* amounts = text_label(qs(supplier_ap_po_amounts_line(po.order, ledger)), id + QStringLiteral("-amounts"),
                               QStringLiteral("color: %1;").arg(colour), row);
    // The colour exists only as text in the style sheet; the property keeps the same flag readable
    // on the widget itself.
    amounts->setProperty("danger", overdue);
    amounts->setFont(tabular_figures_font(12));
    l->addWidget(amounts);
    return row;
}

// A voided voucher is still listed, with a badge and muted text, and it still counts in the number
// shown in the section heading.
QWidget* voucher_row(const PaymentRecord& p, std::size_t i, QWidget* parent) {
    const Theme& t = current_theme();
    const QString id = QStringLiteral("sup-ap-pay-%1").arg(i);
    const bool voided = is_voided_status(p.status);
    const QString colour = QStringLiteral("color: %1;").arg(voided ? t.muted_foreground.css() : t.foreground.css());
    QFrame* row = list_row(id, i == 0, parent);
    auto* l = static_cast<QVBoxLayout*>(row->layout());
    auto* head = new QWidget(row);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(6);
    auto* title = text_label(qs(supplier_ap_voucher_title(p)), id + QStringLiteral("-title"),
                             QStringLiteral("font-weight: 500; ") + colour, head);
    title->setFont(tabular_figures_font(13));
    // The title takes the spare width here, so a void badge ends up at the right edge, unlike the
    // badges of an order row.
    hl->addWidget(title, 1);
    if (voided) {
        QWidget* badge = danger_badge_static("Đã hủy (Void)", head);
        badge->setObjectName(id + QStringLiteral("-void"));
        hl->addWidget(badge);
    }
    l->addWidget(head);
    auto* amount = text_label(qs(supplier_ap_voucher_amount_line(p)), id + QStringLiteral("-amount"),
                              QStringLiteral("font-weight: 600; ") + colour, row);
    amount->setFont(tabular_figures_font(12));
    l->addWidget(amount);
    return row;
}

}  // namespace

SupplierApLedgerDialog::SupplierApLedgerDialog(Supplier supplier, b2b::SupplierApSummary summary, std::string today,
                                               QWidget* parent)
    : QDialog(parent), supplier_(std::move(supplier)), summary_(std::move(summary)), today_(std::move(today)) {
    setObjectName(QStringLiteral("sup-ap-dialog"));
    // The parameters were moved into the members by the initialiser list, so the body reads
    // `supplier_` and `summary_`, never the parameters.
    const QString title = qs("Công nợ AP & Lịch sử PO — " + supplier_display_name(supplier_));
    setWindowTitle(title);
    resize(760, 680);
    const Theme& t = current_theme();

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setSpacing(10);
    // These figures come from the summary given at construction and are not refreshed when the
    // load ends. The counts in the list headings come from the loaded rows instead.
    QWidget* header = dialog_title_header(QStringLiteral("AP"), title, qs(supplier_ap_ledger_subtitle(supplier_)),
                                          {{QStringLiteral("Tổng PO"), QString::fromStdString(format_count(summary_.po_count))},
                                           {QStringLiteral("Còn nợ AP"), money(summary_.outstanding_ap)},
                                           {QStringLiteral("Quá hạn AP"), money(summary_.overdue_ap)}},
                                          content);
    header->setObjectName(QStringLiteral("sup-ap-header"));
    col->addWidget(header);

    // Made before the widgets that stand above it; the place in the column follows the addWidget
    // calls, which put the error slot first, then the card, the bank line and the lists.
    auto* lists = new QWidget(content);
    lists_ = new QVBoxLayout(lists);
    lists_->setContentsMargins(0, 0, 0, 0);
    lists_->setSpacing(10);

    // The error box stands above the summary: it is rebuilt with the lists.
    auto* error_slot = new QWidget(content);
    error_slot_ = new QVBoxLayout(error_slot);
    error_slot_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(error_slot);

    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("sup-ap-summary"));
    card->setStyleSheet(QStringLiteral("QFrame#sup-ap-summary { border: 1px solid %1; border-radius: 8px; background: %2; }")
                            .arg(t.border.css(), t.muted.alpha_times(t.dark ? 0.28f : 0.45f).css()));
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(12, 8, 12, 8);
    cl->setSpacing(3);
    const auto lines = supplier_ap_summary_lines(summary_);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        // `danger` and `strong` are independent: a line with both is drawn in the danger colour
        // and bold, a line with neither in the plain foreground.
        QString css = QStringLiteral("color: %1;").arg(line.danger ? theme_tone_colors(BadgeTone::Danger).text.css()
                                                                    : t.foreground.css());
        if (line.strong) css += QStringLiteral(" font-weight: 700;");
        auto* label = text_label(qs(line.text), QStringLiteral("sup-ap-summary-%1").arg(i), css, card);
        label->setFont(tabular_figures_font(13));
        label->setProperty("danger", line.danger);
        cl->addWidget(label);
    }
    col->addWidget(card);
    // A supplier for which the rule gives no bank line gets no label at all, so no empty gap is
    // left.
    if (auto bank = supplier_ap_bank_line(supplier_))
        col->addWidget(text_label(qs(*bank), QStringLiteral("sup-ap-bank"), muted_css(), content));
    col->addWidget(lists);
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(this, content, this), 1);
    outer->addWidget(dialog_footer_close_only(QStringLiteral("sup-ap-close"), this));
    // Must come after `lists_` and `error_slot_` are set, since render_lists uses both. It fills
    // the slots before any load result exists.
    render_lists();
}

// Takes the outcome of the load, good or bad, and redraws. `loading` is cleared in both cases,
// otherwise a failed load would leave the loading text on show.
void SupplierApLedgerDialog::finish_supplier_ap_ledger_load(Result<b2b::SupplierApLedger> result) {
    state_.loading = false;
    if (result) {
        state_.purchase_orders = std::move(result->purchase_orders);
        state_.payments = std::move(result->payments);
        state_.error.reset();
    } else {
        // Both lists are emptied on failure, so rows from an earlier result can't stand beside the
        // error message.
        state_.purchase_orders.clear();
        state_.payments.clear();
        state_.error = "Không thể tải sổ công nợ NCC: " + result.error().message;
    }
    render_lists();
}

// Redraws both slots from `state_` alone. They are emptied first because the layouts only append:
// without that, a second call would add another set of headings and rows below the first.
void SupplierApLedgerDialog::render_lists() {
    clear_slot(lists_);
    clear_slot(error_slot_);
    if (state_.error) {
        QWidget* box = danger_notice_box(qs(*state_.error), error_slot_->parentWidget());
        box->setObjectName(QStringLiteral("sup-ap-error"));
        error_slot_->addWidget(box);
    }
    // A layout is not a widget, so the new headings and lists are parented to the widget that
    // `lists_` lays out.
    auto* host = lists_->parentWidget();
    auto heading = [&](const QString& text, const char* id) {
        QWidget* h = form_section_heading(text, host);
        h->setObjectName(QString::fromLatin1(id));
        lists_->addWidget(h);
    };
    // The text is Vietnamese and must be decoded as UTF-8; the ids are plain ASCII, for which
    // Latin-1 is enough.
    auto muted = [&](const char* text, const char* id) {
        lists_->addWidget(text_label(QString::fromUtf8(text), QString::fromLatin1(id), muted_css(), host));
    };

    heading(QStringLiteral("Lịch sử Đơn mua hàng — PO (%1)").arg(QString::fromStdString(format_count(state_.purchase_orders.size()))), "sup-ap-po-heading");
    // Loading is tested before emptiness, since a list not yet loaded would otherwise be reported
    // as a supplier without orders.
    if (state_.loading) {
        muted("Đang tải danh sách PO & phiếu chi...", "sup-ap-loading");
    } else if (state_.purchase_orders.empty()) {
        muted("Nhà cung cấp này chưa phát sinh Đơn mua hàng nào.", "sup-ap-po-empty");
    } else {
        QFrame* list = bordered_list(QStringLiteral("sup-ap-po-list"), host);
        for (std::size_t i = 0; i < state_.purchase_orders.size(); ++i)
            list->layout()->addWidget(po_row(state_.purchase_orders[i], summary_, i, today_, list));
        lists_->addWidget(list);
    }

    heading(QStringLiteral("Lịch sử thanh toán AP cho NCC (%1)").arg(QString::fromStdString(format_count(state_.payments.size()))), "sup-ap-pay-heading");
    // While loading, this section shows its heading only; the loading text above already speaks
    // for both orders and vouchers.
    if (!state_.loading) {
        if (state_.payments.empty()) {
            muted("Chưa có phiếu chi AP nào ghi nhận cho nhà cung cấp này.", "sup-ap-pay-empty");
        } else {
            QFrame* list = bordered_list(QStringLiteral("sup-ap-pay-list"), host);
            for (std::size_t i = 0; i < state_.payments.size(); ++i)
                list->layout()->addWidget(voucher_row(state_.payments[i], i, list));
            lists_->addWidget(list);
        }
    }
    // Shown now, not on the layout's next turn, so the dialog never shows a
    // half-drawn state.
    for (QVBoxLayout* layout : {lists_, error_slot_})
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* w = layout->itemAt(i)->widget()) w->show();
}

// Returns null when the user has no access, so callers must check. The load copies the database
// handle and the supplier id into its closure, so it doesn't depend on `view` or `supplier`
// outliving this call.
SupplierApLedgerDialog* open_supplier_ap_ledger_dialog(ProcurementView& view, const Supplier& supplier) {
    if (!view.permissions().can_access) return nullptr;
    auto* dialog = new SupplierApLedgerDialog(supplier, supplier_ap_summary_or_default(view.ap_by_supplier, supplier),
                                              today_date_text(), view.window());
    // The dialog deletes itself once closed, so the returned pointer is only good until then; a
    // caller that keeps it longer needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A dialog closed before the load ends simply receives nothing.
    run_in_background(
        dialog, [db = view.database, id = supplier.id] { return b2b::load_supplier_ap_ledger(db, id); },
        [](SupplierApLedgerDialog& d, Result<b2b::SupplierApLedger> result) {
            d.finish_supplier_ap_ledger_load(std::move(result));
        });
    // Unlike exec(), open() returns at once and leaves the dialog modal to its window, so the
    // pointer can be handed back while the load is still running.
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
