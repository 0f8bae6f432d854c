/*
 * Builds and opens two detail dialogs, one for what a customer owes and one for what is owed to a
 * supplier. Each open function checks the view right, gathers a state struct from the view's
 * cached data and hands it to a dialog whose constructor lays out every widget once. The text,
 * tile and badge functions work from that state or its summary, so they need no widgets. Actions
 * travel back through the view's hooks and signals, queued until the click has returned, and
 * handlers that leave the dialog close it first. The view is held by a QPointer, because a queued
 * action may run after the view is gone.
 */
#include "ui/finance/partner_dialogs.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/common/buttons.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/theme.h"
#include "ui/finance/dialog_rows.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/bank_qr.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
// Widens UTF-8 text to a QString and appends the currency sign, so every amount in both dialogs
// has one form.
QString money(std::int64_t v) { return qs(format_thousands_dot(v)) + QStringLiteral(" đ"); }
// A value of 0 or below stays Neutral: with Danger, 0 gives a plain tile and 1 gives a red one.
BadgeTone tone_if(std::int64_t value, BadgeTone tone) { return value >= 1 ? tone : BadgeTone::Neutral; }

// One figure tile; a toned tile takes the tone's colours.
QWidget* figure_tile(const DialogFigure& f, const QString& id, QWidget* parent) {
    const Theme& theme = current_theme();
    auto* tile = new QFrame(parent);
    // The id is both the object name and the style selector below, so it must be unique within the
    // dialog and valid as a Qt style sheet id.
    tile->setObjectName(id);
    tile->setProperty("tone", static_cast<int>(f.tone));
    // Neutral tiles use the theme's card and border colours; the tone's own colours are read for
    // the others only. Colours are written into the style sheet here, so a tile keeps those of the
    // theme that was current when it was built.
    const bool toned = f.tone != BadgeTone::Neutral;
    const ToneColors tone = theme_tone_colors(f.tone);
    // The selector needs the id: QLabel derives from QFrame, so a bare QFrame rule would also draw
    // the border and background around the two labels inside.
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(id, toned ? tone.background.css() : theme.card.css(),
                                 toned ? tone.border.css() : theme.border.css()));
    auto* l = new QVBoxLayout(tile);
    l->setContentsMargins(10, 8, 10, 8);
    l->setSpacing(2);
    auto* label = new QLabel(f.label, tile);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; background: transparent; border: none;")
                             .arg(theme.muted_foreground.css()));
    auto* value = new QLabel(money(f.value), tile);
    // The value label can be found by name, for example "ar-dlg-tile-6-value" for the customer's
    // outstanding amount.
    value->setObjectName(id + QStringLiteral("-value"));
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = tabular_figures_font(14);
    font.setWeight(QFont::Bold);
    value->setFont(font);
    value->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                             .arg(toned ? tone.text.css() : theme.foreground.css()));
    l->addWidget(label);
    l->addWidget(value);
    return tile;
}

// The figures under a dialog's header, each "{} đ".
QWidget* header_figures(const std::vector<std::pair<QString, std::int64_t>>& figures, const char* prefix,
                        QWidget* parent) {
    // Unlike the tiles, these figures never change colour with their value, and they share the
    // row's width equally through the stretch of 1 given to each box.
    const Theme& theme = current_theme();
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    for (std::size_t i = 0; i < figures.size(); ++i) {
        auto* box = new QFrame(row);
        // Names come from the position, so the first customer figure is "ar-dlg-fig-0". Reordering
        // the list moves the names to other figures.
        const QString id = QStringLiteral("%1-%2").arg(QString::fromLatin1(prefix)).arg(i);
        box->setObjectName(id);
        // The muted colour is laid on with less opacity in a dark theme (0.22 against 0.34).
        box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 6px; }")
                               .arg(id, theme.muted.alpha_times(theme.dark ? 0.22f : 0.34f).css()));
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(10, 6, 10, 6);
        bl->setSpacing(0);
        auto* label = new QLabel(figures[i].first, box);
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; background: transparent;")
                                 .arg(theme.muted_foreground.css()));
        auto* value = new QLabel(money(figures[i].second), box);
        value->setObjectName(id + QStringLiteral("-value"));
        value->setTextFormat(Qt::PlainText);
        QFont font = tabular_figures_font(15);
        font.setWeight(QFont::Bold);
        value->setFont(font);
        value->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.foreground.css()));
        bl->addWidget(label);
        bl->addWidget(value);
        l->addWidget(box, 1);
    }
    return row;
}

