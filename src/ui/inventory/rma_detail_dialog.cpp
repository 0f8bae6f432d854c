// The detail of one return or warranty ticket as it was when opened: the
// header and badges, the five-step strip, the facts, the lines, and the
// actions by role, type and status. The progress and the two links close
// the detail first; the exports leave it open.
#include "ui/inventory/rma_dialogs.h"
#include "ui/common/widget_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/flow_layout.h"
#include "ui/common/theme.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/rma_codes.h"
#include "ui/inventory/rma_table.h"
#include "ui/inventory/rma_voucher_export.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::inventory {

namespace {

// The length goes along with the pointer because a string_view need not end in a null byte; the
// bytes are read as UTF-8, which the Vietnamese labels need.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Item names and ticket facts come from stored data, so the format is fixed to plain text: a name
// holding something like <b> shows as typed instead of being taken for markup. An empty id leaves
// the label without an object name.
QLabel* plain(const QString& text, QWidget* parent, const QString& id = {}) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!id.isEmpty()) l->setObjectName(id);
    return l;
}

}  // namespace

// The ticket is copied and the lines and vendor name are moved in before drawing, so the later
// button actions do not depend on the caller's ticket staying alive.
RmaDetailDialog::RmaDetailDialog(InventoryView& view, const RmaTicket& ticket, std::vector<RmaTicketItem> lines,
                                 std::optional<std::string> vendor_name, QWidget* parent)
    : QDialog(parent), view_(&view), ticket_(ticket), lines_(std::move(lines)), vendor_name_(std::move(vendor_name)) {
    render_rma_detail_dialog();
}

