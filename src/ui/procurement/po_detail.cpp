// The purchase-order detail dialog: the flow from shortage to payment, the
// figures, the lines with their sales-order links and the receipt batches.
#include "ui/procurement/po_detail.h"

#include <algorithm>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/voucher_form/tones.h"
#include "export/purchase_order_document.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {

// Loading ends on success and on failure alike, or the dialog would go on showing its loading
// text. A failure keeps whatever batches were there and sets the error; a success replaces the
// batches and clears an earlier error.
void apply_po_grn_batches(PoDetailBatchState& state, Result<std::vector<b2b::GoodsReceiptBatch>> result) {
    state.loading = false;
    if (result) {
        state.batches = std::move(*result);
        state.load_error.reset();
    } else {
        state.load_error = fmt::format("Không thể tải lịch sử lô GRN: {}", result.error().message);
    }
}

// Receipts keep the order of their batches and their order within each batch. Batches holding 2
// and 3 receipts give a list of 5; no batches give an empty list.
std::vector<GoodsReceipt> next_flattened_goods_receipt(const std::vector<b2b::GoodsReceiptBatch>& batches) {
    std::vector<GoodsReceipt> out;
    for (const auto& b : batches) out.insert(out.end(), b.receipts.begin(), b.receipts.end());
    return out;
}

// Returns at the first linked line; an empty list, or orders without lines, gives false.
bool any_po_line_linked_to_so_item(const std::vector<b2b::PurchaseOrderBundle>& orders) {
    for (const auto& po : orders)
        for (const auto& line : po.items)
            if (line.sales_order_item_id) return true;
    return false;
}

// Derives the figures from its arguments alone. The date is passed in rather than read from the
// clock, so that one opening of the dialog judges lateness and debt against the same day.
PoDetailFlags compute_po_detail_flags(const b2b::PurchaseOrderBundle& po, const PoDetailBatchState& state,
                                      const std::vector<GoodsReceipt>& cached_receipts, std::string_view today) {
    PoDetailFlags f;
    const std::vector<GoodsReceipt> loaded = next_flattened_goods_receipt(state.batches);
    // The receipts the view already holds stand in until batches arrive, and also when the load
    // fails or finds none. Once there is at least one batch, the loaded receipts replace the
    // cached ones entirely; the two are never added together, which would count goods twice.
    f.ap = b2b::compute_po_received_value_with_vat(po, state.batches.empty() ? cached_receipts : loaded);
    for (const auto& line : po.items) {
        f.ordered += line.ordered_qty;
        f.received += line.received_qty;
        f.rejected += line.rejected_qty;
    }
    f.cancelled = po.order.status == "cancelled";
    f.has_receipts = po_lines_have_receipts(po.items);
    f.late = po_is_late(po.order, today);
    // Overdue needs at least 1 left to pay and settled needs less than 1, so the two can't both be
    // true. A cancelled order is neither.
    f.ap_overdue = !f.cancelled && f.ap.ap_remaining >= 1 && trimmed_text_before(po.order.ap_due_date, today);
    // Nothing left to pay is not enough to be settled: something must have been received or paid.
    // With remaining 0, received 0 and paid 0 the flag stays false, so an untouched order is not
    // shown as paid; with remaining 0 and paid 500 it is true.
    f.ap_settled = !f.cancelled && f.ap.ap_remaining < 1 && (f.ap.received_value >= 1 || f.ap.ap_paid >= 1);
    return f;
}