// Fills the grid row by row from the list order. The position gives the cell: with 4 columns,
// index 6 lands in row 6 / 4 = 1, column 6 % 4 = 2. The column count must be at least 1, since it
// is the divisor.
QWidget* tile_grid(const std::vector<DialogFigure>& figures, const char* prefix, int columns, QWidget* parent) {
    auto* grid_host = new QWidget(parent);
    auto* grid = new QGridLayout(grid_host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (std::size_t i = 0; i < figures.size(); ++i)
        grid->addWidget(figure_tile(figures[i], QStringLiteral("%1-%2").arg(QString::fromLatin1(prefix)).arg(i), grid_host),
                        static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    // Equal stretch keeps the columns the same width, whatever the length of the amounts in them.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    return grid_host;
}

// Stands in for the order rows when a list is empty, so the section card above it is not followed
// by a blank space.
QLabel* muted_note(const QString& text, const char* id, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(id));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; padding: 8px 0;").arg(current_theme().muted_foreground.css()));
    return l;
}

}  // namespace

// ---------------------------------------------------------------------------
// States

CustomerArDialogState build_customer_ar_dialog_state(const FinanceView& view, const CustomerCreditSummary& summary) {
    // Takes a snapshot: the dialog draws from these copies and does not follow later changes in
    // the view's data.
    CustomerArDialogState s;
    s.summary = summary;
    // A customer missing from the map leaves the field empty. The dialog still opens, but without
    // the tax code in the subtitle and without the credit limit button.
    if (auto it = view.customers_by_id.find(summary.customer_id); it != view.customers_by_id.end())
        s.customer = it->second;
    s.orders = open_sales_orders_of_customer(view.sales_orders, summary.customer_id);
    // Keeps the tickets that belong to one of the listed orders. Tickets are the outer loop so
    // that they stay in the view's order, and the break stops a ticket from being added twice. A
    // ticket without an order id matches nothing.
    for (const RmaTicket& t : view.rma_tickets)
        for (const auto& o : s.orders)
            if (t.so_id && *t.so_id == o.order.id) {
                s.tickets.push_back(t);
                break;
            }
    const FinancePermissions perms = view.permissions();
    s.may_edit = perms.can_record;
    s.may_export = perms.can_export;
    // A limit of 0 or less means no ceiling, so it can never be exceeded. The test is strict: with
    // a limit of 50.000.000, owing exactly that is still within it, and owing 50.000.001 is over.
    s.over_limit = summary.credit_limit > 0 && summary.credit_limit < summary.outstanding_ar;
    return s;
}

// The account number decides whether there is a line at all; a BIN alone gives an empty text, and
// the dialog then leaves the label out. With account 0123, a BIN found in the table gives "Name ·
// 0123", and an unknown or blank one gives "STK 0123".
std::string supplier_bank_line(const SupplierApSummary& summary) {
    const std::string account = trim_text(summary.bank_account_no);
    if (account.empty()) return {};
    if (auto bank = find_vietqr_bank_by_bin(trim_text(summary.bank_bin)))
        return std::string(bank->short_name) + " · " + account;
    return "STK " + account;
}

SupplierApDialogState build_supplier_ap_dialog_state(const FinanceView& view, const SupplierApSummary& summary) {
    SupplierApDialogState s;
    s.summary = summary;
    // The name settled here serves the window title, the header and the supplier route alike.
    s.display_name = is_blank(summary.company_name) ? summary.name : summary.company_name;
    s.bank_line = supplier_bank_line(summary);
    s.orders = payable_purchase_orders_of_supplier(view.purchase_orders, summary.supplier_id, view.goods_receipts_by_po);
    // Only the receipts of the listed orders are copied. An order without receipts gets no entry,
    // so readers of the map must expect a missing key.
    for (const auto& o : s.orders)
        if (auto it = view.goods_receipts_by_po.find(o.order.id); it != view.goods_receipts_by_po.end())
            s.receipts.emplace(it->first, it->second);
    // Read once, so that all order rows are judged against the same day even if the dialog stays
    // open past midnight.
    s.today = today_date_text();
    const FinancePermissions perms = view.permissions();
    // Any one of three rights sets this, whereas the customer dialog asks for can_record alone. It
    // therefore does not prove that the user may record, which is why the invoice handler tests
    // can_record again.
    s.may_edit = perms.can_record || perms.can_void_vouchers || perms.can_unlock_einvoice;
    return s;
}