// Builds the whole widget tree in one pass and is called once, from the constructor. It is not a
// refresh: a second call would create another layout on a dialog that already has one.
void RmaDetailDialog::render_rma_detail_dialog() {
    const RmaTicket& t = ticket_;
    // With no view to ask, the role falls back to Sales, the one role for which see_suppliers is
    // false.
    const UserRole role = view_ ? view_->role : UserRole::Sales;
    const bool see_suppliers = role != UserRole::Sales;
    setObjectName(QStringLiteral("rma-detail-dialog"));
    setWindowTitle(q(fmt::format("Chi tiết Phiếu RMA — {}", t.rma_code)));
    setMinimumWidth(760);
    resize(760, 640);
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    const RmaStatusLabel st = rma_status_label_and_tone(t);
    col->addWidget(dialog_title_header(
        QStringLiteral("RMA"), q(t.rma_code),
        q(fmt::format("{} · Tạo lúc: {}", rma_ticket_type_label(t.ticket_type), format_inventory_date_display(t.created_at))),
        {{QStringLiteral("Số lượng"), q(format_quantity(t.qty))}, {QStringLiteral("Trạng thái"), q(st.label)}}, content));

    auto* badges = new QWidget(content);
    badges->setObjectName(QStringLiteral("rma-det-badges"));
    auto* brow = new QHBoxLayout(badges);
    brow->setContentsMargins(0, 0, 0, 0);
    brow->addWidget(tone_color_by_name(q(rma_ticket_type_label(t.ticket_type)), rma_detail_type_tone_name(t.ticket_type), badges));
    brow->addWidget(tone_badge(q(st.label), st.tone, badges));
    const RmaAccountingBadge acc = rma_accounting_badge(t, see_suppliers);
    brow->addWidget(tone_color_by_name(q(acc.text), acc.color, badges));
    // The outcome badge appears only when the ticket's closure outcome has a label; an empty label
    // adds no badge at all.
    if (const std::string_view outcome = rma_resolution_label(t.closure_outcome); !outcome.empty())
        brow->addWidget(tone_color_by_name(q(fmt::format("Kết quả: {}", outcome)), "blue", badges));
    brow->addStretch(1);
    col->addWidget(badges);

    const RmaDetailStrip strip = rma_detail_strip(t.status);
    // These ids, the labels below and strip.states are read by the same index, so the three must
    // stay in step order and hold five entries each. Index 0, for example, gives step number 1, id
    // rma-det-rec and the label "Tiếp nhận".
    const char* ids[] = {"rma-det-rec", "rma-det-insp", "rma-det-ven", "rma-det-res", "rma-det-done"};
    // The last label comes from the strip, which is worked out from the ticket's status; the other
    // four are fixed.
    const std::string labels[] = {"Tiếp nhận", "Kiểm định / Cách ly", "Xử lý / Gửi hãng", "Đối trừ / Trả máy",
                                  strip.last_label};
    std::vector<FlowStep> steps;
    for (int i = 0; i < 5; ++i)
        steps.push_back({static_cast<FlowStepState>(strip.states[static_cast<std::size_t>(i)]), QString::number(i + 1),
                         QString::fromLatin1(ids[i]), q(labels[i]), {}});
    col->addWidget(document_flow_stepper(steps, content));

    // Facts are numbered from 0 in the order the rules return them, so the id of a given fact
    // shifts when an earlier one is left out.
    int fact = 0;
    for (const std::string& line : rma_detail_fact_lines(t, vendor_name_, role))
        col->addWidget(plain(q(line), content, QStringLiteral("rma-det-fact-%1").arg(fact++)));

    col->addWidget(form_section_heading(QStringLiteral("Chi tiết dòng hàng RMA (%1 SKU)").arg(QString::fromStdString(format_count(lines_.size()))), content));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const RmaTicketItem& l = lines_[i];
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("rma-det-line-%1").arg(i));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto* left = new QVBoxLayout();
        // A SKU that is blank after trimming drops its brackets too: "AB1" and "Pump" read "[AB1]
        // Pump", while a blank SKU leaves just "Pump".
        const std::string sku = trim_text(l.sku);
        left->addWidget(plain(q((sku.empty() ? std::string() : "[" + sku + "] ") + l.item_name), row,
                              QStringLiteral("rma-det-line-name")));
        QLabel* detail = plain(q(rma_detail_line_text(l)), row, QStringLiteral("rma-det-line-detail"));
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
        left->addWidget(detail);
        h->addLayout(left, 1);
        // The match is exact: only "defective" draws the quarantine badge, and any other value, an
        // empty one included, draws as good stock.
        h->addWidget(l.condition == "defective" ? tone_badge(QStringLiteral("Lỗi (Cách ly)"), BadgeTone::Danger, row)
                                                : tone_badge(QStringLiteral("Tốt (+Tồn)"), BadgeTone::Success, row));
        h->addWidget(plain(q(format_thousands_dot(rma_line_amount(l.qty, l.unit_refund_price)) + " đ"), row,
                           QStringLiteral("rma-det-line-amount")));
        col->addWidget(row);
    }

    const RmaDetailButtons shown = rma_detail_buttons(t, role);
    // A guarded copy for the delayed actions: it turns null if the view is destroyed first, and
    // each action tests it before use.
    QPointer<InventoryView> v = view_;
    // The actions go on to a second row where the dialog is narrower than
    // all of them: a long code in "Mở SO:" or "Mở DN:" is never cut.
    auto* action_row = new QWidget(content);
    auto* actions = new FlowLayout(action_row, 6);
    actions->setContentsMargins(0, 0, 0, 0);
    // Makes one action button and returns it, so the caller can still adjust it, as the progress
    // button does.
    auto button = [&](const char* id, const QString& label, const char* variant, std::function<void()> fn) {
        auto* b = new QPushButton(literal_mnemonic_text(label), content);
        b->setObjectName(QString::fromLatin1(id));
        set_button_style(b, variant, "sm");
        // The action waits for the next turn of the event loop, so it never runs inside the
        // button's own click signal. With the dialog as the timer's context, it is dropped if the
        // dialog is destroyed before then.
        connect(b, &QPushButton::clicked, this, [this, fn = std::move(fn)] { QTimer::singleShot(0, this, fn); });
        actions->addWidget(b);
        return b;
    };
    // Closes the detail, then acts on the view once the click has returned.
    auto closing = [this, v](std::function<void(InventoryView&)> fn) {
        // Where the dialog is set to delete itself on close, close() only schedules that deletion,
        // so the captured view pointer and action are still valid on the next line.
        return [this, v, fn] {
            close();
            if (v) fn(*v);
        };
    };
    if (shown.advance && view_ && view_->dialogs() && view_->dialogs()->offers(InventoryAction::RmaProgress)) {
        // The lambda holds its own copy of the ticket, although t is a reference, because it hands
        // the ticket on after the detail has closed.
        QPushButton* adv = button("rma-det-adv", QStringLiteral("Xử lý / Cập nhật tiến độ RMA"), "primary",
                                  closing([t](InventoryView& iv) {
                                      if (iv.dialogs()) iv.dialogs()->open_rma_progress_dialog(iv, t);
                                  }));
        // The view's busy state is read here, when the dialog is drawn.
        adv->setEnabled(!view_->busy);
    }
    // Exports need the view, the role's permission and a registered voucher writer; the ticket's
    // own rules then decide which of the two copies is offered.
    const bool exports = view_ && view_->permissions().can_export_rma_voucher && rma_voucher_writer();
    auto exporter = [this, v](bool pdf, bool vendor) {
        // Unlike the closing actions, this one reads ticket_ from the dialog itself, which works
        // because an export leaves the dialog open.
        return [this, v, pdf, vendor] {
            if (v) export_rma_voucher(*v, ticket_, pdf, vendor);
        };
    };
    if (exports && shown.customer_copy) {
        // The flags are pdf, then vendor: (true, false) is the customer's PDF and (false, true)
        // the vendor's Excel file.
        button("rma-det-pdf", QStringLiteral("In Phiếu RMA — Giao Khách (PDF)"), "outline", exporter(true, false));
        button("rma-det-excel", QStringLiteral("RMA — Giao Khách (Excel)"), "outline", exporter(false, false));
    }
    if (exports && shown.vendor_copy) {
        button("rma-det-vendor-pdf", QStringLiteral("In Phiếu RMA — Gửi Hãng/NCC (PDF)"), "outline", exporter(true, true));
        button("rma-det-vendor-excel", QStringLiteral("RMA — Gửi Hãng/NCC (Excel)"), "outline", exporter(false, true));
    }
    if (shown.open_order)
        button("rma-det-so", q(fmt::format("Mở SO: {}", trim_text(t.so_code))), "ghost",
               closing([t](InventoryView& iv) { iv.request_route(rma_sales_order_route(t)); }));
    if (shown.open_note)
        button("rma-det-dn", q(fmt::format("Mở DN: {}", trim_text(t.dn_code))), "ghost",
               closing([t](InventoryView& iv) { iv.request_route(rma_delivery_note_route(t)); }));
    col->addWidget(action_row);
    // Takes up the spare height, so a ticket with few lines keeps its parts together at the top.
    col->addStretch(1);
    // The body takes all the stretch and scrolls, while the footer is added outside it, so the
    // close button stays in view however many lines the ticket has.
    outer->addWidget(dialog_scroll_body(parentWidget() ? parentWidget() : this, content, this), 1);
    outer->addWidget(dialog_footer_close_only(QStringLiteral("rma-det-close"), this));
}

}  // namespace zarem::ui::inventory