// Gives one state per step, in the fixed order shortage, order, receipt, supplier invoice,
// payment. The dialog pairs these by index with its own table of step labels, so a step added or
// moved here must be changed there too.
std::array<FlowStepState, 5> po_detail_flow_states(const b2b::PurchaseOrderBundle& po, const PoDetailFlags& f) {
    using S = FlowStepState;
    const std::string_view s = po.order.status;
    std::array<S, 5> out{};
    out[0] = S::Done;
    // A cancelled order is flagged at the order step and its receipt step is skipped, whatever was
    // received before.
    out[1] = f.cancelled ? S::Attention : s == "draft" ? S::Current : S::Done;
    // A draft, or a status not named in these tests, ends at Pending.
    if (f.cancelled) out[2] = S::Skipped;
    else if (s == "received" || s == "closed" || s == "closed_short") out[2] = S::Done;
    else if (s == "ordered" || s == "partially_received") out[2] = S::Current;
    else out[2] = S::Pending;
    // The invoice counts as present as soon as its number is not blank. That alone marks the step
    // Done, even on a cancelled order; without a number, the step becomes Current only once goods
    // have been received.
    const bool invoiced = !is_blank(po.order.vendor_invoice_no);
    out[3] = invoiced ? S::Done : (f.cancelled || !f.has_receipts) ? S::Pending : S::Current;
    // The first match wins, so overdue debt outranks the tests below it. Received 900000, paid
    // 400000, remaining 500000 and not yet due passes the first three tests; as the order has
    // receipts and is not cancelled, the step is Current. A cancelled order can't be overdue or
    // settled, so it always ends at Pending.
    if (f.ap_overdue) out[4] = S::Attention;
    else if (f.ap_settled) out[4] = S::Done;
    else if (f.ap.received_value == 0 && f.ap.ap_paid == 0) out[4] = S::Pending;
    else if (f.cancelled || (!invoiced && !f.has_receipts)) out[4] = S::Pending;
    else out[4] = S::Current;
    return out;
}

// ---------------------------------------------------------------------------
// The dialog

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString money(std::int64_t v) { return qs(format_thousands_dot(v)) + QStringLiteral(" đ"); }
QString dmy_or_dash(const std::string& d) { return is_blank(d) ? QStringLiteral("—") : qs(format_date_dmy(d)); }

// Plain text is set because QLabel otherwise guesses the format, and a name or note that looks
// like markup would be rendered as rich text. Wrapping keeps long names from widening the dialog.
QLabel* text_label(const QString& text, QWidget* parent, const QString& css = {}) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}

// What one open dialog needs, shared by its button handlers and the background load. The order,
// receipts, codes and role are copies taken at opening, so a reload of the view does not change
// them underneath the dialog. The view, dialog and content pointers own nothing; thus the handlers
// can hold this through a shared_ptr without a cycle that would keep the widgets alive.
struct DetailContext {
    QPointer<ProcurementView> view;
    QPointer<QDialog> dialog;
    b2b::PurchaseOrderBundle po;
    std::vector<GoodsReceipt> cached_receipts;
    SoCodeBySoItem so_codes;  // of the order's lines only
    std::string today;
    ProcurementPermissions perms;
    PoDetailBatchState state;
    // The body now on display, null until the first redraw. The host widget owns it, and redraw
    // must replace this pointer whenever it schedules the old body for deletion.
    QWidget* content = nullptr;
};

// Closes the dialog, then runs `fn` on the view once the click is over.
void close_then(const std::shared_ptr<DetailContext>& ctx, std::function<void(ProcurementView&)> fn) {
    // The dialog is closed even if the view is gone; the view is needed only for the follow-up.
    if (ctx->dialog) ctx->dialog->close();
    QPointer<ProcurementView> view = ctx->view;
    if (!view) return;
    // A zero timer fires after control returns to the event loop, so `fn` can open another dialog
    // without running inside the click handler of the one being closed. Having the view as the
    // timer's context drops the call if the view is destroyed first.
    QTimer::singleShot(0, view.data(), [view, fn = std::move(fn)] {
        if (view) fn(*view);
    });
}