QString customer_ar_dialog_subtitle(const CustomerArDialogState& state) {
    const CustomerCreditSummary& s = state.summary;
    QString tax;
    // The tax part carries its own trailing separator, so leaving it out does not leave a stray
    // dot at the start of the subtitle.
    if (state.customer && !is_blank(state.customer->tax_code))
        tax = QStringLiteral("MST: %1 · ").arg(qs(trim_text(state.customer->tax_code)));
    // Matches the over-limit rule: a limit below 1 is shown as no ceiling. Likewise terms of 0
    // days read as immediate payment, and 30 days as "Net 30 ngày".
    const QString limit = s.credit_limit < 1 ? QStringLiteral("Không áp trần") : money(s.credit_limit);
    const QString terms = s.payment_terms_days < 1 ? QStringLiteral("Thanh toán ngay")
                                                   : QStringLiteral("Net %1 ngày").arg(s.payment_terms_days);
    // The four texts go in with a single arg call, which replaces all markers in one pass. Chained
    // calls would treat a "%2" inside the tax code as a marker.
    return QStringLiteral("%1Hạn mức: %2 · Kỳ hạn: %3 · %4 SO đang mở")
        .arg(tax, limit, terms, QString::fromStdString(format_count(s.open_so_count)));
}

QString supplier_ap_dialog_subtitle(const SupplierApDialogState& state) {
    const SupplierApSummary& s = state.summary;
    const QString terms =
        is_blank(s.payment_terms) ? QString() : QStringLiteral(" · ĐKTT: %1").arg(qs(trim_text(s.payment_terms)));
    // The free-text terms are inserted last, so a percent sign followed by a digit in them is not
    // taken for a marker by a later arg call.
    return QStringLiteral("%1 PO (%2 đang mở)%3").arg(QString::fromStdString(format_count(s.po_count))).arg(QString::fromStdString(format_count(s.open_po_count))).arg(terms);
}

// The order is the layout: four to a row, with the outstanding amount and the age buckets starting
// in the second row. It also fixes the numbered object names, so a new tile in the middle renames
// those after it. Only debts, older buckets and credits take a tone, and only from 1 up.
std::vector<DialogFigure> customer_ar_tiles(const CustomerCreditSummary& s) {
    return {
        {QStringLiteral("Đã chốt (SO)"), s.total_so_value, BadgeTone::Neutral},
        {QStringLiteral("SO chờ giao (Backlog)"), s.undelivered_so_backlog, BadgeTone::Neutral},
        {QStringLiteral("Đã giao (DN)"), s.total_delivered_value, BadgeTone::Neutral},
        {QStringLiteral("Đã xuất HĐĐT"), s.total_invoiced_value, BadgeTone::Neutral},
        {QStringLiteral("Đã thu AR"), s.total_paid_ar, BadgeTone::Neutral},
        {QStringLiteral("Credit Notes"), s.total_credit_notes, BadgeTone::Neutral},
        {QStringLiteral("Còn phải thu (AR)"), s.outstanding_ar, tone_if(s.outstanding_ar, BadgeTone::Danger)},
        {QStringLiteral("0–30 ngày"), s.bucket_0_30, BadgeTone::Neutral},
        {QStringLiteral("31–60 ngày"), s.bucket_31_60, tone_if(s.bucket_31_60, BadgeTone::Warning)},
        {QStringLiteral(">60 ngày"), s.bucket_over_60, tone_if(s.bucket_over_60, BadgeTone::Danger)},
        {QStringLiteral("Tiền ứng trước"), s.customer_advance_credit, tone_if(s.customer_advance_credit, BadgeTone::Info)},
        {QStringLiteral("Dư hoàn trả"), s.excess_over_orders, tone_if(s.excess_over_orders, BadgeTone::Info)},
    };
}