// The index serves only to give the row and its parts distinct object names; the values come from
// the line itself.
QWidget* line_row(const std::shared_ptr<DetailContext>& ctx, const PurchaseOrderItem& line, int i, QWidget* parent) {
    const Theme& theme = current_theme();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("po-dlg-line-%1").arg(i));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout();
    const std::string sku = trim_text(line.sku);
    // The two-argument form of arg fills both places in one pass, so a SKU that happens to contain
    // "%2" is not itself replaced by the item name.
    texts->addWidget(text_label(QStringLiteral("%1 · %2").arg(sku.empty() ? QStringLiteral("—") : qs(sku),
                                                                 qs(line.item_name)),
                                row, QStringLiteral("font-weight: 500;")));
    texts->addWidget(text_label(qs(fmt::format("Đặt {} · Nhận {} · Từ chối {} {}", format_quantity(line.ordered_qty),
                                               format_quantity(line.received_qty),
                                               format_quantity(line.rejected_qty), line.unit)),
                                row, QStringLiteral("color: %1;").arg(theme.muted_foreground.css())));
    // Without the finance permission the money label is not created at all, rather than created
    // and hidden.
    if (ctx->perms.can_view_finance) {
        // The same figures as the order's PDF and workbook: once goods were
        // received or refused, the line is owed for what was kept, so the
        // quantity beside the unit cost is that one, not the first order.
        const PoDocumentLine valued = value_po_document_line(line);
        std::string m = fmt::format("{} đ × {} = {} đ", format_thousands_dot(line.unit_cost),
                                    format_quantity(valued.effective_qty), format_thousands_dot(valued.amount));
        // The VAT note is added from 1 percent up, so a line at 0 percent shows no note.
        if (line.vat_percent >= 1) m += fmt::format(" (VAT {}%)", line.vat_percent);
        auto* money_line = text_label(qs(m), row, QStringLiteral("font-weight: 600;"));
        money_line->setObjectName(QStringLiteral("po-dlg-line-money-%1").arg(i));
        texts->addWidget(money_line);
    }
    h->addLayout(texts, 1);
    // end() stands for both a line without a link and a link whose code was not found at opening;
    // either way the row gets the badge instead of the jump button. The optional is dereferenced
    // only after it is known to hold a value.
    const auto code = line.sales_order_item_id ? ctx->so_codes.find(*line.sales_order_item_id) : ctx->so_codes.end();
    if (code != ctx->so_codes.end()) {
        auto* jump = small_button(QStringLiteral("SO: %1").arg(qs(code->second)),
                                  QStringLiteral("po-dlg-so-jump-%1").arg(i), "outline", row);
        // A copy of the code travels with the deferred call, which runs after the dialog has
        // closed and may outlive the context that holds the map.
        const std::string so_code = code->second;
        QObject::connect(jump, &QPushButton::clicked, row, [ctx, so_code] {
            // jump_to_sales_order
            close_then(ctx, [so_code](ProcurementView& v) { v.open_sales_order_event(std::nullopt, so_code); });
        });
        h->addWidget(jump, 0, Qt::AlignTop);
    } else {
        h->addWidget(tone_badge_static("Nhập tồn kho", BadgeTone::Neutral, row), 0, Qt::AlignTop);
    }
    return row;
}

// One batch can hold several receipts, so quantities and value are summed here; receipts of 4 and
// 6 units show as 10 received in a single row.
QWidget* batch_row(const std::shared_ptr<DetailContext>& ctx, const b2b::GoodsReceiptBatch& batch, int i,
                   QWidget* parent) {
    const Theme& theme = current_theme();
    double received = 0, rejected = 0;
    std::int64_t value = 0;
    for (const auto& r : batch.receipts) {
        received += r.total_received_qty;
        rejected += r.total_rejected_qty;
        // Money is added through the saturating helper because plain signed overflow is undefined
        // behaviour in C++.
        value = add_money_saturating(value, r.total_received_value);
    }
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("po-dlg-batch-%1").arg(i));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout();
    QString head = qs(batch.batch_key) + QStringLiteral(" · ") + dmy_or_dash(batch.receipt_date);
    // front() on an empty vector is undefined, hence the test. The receiver named on the first
    // receipt stands for the whole batch, and a blank name is left out.
    if (!batch.receipts.empty()) {
        if (std::string by = trim_text(batch.receipts.front().received_by); !by.empty())
            head += QStringLiteral(" · Nhận: ") + qs(by);
    }
    texts->addWidget(text_label(head, row, QStringLiteral("font-weight: 700;")));
    texts->addWidget(text_label(
        qs(fmt::format("SL nhận {} · Từ chối {}", format_quantity(received), format_quantity(rejected))), row,
        QStringLiteral("color: %1;").arg(theme.muted_foreground.css())));
    if (ctx->perms.can_view_finance) {
        QString m;
        // Purchase costs appear only when above zero; the value is shown even when it is 0.
        if (batch.landed_cost_total > 0) m = QStringLiteral("CP mua: %1 · ").arg(money(batch.landed_cost_total));
        m += QStringLiteral("Giá trị: %1").arg(money(value));
        texts->addWidget(text_label(m, row));
    }
    h->addLayout(texts, 1);
    // The view may leave this hook unset, and calling an empty std::function throws, so without a
    // hook there are no export buttons.
    if (ctx->perms.can_export_documents && ctx->view && ctx->view->po_hooks.start_grn_batch_export) {
        const bool busy = ctx->view->file_job_busy;
        for (const bool pdf : {true, false}) {
            auto* b = small_button(
                pdf ? QStringLiteral("In %1 (PDF)").arg(qs(batch.batch_key)) : QStringLiteral("Excel"),
                QStringLiteral("%1-%2")
                    .arg(pdf ? QStringLiteral("po-dlg-grn-batch-pdf") : QStringLiteral("po-dlg-grn-batch-xlsx"))
                    .arg(i),
                "outline", row);
            // This reflects the busy flag at the time of drawing. The row does not follow later
            // changes of the flag, which is why the click tests it again before starting a job.
            b->setEnabled(!busy);
            // The batch is captured by value, as the parameter is a reference into the loaded
            // state. Unlike the actions that use close_then, an export leaves the dialog open.
            QObject::connect(b, &QPushButton::clicked, row, [ctx, batch, pdf] {
                QPointer<ProcurementView> view = ctx->view;
                const b2b::PurchaseOrderBundle po = ctx->po;
                if (!view) return;
                // The order and batch are copied into the timer's call, so closing the dialog
                // before it fires does not cancel the export or leave it with dangling data. The
                // busy flag and hook are tested at that later moment, when another click may
                // already have started a job.
                QTimer::singleShot(0, view.data(), [view, po, batch, pdf] {
                    if (view && !view->file_job_busy && view->po_hooks.start_grn_batch_export)
                        view->po_hooks.start_grn_batch_export(po, batch, pdf);
                });
            });
            h->addWidget(b, 0, Qt::AlignTop);
        }
    }
    return row;
}