// Laid out three to a row. The 0–30 day bucket stays neutral even when filled, because only older
// debt is meant to stand out by colour.
std::vector<DialogFigure> supplier_ap_tiles(const SupplierApSummary& s) {
    return {
        {QStringLiteral("Tổng đặt mua"), s.total_po_value, BadgeTone::Neutral},
        {QStringLiteral("Đã nhập kho"), s.total_received_value, BadgeTone::Neutral},
        {QStringLiteral("Đã chi AP"), s.total_paid_ap, BadgeTone::Neutral},
        {QStringLiteral("Credit RTV"), s.total_vendor_credits, BadgeTone::Neutral},
        {QStringLiteral("Còn phải trả (AP)"), s.outstanding_ap, tone_if(s.outstanding_ap, BadgeTone::Danger)},
        {QString::fromUtf8(b2b::kSupplierCreditLabel), s.credit_balance, tone_if(s.credit_balance, BadgeTone::Info)},
        {QStringLiteral("Quá hạn AP"), s.overdue_ap, tone_if(s.overdue_ap, BadgeTone::Danger)},
        {QStringLiteral("0–30 ngày"), s.bucket_0_30, BadgeTone::Neutral},
        {QStringLiteral("31–60 ngày"), s.bucket_31_60, tone_if(s.bucket_31_60, BadgeTone::Warning)},
        {QStringLiteral(">60 ngày"), s.bucket_over_60, tone_if(s.bucket_over_60, BadgeTone::Danger)},
    };
}

// Returns between none and four badges, in this fixed order. A fifth kind would also need a
// further entry in the dialog's table of badge names, which is indexed without a bounds check.
std::vector<DialogBadge> customer_ar_badges(const CustomerArDialogState& state) {
    const CustomerCreditSummary& s = state.summary;
    std::vector<DialogBadge> out;
    if (s.overdue_ar >= 1) out.push_back({QStringLiteral("Quá hạn %1").arg(money(s.overdue_ar)), BadgeTone::Danger});
    if (state.over_limit) out.push_back({QStringLiteral("Vượt hạn mức tín dụng"), BadgeTone::Warning});
    if (s.customer_advance_credit >= 1)
        out.push_back({QStringLiteral("Ứng trước %1").arg(money(s.customer_advance_credit)), BadgeTone::Info});
    if (s.excess_over_orders >= 1)
        out.push_back({QStringLiteral("Dư hoàn trả %1").arg(money(s.excess_over_orders)), BadgeTone::Accent});
    return out;
}

// ---------------------------------------------------------------------------
// Dialogs

namespace {

// Closes the dialog, then acts on the view once the click has finished.
template <class Act>
auto close_then(QDialog* dialog, const QPointer<FinanceView>& view, Act act) {
    // Everything is captured by value, because a dialog that deletes itself on close takes the
    // button and its handler with it before the queued call may run. That call goes through the
    // event loop, so the next dialog is not opened from inside the click handler. The view is
    // tested when the call runs, not when it is queued.
    return [dialog, view, act] {
        dialog->close();
        QMetaObject::invokeMethod(
            view.data(), [view, act] { if (view) act(*view); }, Qt::QueuedConnection);
    };
}

// Returns the row and hands its layout back through the reference, so the caller can add buttons
// on both sides of a stretch.
QWidget* button_row(QWidget* parent, QHBoxLayout*& layout) {
    auto* row = new QWidget(parent);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return row;
}

// Takes over widgets that were made without a parent, names them and gives them to the row, which
// then owns them. The pointers must not be null.
QWidget* badge_row(const std::vector<std::pair<QWidget*, QString>>& items, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    for (const auto& [w, id] : items) {
        w->setParent(row);
        w->setObjectName(id);
        l->addWidget(w);
    }
    // The trailing stretch holds the badges at the left at their natural width.
    l->addStretch(1);
    return row;
}

}  // namespace

CustomerArDialog::CustomerArDialog(FinanceView& view, CustomerArDialogState state, QWidget* parent)
    : QDialog(parent), view_(&view), state_(std::move(state)) {
    // The state is already moved into the member here, so the title and everything after it must
    // read state_ and not the parameter.
    setObjectName(QStringLiteral("customer-ar-dialog"));
    setWindowTitle(QStringLiteral("Chi tiết Công nợ AR — %1").arg(qs(state_.summary.customer_name)));
    setFixedWidth(760);
    render_customer_ar_dialog();
}