// Builds a complete new body from the context and changes nothing in it, so the same code serves
// the first drawing and the one after the batches arrive. No label is updated in place: state must
// be set in the context first and then drawn through redraw.
QWidget* render_detail(const std::shared_ptr<DetailContext>& ctx, QWidget* parent) {
    const Theme& theme = current_theme();
    const b2b::PurchaseOrderBundle& po = ctx->po;
    const PurchaseOrder& o = po.order;
    PoDetailFlags flags = compute_po_detail_flags(po, ctx->state, ctx->cached_receipts, ctx->today);
    // The header's "Còn nợ AP" is the supplier's ledger's, as on the list.
    if (ctx->view && !ctx->view->ap_by_supplier.empty()) {
        // The ledger step may change the remaining debt, so the two flags derived from it are
        // worked out again below. Their conditions repeat those in compute_po_detail_flags and
        // must be changed together, or the badges would depend on whether ledger data is loaded.
        // With no ledger entries the order's own figures stand.
        apply_supplier_ledger(flags.ap, o, &ctx->view->ap_by_supplier);
        flags.ap_overdue = !flags.cancelled && flags.ap.ap_remaining >= 1 && trimmed_text_before(o.ap_due_date, ctx->today);
        flags.ap_settled = !flags.cancelled && flags.ap.ap_remaining < 1 && (flags.ap.received_value >= 1 || flags.ap.ap_paid >= 1);
    }
    // This must follow the ledger step, since the payment state reads the overdue and settled
    // flags; taken earlier, the stepper could disagree with the badges and the header.
    const std::array<FlowStepState, 5> states = po_detail_flow_states(po, flags);
    const bool busy = ctx->view && ctx->view->file_job_busy;

    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("po-dlg-content"));
    auto* col = new QVBoxLayout(content);
    col->setSpacing(10);

    // Each row holds label, object id and hint. Row order must match the order of the computed
    // states: index 3, for example, pairs the invoice label with the invoice state. Labels and
    // hints are read as UTF-8 because they contain Vietnamese letters; the ids are plain ASCII.
    static const std::array<std::array<const char*, 3>, 5> kSteps{{{"Hàng thiếu", "po-st-bo", "BO"},
                                                                    {"Đơn mua PO", "po-st-po", "PO"},
                                                                    {"Nhập kho", "po-st-grn", "GRN"},
                                                                    {"HĐ đầu vào", "po-st-inv", "HĐ"},
                                                                    {"Thanh toán AP", "po-st-ap", "AP"}}};
    std::vector<FlowStep> steps;
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        FlowStep s;
        s.state = states[i];
        s.label = QString::fromUtf8(kSteps[i][0]);
        s.id = QString::fromLatin1(kSteps[i][1]);
        s.hint = QString::fromUtf8(kSteps[i][2]);
        steps.push_back(std::move(s));
    }
    col->addWidget(document_flow_stepper(steps, content));

    QString info = QStringLiteral("NCC: %1 · Ngày đặt: %2 · Dự kiến về: %3")
                       .arg(qs(o.supplier_name), dmy_or_dash(o.order_date), dmy_or_dash(o.expected_date));
    if (std::string inv = trim_text(o.vendor_invoice_no); !inv.empty()) info += QStringLiteral(" · HĐ NCC: ") + qs(inv);
    std::vector<HeaderMetaChip> chips;
    // Progress is received over ordered quantity summed across the lines, followed by the line
    // count: 3 of 10 and 2 of 5 on two lines read as 5/15 with 2 lines.
    chips.push_back({QStringLiteral("Tiến độ GRN"),
                     qs(fmt::format("{}/{} ({} dòng)", format_quantity(flags.received), format_quantity(flags.ordered),
                                    format_count(po.items.size())))});
    // The totals stay behind the finance permission, while the quantity progress above is shown
    // without it.
    if (ctx->perms.can_view_finance) {
        chips.push_back({QStringLiteral("Tổng PO"), money(flags.ap.po_total)});
        chips.push_back({QStringLiteral("Giá trị GRN"), money(flags.ap.received_value)});
        chips.push_back({QStringLiteral("Còn nợ AP"), money(flags.ap.ap_remaining)});
    }
    QWidget* header = dialog_title_header(qs(o.po_code), QStringLiteral("ĐƠN MUA HÀNG"), info, chips, content);
    header->setObjectName(QStringLiteral("po-dlg-header"));
    col->addWidget(header);

    auto* badges = new QHBoxLayout();
    badges->addWidget(render_po_status_badge(o.status, content));
    if (flags.late) {
        QWidget* b = tone_badge_static("Trễ giao", BadgeTone::Danger, content);
        b->setObjectName(QStringLiteral("po-dlg-badge-late"));
        badges->addWidget(b);
    }
    // The overdue badge speaks of debt, so unlike the late-delivery badge it also needs the
    // finance permission.
    if (flags.ap_overdue && ctx->perms.can_view_finance) {
        QWidget* b = tone_badge_static("Quá hạn AP", BadgeTone::Danger, content);
        b->setObjectName(QStringLiteral("po-dlg-badge-ap-overdue"));
        badges->addWidget(b);
    }
    // The rejected quantity is a sum over lines, so a tiny rounding remainder is treated as zero;
    // 0.5 shows the badge, 0.0000001 does not.
    if (flags.rejected > 1e-6) {
        QWidget* b = tone_badge(QStringLiteral("Từ chối QC: %1").arg(qs(format_quantity(flags.rejected))),
                                BadgeTone::Warning, content);
        b->setObjectName(QStringLiteral("po-dlg-badge-qc"));
        badges->addWidget(b);
    }
    badges->addStretch(1);
    col->addLayout(badges);

    // A blank due date leaves out the line. The colour uses the overdue flag after the ledger
    // step, so it agrees with the badge.
    if (!is_blank(o.ap_due_date)) {
        const QString colour = flags.ap_overdue ? theme_tone_colors(BadgeTone::Danger).text.css()
                                                : theme.muted_foreground.css();
        col->addWidget(text_label(QStringLiteral("Hạn thanh toán AP: %1").arg(qs(format_date_dmy(o.ap_due_date))),
                                  content, QStringLiteral("color: %1;").arg(colour)));
    }
    if (std::string note = trim_text(o.note); !note.empty())
        col->addWidget(text_label(QStringLiteral("Ghi chú PO: %1").arg(qs(note)), content,
                                  QStringLiteral("color: %1;").arg(theme.muted_foreground.css())));
    if (ctx->state.load_error) {
        QWidget* box = danger_notice_box(qs(*ctx->state.load_error), content);
        box->setObjectName(QStringLiteral("po-dlg-batch-error"));
        col->addWidget(box);
    }

    col->addWidget(form_section_heading(QStringLiteral("Danh sách hàng hóa đặt mua (%1 dòng)").arg(QString::fromStdString(format_count(po.items.size()))),
                                        content));
    for (std::size_t i = 0; i < po.items.size(); ++i)
        col->addWidget(line_row(ctx, po.items[i], static_cast<int>(i), content));

    // This counts the batches loaded so far, so the first drawing says 0 and the redraw after a
    // successful load gives the real count.
    const QString batch_heading =
        QStringLiteral("Lịch sử từng đợt nhập kho (%1 đợt GRN)").arg(QString::fromStdString(format_count(ctx->state.batches.size())));
    // The whole-order export depends on receipts recorded on the order's lines, not on batches. It
    // is therefore offered while batches are still loading, and for an order with received goods
    // but no separate batches.
    const bool whole_exports = ctx->perms.can_export_documents && flags.has_receipts && ctx->view &&
                               ctx->view->po_hooks.start_goods_receipt_export;
    if (whole_exports) {
        auto* sec = new QHBoxLayout();
        sec->addWidget(form_section_heading(batch_heading, content), 1);
        for (const bool pdf : {true, false}) {
            auto* b = small_button(
                pdf ? QStringLiteral("In Phiếu nhập tổng (PDF)") : QStringLiteral("Phiếu nhập (Excel)"),
                pdf ? QStringLiteral("po-dlg-grn-all-pdf") : QStringLiteral("po-dlg-grn-all-xlsx"), "outline", content);
            b->setEnabled(!busy);
            // Works like the batch buttons: copy the order, leave the click handler, then test the
            // busy flag and the hook once more.
            QObject::connect(b, &QPushButton::clicked, content, [ctx, pdf] {
                QPointer<ProcurementView> view = ctx->view;
                const b2b::PurchaseOrderBundle po = ctx->po;
                if (!view) return;
                QTimer::singleShot(0, view.data(), [view, po, pdf] {
                    if (view && !view->file_job_busy && view->po_hooks.start_goods_receipt_export)
                        view->po_hooks.start_goods_receipt_export(po, pdf);
                });
            });
            sec->addWidget(b);
        }
        col->addLayout(sec);
    } else {
        col->addWidget(form_section_heading(batch_heading, content));
    }
    const QString muted = QStringLiteral("color: %1;").arg(theme.muted_foreground.css());
    // Loading is tested before emptiness, because the list is also empty while the load runs and
    // would otherwise be reported as having no receipts.
    if (ctx->state.loading) {
        auto* l = text_label(QStringLiteral("Đang tải danh sách từng đợt nhập kho (GRN)..."), content, muted);
        l->setObjectName(QStringLiteral("po-dlg-batch-loading"));
        col->addWidget(l);
    } else if (ctx->state.batches.empty()) {
        // An empty list has two meanings. If the lines show received goods, the text explains that
        // no batches were kept and points to the whole-order export; otherwise nothing has been
        // received yet.
        auto* l = text_label(flags.has_receipts
                                 ? QStringLiteral("PO đã ghi nhận nhập kho trước khi lưu tách đợt GRN. Dùng nút \"In "
                                                  "Phiếu nhập tổng (PDF)\" ở trên.")
                                 : QStringLiteral("Chưa có đợt nhập kho (GRN) nào cho đơn mua hàng này."),
                             content, muted);
        l->setObjectName(QStringLiteral("po-dlg-batch-none"));
        col->addWidget(l);
    }
    for (std::size_t i = 0; i < ctx->state.batches.size(); ++i)
        col->addWidget(batch_row(ctx, ctx->state.batches[i], static_cast<int>(i), content));
    col->addStretch(1);
    return content;
}

// Swaps the old body for a freshly drawn one. deleteLater frees the old body only when control is
// back in the event loop, so it is taken out of the layout and hidden at once; otherwise both
// would be visible for a moment. On the first call there is no old body to remove.
void redraw(const std::shared_ptr<DetailContext>& ctx, QVBoxLayout* host_layout, QWidget* host) {
    QWidget* next = render_detail(ctx, host);
    host_layout->addWidget(next);
    if (ctx->content) {
        host_layout->removeWidget(ctx->content);
        ctx->content->hide();
        ctx->content->deleteLater();
    }
    ctx->content = next;
}

}  // namespace

// Returns nullptr without the access permission. Otherwise it copies what it needs from the view,
// draws the dialog with the cached receipts, and starts loading the batches, whose arrival redraws
// the body. The footer is built once and is not part of that redraw.
QDialog* open_po_detail_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po) {
    const ProcurementPermissions perms = view.permissions();
    if (!perms.can_access) return nullptr;
    auto ctx = std::make_shared<DetailContext>();
    ctx->view = &view;
    ctx->po = po;
    // find is used instead of operator[], which would insert an empty entry for an order without
    // receipts; the cached list then just stays empty.
    if (const auto it = view.receipts_by_po.find(po.order.id); it != view.receipts_by_po.end())
        ctx->cached_receipts = it->second;
    // Only codes for this order's linked lines are copied. Two lines that share a sales-order item
    // try the same key twice, and emplace leaves the first entry in place.
    for (const auto& line : po.items)
        if (line.sales_order_item_id)
            if (const auto it = view.so_code_by_so_item.find(*line.sales_order_item_id);
                it != view.so_code_by_so_item.end())
                ctx->so_codes.emplace(it->first, it->second);
    // Read once, so the first drawing and the redraw judge due dates against the same day.
    ctx->today = today_date_text();
    ctx->perms = perms;

    auto* dialog = new QDialog(view.window());
    ctx->dialog = dialog;
    dialog->setObjectName(QStringLiteral("po-detail-dialog"));
    // The dialog frees itself when closed, so the context refers to it through a guarded pointer
    // and callers must not delete it or keep a raw pointer past closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Chi tiết Đơn mua hàng — %1").arg(qs(po.order.po_code)));
    dialog->resize(760, 640);
    auto* outer = new QVBoxLayout(dialog);
    auto* host = new QWidget(dialog);
    auto* host_layout = new QVBoxLayout(host);
    host_layout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dialog_scroll_body(view.window(), host, dialog), 1);
    // The first drawing comes before the width is worked out, because the host's size hint depends
    // on its content.
    redraw(ctx, host_layout, host);
    // 760 px unless the header's figures need more: nothing is cut off.
    dialog->resize(std::max(760, host->sizeHint().width() + 48), 640);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    auto* close = small_button(QStringLiteral("Đóng"), QStringLiteral("po-dlg-close"), "outline", dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    footer->addWidget(close);
    // This refers to the caller's order and is meant for use during this function only; the click
    // handlers read the context's copy instead.
    const std::string& status = po.order.status;
    if (perms.can_export_documents && view.po_hooks.start_purchase_order_export) {
        auto* pdf = small_button(QStringLiteral("Xuất PDF PO"), QStringLiteral("po-dlg-pdf"), "outline", dialog);
        // The footer is not redrawn, so this shows the busy flag as it was at opening; the handler
        // checks the current value.
        pdf->setEnabled(!view.file_job_busy);
        QObject::connect(pdf, &QPushButton::clicked, dialog, [ctx] {
            QPointer<ProcurementView> v = ctx->view;
            const b2b::PurchaseOrderBundle copy = ctx->po;
            if (!v) return;
            QTimer::singleShot(0, v.data(), [v, copy] {
                if (v && !v->file_job_busy && v->po_hooks.start_purchase_order_export)
                    v->po_hooks.start_purchase_order_export(copy, true);
            });
        });
        footer->addWidget(pdf);
    }
    // Invoice and payment entry is not offered on a cancelled order, even to a user who may record
    // payments.
    if (perms.can_record_ap && status != "cancelled" && view.po_hooks.open_ap_invoice_payment_dialog) {
        auto* ap = small_button(QStringLiteral("HĐ & TT NCC (AP)"), QStringLiteral("po-dlg-ap"), "outline", dialog);
        QObject::connect(ap, &QPushButton::clicked, dialog, [ctx] {
            // The order is copied before the dialog closes, since the follow-up runs later and no
            // longer has the context. The hook is tested again at that point because it belongs to
            // the view and may have changed.
            const b2b::PurchaseOrderBundle copy = ctx->po;
            close_then(ctx, [copy](ProcurementView& v) {
                if (v.po_hooks.open_ap_invoice_payment_dialog) v.po_hooks.open_ap_invoice_payment_dialog(copy);
            });
        });
        footer->addWidget(ap);
    }
    // At most one primary button appears: a draft can be confirmed, and an ordered or partly
    // received order can take goods. Other statuses, such as received or cancelled, get neither.
    if (perms.can_manage_po && status == "draft") {
        auto* confirm =
            small_button(QStringLiteral("Xác nhận đặt NCC"), QStringLiteral("po-dlg-confirm-draft"), "primary", dialog);
        // Passes on just the id and code; the confirmation prompt looks the order up in the view
        // again, so its warnings come from the data loaded then, not from this dialog's copy.
        QObject::connect(confirm, &QPushButton::clicked, dialog, [ctx] {
            const std::int64_t id = ctx->po.order.id;
            const std::string code = ctx->po.order.po_code;
            close_then(ctx, [id, code](ProcurementView& v) { open_confirm_po_order_dialog(v, id, code); });
        });
        footer->addWidget(confirm);
    } else if (perms.can_receive_goods && (status == "ordered" || status == "partially_received") &&
               view.po_hooks.open_goods_receipt_dialog) {
        auto* grn = small_button(QStringLiteral("Nhập kho (GRN)"), QStringLiteral("po-dlg-grn"), "primary", dialog);
        QObject::connect(grn, &QPushButton::clicked, dialog, [ctx] {
            const b2b::PurchaseOrderBundle copy = ctx->po;
            close_then(ctx, [copy](ProcurementView& v) {
                if (v.po_hooks.open_goods_receipt_dialog) v.po_hooks.open_goods_receipt_dialog(copy);
            });
        });
        footer->addWidget(grn);
    }
    outer->addLayout(footer);

    // load_po_grn_batches
    run_in_background(
        dialog, [shared = view.database, id = po.order.id] { return b2b::group_goods_receipts_by_batch(shared, id); },
        [ctx, host_layout, host](QDialog&, Result<std::vector<b2b::GoodsReceiptBatch>> result) {
            // The state must be updated before the redraw that reads it. This runs for a failed
            // load too, so the error box replaces the loading text. The host and its layout are
            // raw pointers to children of the dialog, so they may be used only while the dialog
            // exists.
            apply_po_grn_batches(ctx->state, std::move(result));
            redraw(ctx, host_layout, host);
        });
    // open() shows the dialog window-modal and returns at once, so the caller gets the pointer
    // while the dialog is still on screen and the batches may still be loading.
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