// May run only once per dialog: it installs the outer layout on the dialog, and Qt refuses a
// second layout on the same widget. Header and figures stay outside the scroll area, and all the
// rest goes into one scrolled column.
void CustomerArDialog::render_customer_ar_dialog() {
    const CustomerCreditSummary& s = state_.summary;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 12);
    outer->setSpacing(10);
    outer->addWidget(dialog_title_header(QStringLiteral("CÔNG NỢ PHẢI THU (AR)"), qs(s.customer_name),
                                         customer_ar_dialog_subtitle(state_), {}, this));
    outer->addWidget(header_figures({{QStringLiteral("Đã giao (DN)"), s.total_delivered_value},
                                     {QStringLiteral("Đã thu AR"), s.total_paid_ar},
                                     {QStringLiteral("Credit Note"), s.total_credit_notes},
                                     {QStringLiteral("Còn phải thu"), s.outstanding_ar},
                                     {QStringLiteral("Quá hạn thu"), s.overdue_ar}},
                                    "ar-dlg-fig", this));

    // Made without a parent and filled first; dialog_scroll_body receives it at the end.
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    // Buttons.
    QHBoxLayout* bl = nullptr;
    QWidget* buttons = button_row(content, bl);
    const FinanceHooks& hooks = view_->hooks;
    // A button appears only when the right is held and the hook is set, so an action that the host
    // has not wired up is not offered.
    if (state_.may_edit && state_.customer && hooks.open_credit_terms_modal) {
        auto* b = small_button(QStringLiteral("Sửa hạn mức"), "ar-dlg-credit", "outline", buttons);
        // The customer is copied into the handler, since the state belongs to the dialog that is
        // being closed. Right and hook are tested again on running, as both may have changed while
        // the dialog was open.
        connect(b, &QPushButton::clicked, b, close_then(this, view_, [customer = *state_.customer](FinanceView& v) {
                    if (v.permissions().can_record && v.hooks.open_credit_terms_modal) v.hooks.open_credit_terms_modal(customer);
                }));
        bl->addWidget(b);
    }
    if (state_.may_export && hooks.export_ar_statement_document) {
        // Two passes make the PDF button, then the Excel one; the flag is passed on to the export
        // hook to select the format.
        for (const bool pdf : {true, false}) {
            auto* b = small_button(pdf ? QStringLiteral("Đối chiếu CN (PDF)") : QStringLiteral("Đối chiếu CN (Excel)"),
                                    pdf ? "ar-dlg-pdf" : "ar-dlg-xlsx", "outline", buttons);
            // The dialog stays open; the save dialog starts after the click.
            connect(b, &QPushButton::clicked, b, [v = view_, summary = s, pdf] {
                QMetaObject::invokeMethod(
                    v.data(),
                    [v, summary, pdf] {
                        if (v && v->permissions().can_export && v->hooks.export_ar_statement_document)
                            v->hooks.export_ar_statement_document(summary, pdf);
                    },
                    Qt::QueuedConnection);
            });
            bl->addWidget(b);
        }
    }
    bl->addStretch(1);
    // The hook is only tested for presence here. The click goes through new_voucher_requested with
    // the direction code "ar" and the customer's id.
    if (state_.may_edit && hooks.open_multi_alloc_voucher_modal) {
        auto* b = small_button(QStringLiteral("Thu tiền AR"), "ar-dlg-pay", "primary", buttons);
        connect(b, &QPushButton::clicked, b,
                close_then(this, view_, [id = s.customer_id](FinanceView& v) { v.new_voucher_requested("ar", id); }));
        bl->addWidget(b);
    }
    col->addWidget(buttons);

    // Status badges.
    std::vector<std::pair<QWidget*, QString>> badges;
    // One name for each badge that customer_ar_badges can return. Names follow the position, not
    // the kind: if only the credit limit is exceeded, that badge is "ar-dlg-badge-0".
    const char* ids[] = {"ar-dlg-badge-0", "ar-dlg-badge-1", "ar-dlg-badge-2", "ar-dlg-badge-3"};
    std::size_t n = 0;
    for (const DialogBadge& b : customer_ar_badges(state_))
        badges.emplace_back(tone_badge(b.text, b.tone), QString::fromLatin1(ids[n++]));
    if (!badges.empty()) col->addWidget(badge_row(badges, content));

    col->addWidget(titled_section_card(QStringLiteral("Tổng hợp công nợ & tuổi nợ (12 chỉ tiêu)"), nullptr, content));
    col->addWidget(tile_grid(customer_ar_tiles(s), "ar-dlg-tile", 4, content));

    col->addWidget(titled_section_card(
        QStringLiteral("Đơn hàng (SO) của khách hàng (%1 đơn)").arg(QString::fromStdString(format_count(state_.orders.size()))), nullptr, content));
    if (state_.orders.empty()) {
        col->addWidget(muted_note(QStringLiteral("Khách hàng chưa có đơn bán hàng hiệu lực."), "ar-dlg-no-orders", content));
    } else {
        // The row callback outlives this function, so it holds guarded pointers to the view and
        // the dialog instead of using this directly.
        QPointer<FinanceView> v = view_;
        QPointer<CustomerArDialog> self(this);
        // Opening an order closes the dialog first and asks for the route afterwards, from the
        // event loop. Id and code are copied because the code arrives as a reference that may not
        // last until then.
        for (QWidget* row : ar_dialog_order_rows(state_.orders, state_.tickets,
                                                 [self, v](std::int64_t id, const std::string& code) {
                                                     if (self) self->close();
                                                     QMetaObject::invokeMethod(
                                                         v.data(),
                                                         [v, id, code] {
                                                             if (v)
                                                                 Q_EMIT v->route_requested(app::ShellRoute::of(
                                                                     app::ShellRoute::Kind::SalesOrders, code, id));
                                                         },
                                                         Qt::QueuedConnection);
                                                 },
                                                 content))
            col->addWidget(row);
    }
    // A window manager may give it less height than it asked: the body still ends below a whole row.
    outer->addWidget(hold_body_on_whole_rows(*dialog_scroll_body(view_ ? view_->window() : this, content, this), this), 1);
    // Added after the body, whose stretch of 1 takes the spare height, so the close button stays
    // at the bottom and does not scroll away.
    outer->addWidget(dialog_footer_close_only(QStringLiteral("ar-dlg-close"), this));
}

SupplierApDialog::SupplierApDialog(FinanceView& view, SupplierApDialogState state, QWidget* parent)
    : QDialog(parent), view_(&view), state_(std::move(state)) {
    setObjectName(QStringLiteral("supplier-ap-dialog"));
    setWindowTitle(QStringLiteral("Chi tiết Công nợ AP — %1").arg(qs(state_.display_name)));
    setFixedWidth(760);
    render_supplier_ap_dialog();
}

// Follows the same plan as the customer dialog and, for the same reason, may run only once per
// dialog.
void SupplierApDialog::render_supplier_ap_dialog() {
    const SupplierApSummary& s = state_.summary;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 12);
    outer->setSpacing(10);
    outer->addWidget(dialog_title_header(QStringLiteral("CÔNG NỢ PHẢI TRẢ (AP)"), qs(state_.display_name),
                                         supplier_ap_dialog_subtitle(state_), {}, this));
    outer->addWidget(header_figures({{QStringLiteral("Đã nhập GRN"), s.total_received_value},
                                     {QStringLiteral("Đã chi AP"), s.total_paid_ap},
                                     {QStringLiteral("Còn phải trả"), s.outstanding_ap},
                                     {QStringLiteral("Quá hạn AP"), s.overdue_ap}},
                                    "ap-dlg-fig", this));

    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    QHBoxLayout* bl = nullptr;
    QWidget* buttons = button_row(content, bl);
    {
        // Going to the supplier only navigates, so this button depends on no right or hook, and
        // the button row is never empty.
        auto* b = small_button(QStringLiteral("Mở Nhà cung cấp"), "ap-dlg-open-sup", "outline", buttons);
        connect(b, &QPushButton::clicked, b,
                close_then(this, view_, [name = state_.display_name, id = s.supplier_id](FinanceView& v) {
                    Q_EMIT v.route_requested(app::ShellRoute::of(app::ShellRoute::Kind::Supplier, name, id));
                }));
        bl->addWidget(b);
    }
    bl->addStretch(1);
    if (state_.may_edit && view_->hooks.open_multi_alloc_voucher_modal) {
        auto* b = small_button(QStringLiteral("Chi trả AP"), "ap-dlg-pay", "primary", buttons);
        connect(b, &QPushButton::clicked, b,
                close_then(this, view_, [id = s.supplier_id](FinanceView& v) { v.new_voucher_requested("ap", id); }));
        bl->addWidget(b);
    }
    col->addWidget(buttons);

    // Collects the overdue badge and the bank label. Either may be missing, and with neither no
    // row is added, which avoids an empty gap in the column.
    std::vector<std::pair<QWidget*, QString>> line;
    if (s.overdue_ap >= 1)
        line.emplace_back(tone_badge(QStringLiteral("Quá hạn AP %1").arg(money(s.overdue_ap)), BadgeTone::Danger),
                          QStringLiteral("ap-dlg-badge-overdue"));
    if (!state_.bank_line.empty()) {
        auto* bank = new QLabel(qs(state_.bank_line));
        // Account details are typed data; plain text format keeps Qt from reading anything that
        // looks like a tag as rich text.
        bank->setTextFormat(Qt::PlainText);
        bank->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
        line.emplace_back(bank, QStringLiteral("ap-dlg-bank"));
    }
    if (!line.empty()) col->addWidget(badge_row(line, content));

    col->addWidget(titled_section_card(QStringLiteral("Tổng hợp công nợ & tuổi nợ AP (9 chỉ tiêu)"), nullptr, content));
    col->addWidget(tile_grid(supplier_ap_tiles(s), "ap-dlg-tile", 3, content));

    col->addWidget(titled_section_card(
        QStringLiteral("Đơn mua hàng (PO) chưa thanh toán hết (%1 PO)").arg(QString::fromStdString(format_count(state_.orders.size()))), nullptr, content));
    if (state_.orders.empty()) {
        col->addWidget(muted_note(QStringLiteral("Không có đơn mua hàng (PO) nào còn nợ AP."), "ap-dlg-no-orders", content));
    } else {
        QPointer<FinanceView> v = view_;
        QPointer<SupplierApDialog> self(this);
        // Does the work of close_then for callbacks that receive arguments. The std::function
        // parameter lets both row actions below share it, and each one packs its own copies of the
        // arguments into the action.
        auto leave = [self, v](std::function<void(FinanceView&)> act) {
            if (self) self->close();
            QMetaObject::invokeMethod(
                v.data(), [v, act] { if (v) act(*v); }, Qt::QueuedConnection);
        };
        // Decides once for all rows whether the invoice action is offered.
        const bool invoices = state_.may_edit && view_->hooks.open_supplier_invoice_modal;
        // The summary is passed by address from state_, so it stays valid for as long as the
        // dialog does.
        for (QWidget* row : ap_dialog_po_rows(
                 state_.orders, state_.receipts, &s, state_.today, invoices,
                 [leave](std::int64_t id, const std::string& code) {
                     leave([id, code](FinanceView& fv) {
                         Q_EMIT fv.route_requested(app::ShellRoute::of(app::ShellRoute::Kind::PurchaseOrder, code, id));
                     });
                 },
                 [leave](const PurchaseOrderBundle& order) {
                     // The whole order is copied, because the action runs after the dialog has
                     // been told to close and its state may be gone.
                     leave([order](FinanceView& fv) {
                         if (fv.permissions().can_record && fv.hooks.open_supplier_invoice_modal)
                             fv.hooks.open_supplier_invoice_modal(order);
                     });
                 },
                 content))
            col->addWidget(row);
    }
    // A window manager may give it less height than it asked: the body still ends below a whole row.
    outer->addWidget(hold_body_on_whole_rows(*dialog_scroll_body(view_ ? view_->window() : this, content, this), this), 1);
    outer->addWidget(dialog_footer_close_only(QStringLiteral("ap-dlg-close"), this));
}

// Returns null without the view right, so callers must check. Otherwise it returns at once with
// the dialog on screen: open() does not wait for an answer as exec() would.
CustomerArDialog* open_customer_ar_dialog(FinanceView& view, const CustomerCreditSummary& summary) {
    if (!view.permissions().can_view) return nullptr;
    auto* dialog = new CustomerArDialog(view, build_customer_ar_dialog_state(view, summary), view.window());
    // The dialog destroys itself when closed. A caller that keeps the returned pointer beyond that
    // moment needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Keeps the same contract as the customer version: null without the view right, otherwise an open
// dialog that owns its state and deletes itself on closing.
SupplierApDialog* open_supplier_ap_dialog(FinanceView& view, const SupplierApSummary& summary) {
    if (!view.permissions().can_view) return nullptr;
    auto* dialog = new SupplierApDialog(view, build_supplier_ap_dialog_state(view, summary), view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::finance
