/*
 * Builds the window that receives goods against one purchase order and carries the entry through
 * to the stored receipt. open_goods_receipt_dialog first decides whether the order can be received
 * at all; the constructor then turns its open lines into cards whose inputs are kept in rows_,
 * index for index with lines_. Submitting reads those inputs as text, has them checked, and hands
 * the work to the view as an asynchronous action whose result comes back to finish_goods_receipt.
 * Error and saving flags live in state_, and refresh() copies them to the widgets, so code that
 * changes them must be followed by a refresh, direct or scheduled.
 */
#include "ui/common/dialog_fit.h"
#include "ui/procurement/goods_receipt_dialog.h"

#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/timestamps.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }

// Plain text is forced because these labels carry names from the data: QLabel guesses the format
// by default, and an item name that looks like HTML would be rendered as markup. An empty id
// leaves the object name unset.
QLabel* plain_label(const QString& text, const QString& id, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!id.isEmpty()) l->setObjectName(id);
    return l;
}

// One line of the receipt: what it is, what is open, and its three inputs.
QWidget* render_grn_line_row(const GrnLineRow& row, int index, QLineEdit* received, QLineEdit* rejected,
                             QLineEdit* cost, QWidget* parent) {
    const Theme& theme = current_theme();
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("grn-line-%1").arg(index));
    const Hsla tint = theme.muted.alpha_times(theme.dark ? 0.48f : 0.3f);
    // The style is tied to the card's own object name. A bare QFrame rule would also reach the
    // labels inside, since QLabel derives from QFrame, and draw a border around each of them.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(card->objectName(), tint.css(), theme.border.css()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(4);
    // A SKU of blanks only counts as missing: "  " with the item "Bolt" gives the title "— ·
    // Bolt".
    const std::string sku = trim_text(row.sku);
    auto* title = plain_label(qs(fmt::format("{} · {}", sku.empty() ? "—" : sku, row.item_name)),
                              QStringLiteral("grn-line-title-%1").arg(index), card);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    col->addWidget(title);
    auto* figures = plain_label(
        qs(fmt::format("Đặt: {} · Đã nhận: {} · Từ chối: {} · Còn lại: {} {}", format_quantity(row.ordered_qty),
                       format_quantity(row.received_qty), format_quantity(row.rejected_qty),
                       format_quantity(row.open_qty), row.unit)),
        QStringLiteral("grn-line-figures-%1").arg(index), card);
    figures->setStyleSheet(QStringLiteral("color: %1;").arg(theme.muted_foreground.css()));
    col->addWidget(figures);
    auto* inputs = new QWidget(card);
    auto* il = new QHBoxLayout(inputs);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(8);
    il->addWidget(required_label_input_field(QStringLiteral("SL nhập đạt"), false, received, inputs), 1);
    il->addWidget(required_label_input_field(QStringLiteral("SL từ chối / lỗi"), false, rejected, inputs), 1);
    il->addWidget(required_label_input_field(QStringLiteral("Đơn giá vốn thực nhập (VNĐ)"), false, cost, inputs), 1);
    col->addWidget(inputs);
    return card;
}

}  // namespace

// The event key is made once, here, and not at each submit. A second attempt after a failed save
// therefore carries the same key as the first; a key made in submit_goods_receipt would turn every
// retry into a new event.
GoodsReceiptDialog::GoodsReceiptDialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po, QWidget* parent)
    : QDialog(parent),
      view_(&view),
      po_id_(po.order.id),
      po_code_(po.order.po_code),
      supplier_name_(po.order.supplier_name),
      lines_(next_grn_line_rows(po)),
      event_key_(new_event_id()) {
    setObjectName(QStringLiteral("grn-dialog"));
    setWindowTitle(qs(fmt::format("Nhập kho theo PO (GRN) — {}", po_code_)));

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    // Sum of the open quantities over the lines, for the header chip only: lines open for 3 and
    // 2.5 give 5.5. It is taken once, as lines_ stands when the dialog opens.
    double open_total = 0.0;
    for (const GrnLineRow& r : lines_) open_total += r.open_qty;
    col->addWidget(dialog_title_header(
        QStringLiteral("GRN"), qs(fmt::format("Nhập kho theo PO — {}", po_code_)),
        qs(fmt::format("NCC: {}", supplier_name_)),
        {HeaderMetaChip{QStringLiteral("Dòng chờ nhập"), QString::fromStdString(format_count(lines_.size()))},
         HeaderMetaChip{QStringLiteral("SL còn lại"), qs(format_quantity(open_total))}},
        content));
    col->addWidget(document_flow_stepper(
        {FlowStep{FlowStepState::Done, QStringLiteral("PO"), QStringLiteral("grn-step-po"),
                  QStringLiteral("Đơn mua hàng"), {}},
         FlowStep{FlowStepState::Current, QStringLiteral("GRN"), QStringLiteral("grn-step-grn"),
                  QStringLiteral("Kiểm nhận & WAC"), {}},
         FlowStep{FlowStepState::Pending, QStringLiteral("DN"), QStringLiteral("grn-step-dn"),
                  QStringLiteral("Giữ chỗ & Xuất kho"), {}}},
        content));
    auto* notices = new QWidget(content);
    notices_ = new QVBoxLayout(notices);
    notices_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(notices);
    // One box for the refusal, its room (two lines) kept while there is none:
    // a message that came in above the lines moved every line down under the pointer.
    error_box_ = qobject_cast<QLabel*>(danger_notice_box(QString(), content));
    // The box must really be a QLabel: the cast above gives null for any other widget, and it is
    // used from here on without a test. A change to what danger_notice_box returns has to be
    // matched here.
    error_box_->setObjectName(QStringLiteral("grn-error"));
    error_box_->setTextFormat(Qt::PlainText);
    keep_room_for_two_lines(error_box_);
    error_box_->hide();
    col->addWidget(error_box_);

    auto* fill = new QPushButton(QStringLiteral("Nhận đủ tất cả"), content);
    fill->setObjectName(QStringLiteral("grn-fill-all"));
    set_button_style(fill, "outline", "xs");
    connect(fill, &QPushButton::clicked, this, [this] { fill_grn_received_with_open_qty(); });
    auto* zero = new QPushButton(QStringLiteral("Đặt SL về 0"), content);
    zero->setObjectName(QStringLiteral("grn-zero-all"));
    set_button_style(zero, "outline", "xs");
    connect(zero, &QPushButton::clicked, this, [this] { zero_grn_quantities(); });
    auto* buttons = new QWidget(content);
    auto* bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(fill);
    bl->addWidget(zero);
    col->addWidget(titled_section_card(QStringLiteral("Kiểm nhận số lượng & Giá vốn thực nhập"), buttons, content));

    // Inputs are appended in the order of lines_, so rows_[i] always belongs to lines_[i].
    // Filling, checking and finding the field at fault pair the two by index; skipping or
    // reordering a row here would put quantities on the wrong item.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const GrnRowTexts t = initial_grn_row_texts(lines_[i]);
        RowInputs r;
        r.received = line_input(t.received, "0", QStringLiteral("grn-recv-%1").arg(i), content);
        r.rejected = line_input(t.rejected, "0", QStringLiteral("grn-rej-%1").arg(i), content);
        r.unit_cost = line_input(t.unit_cost, "Giá vốn thực nhập", QStringLiteral("grn-cost-%1").arg(i), content);
        col->addWidget(render_grn_line_row(lines_[i], static_cast<int>(i), r.received, r.rejected, r.unit_cost,
                                           content));
        // Any edit of a line withdraws the refusal on show. textChanged also fires for setText, so
        // the two fill buttons come through here as well whenever they really change a text.
        for (QLineEdit* e : {r.received, r.rejected, r.unit_cost})
            connect(e, &QLineEdit::textChanged, this, [this] { clear_grn_dialog_error(); });
        rows_.push_back(r);
    }

    col->addWidget(form_section_heading(QStringLiteral("Chi phí mua hàng (Landed Cost), Mã lô & Ghi chú"), content));
    landed_ = line_input({}, "VD: 500000 (phân bổ vào giá vốn WAC)", QStringLiteral("grn-landed"), content);
    batch_ = line_input({}, "VD: LOT-2026-12 (tùy chọn)", QStringLiteral("grn-batch"), content);
    note_ = line_input({}, "Ghi chú phiếu nhập kho (số vận đơn, tình trạng kiện hàng...)", QStringLiteral("grn-note"),
                       content);
    auto* landed_field = new QWidget(content);
    auto* lf = new QVBoxLayout(landed_field);
    lf->setContentsMargins(0, 0, 0, 0);
    lf->addWidget(required_label_input_field(QStringLiteral("Chi phí vận chuyển / mua hàng chưa VAT (VNĐ)"), false,
                                             landed_, landed_field));
    lf->addWidget(amount_preview_hint(landed_, landed_field));
    auto* batch_field = required_label_input_field(QStringLiteral("Mã lô / Đợt nhập (Batch)"), false, batch_, content);
    batch_field->setMinimumWidth(210);
    auto* pair = new QWidget(content);
    auto* pl = new QHBoxLayout(pair);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(12);
    pl->addWidget(landed_field, 1);
    pl->addWidget(batch_field, 1);
    col->addWidget(pair);
    col->addWidget(required_label_input_field(QStringLiteral("Ghi chú đợt nhập kho (GRN)"), false, note_, content));
    // The note carries no error: it cannot cause one.
    connect(landed_, &QLineEdit::textChanged, this, [this] { clear_grn_dialog_error(); });
    connect(batch_, &QLineEdit::textChanged, this, [this] { clear_grn_dialog_error(); });
    col->addStretch(1);
    // No height cap on the body: the dialog is sized to it below.
    QScrollArea* body = dialog_scroll_body(nullptr, content, this);
    outer->addWidget(body, 1);

    // The label contains an ampersand, which a QPushButton would otherwise take as the mark of a
    // shortcut key instead of showing it.
    ok_ = new QPushButton(literal_mnemonic_text(QStringLiteral("Xác nhận nhập kho & Giữ chỗ")), this);
    ok_->setObjectName(QStringLiteral("grn-dlg-ok"));
    set_button_style(ok_, "primary", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { submit_goods_receipt(); });
    outer->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("grn-dlg-cancel"), QStringLiteral("Hủy"), false,
                                                       ok_, this));
    // The footer helper creates the cancel button itself, so it is fetched by object name. The
    // name must stay equal to the one passed just above; if it is not found, cancel_ is null and
    // refresh() leaves it out.
    cancel_ = findChild<QPushButton*>(QStringLiteral("grn-dlg-cancel"));
    // State is applied before the size is worked out, and sizing comes last, once all the content
    // is in the layout.
    refresh();
    size_dialog_to_content(*this, *body, 760);
}

// The route for edits and the fill buttons. Submit and finish call refresh() directly, because
// they need the widgets up to date before their next step.
void GoodsReceiptDialog::schedule_refresh() { schedule_redraw(this, refresh_pending_, [this] { refresh(); }); }

// Derives the error box and both buttons from state_ alone, so it can be called at any time and
// repeated without harm. While a save is running neither button can be pressed.
void GoodsReceiptDialog::refresh() {
    error_box_->setText(state_.error ? qs(*state_.error) : QString());
    error_box_->setVisible(state_.error.has_value());
    ok_->setEnabled(!state_.saving);
    if (cancel_) cancel_->setEnabled(!state_.saving);
}

// Finds the input to focus from the wording of the refusal, so the quoted item name and the
// opening words must stay in step with the texts check_grn_submit produces. A message starting
// "Đơn giá nhập" and naming "Bolt" in quotes leads to the cost input of the Bolt line; an opening
// not listed here leads to the received quantity. When no line is named, the first line's received
// input is the fallback, or null if there are no lines.
QLineEdit* GoodsReceiptDialog::grn_field_at_fault(const std::string& message) const {
    // The line's refusals name it in quotes and start with what is wrong.
    for (std::size_t i = 0; i < rows_.size() && i < lines_.size(); ++i) {
        // The quotes are part of the search, so an item "A4" is not found in a message about "A4
        // paper". If two lines share a name, the first one is taken.
        if (message.find("\"" + lines_[i].item_name + "\"") == std::string::npos) continue;
        if (message.starts_with("Số lượng từ chối")) return rows_[i].rejected;
        if (message.starts_with("Đơn giá nhập")) return rows_[i].unit_cost;
        return rows_[i].received;
    }
    return rows_.empty() ? nullptr : rows_.front().received;
}

void GoodsReceiptDialog::clear_grn_dialog_error() {
    // Runs on every keystroke, so it leaves at once when no error is shown and no redraw is
    // scheduled.
    if (!state_.error) return;
    state_.error.reset();
    schedule_refresh();
}

// Takes the whole open quantity as good: a line with 6 open gets 6 received and 0 rejected,
// replacing whatever was typed. Unit costs are left as they are.
void GoodsReceiptDialog::fill_grn_received_with_open_qty() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Written in the format meant for input boxes, not the one used in the figures label,
        // since this text is read back on submit.
        rows_[i].received->setText(qs(format_quantity_box(lines_[i].open_qty)));
        rows_[i].rejected->setText(QStringLiteral("0"));
    }
    schedule_refresh();
}

// Clears both quantities of every line but keeps the unit costs, so a partial delivery can be
// entered from zero without retyping prices.
void GoodsReceiptDialog::zero_grn_quantities() {
    for (RowInputs& r : rows_) {
        r.received->setText(QStringLiteral("0"));
        r.rejected->setText(QStringLiteral("0"));
    }
    schedule_refresh();
}

// Nothing is sent unless the lines and the landed cost both read correctly. The guard ignores a
// second press while a save is running, and does nothing if the view is already gone.
void GoodsReceiptDialog::submit_goods_receipt() {
    if (state_.saving || !view_) return;
    std::vector<GrnRowTexts> texts;
    texts.reserve(rows_.size());
    for (const RowInputs& r : rows_) texts.push_back({text_of(r.received), text_of(r.rejected), text_of(r.unit_cost)});
    auto checked = check_grn_submit(lines_, texts);
    const Result<std::int64_t> landed = read_money_field(text_of(landed_), "Chi phí vận chuyển / mua hàng chưa VAT");
    if (!checked || !landed) {
        // Both checks have run, but one message is shown: a fault in the lines goes first, and the
        // landed cost is reported only when the lines are in order.
        state_.error = !checked ? checked.error().message : landed.error().message;
        // Must come before the reveal, which needs the box already visible and holding its text.
        refresh();
        reveal_dialog_error(error_box_, !checked ? grn_field_at_fault(*state_.error) : landed_);
        return;
    }
    b2b::GoodsReceiptRequest request;
    request.po_id = po_id_;
    request.lines = std::move(*checked);
    request.note = trim_text(text_of(note_));
    request.event_key = event_key_;
    const std::string batch = trim_text(text_of(batch_));
    // Set before the action starts, so the buttons are already disabled when it is under way and
    // finish_goods_receipt, which resets the flag, cannot be overtaken by this assignment.
    state_.saving = true;
    state_.error.reset();
    refresh();
    // The dialog deletes itself when closed, which may happen before the result arrives. The
    // guarded pointer turns null then, where a captured this would dangle.
    QPointer<GoodsReceiptDialog> self(this);
    view_->start_procurement_action<b2b::GoodsReceiptOutcome>(
        ProcurementAction::GoodsReceipt,
        [db = view_->database, request, landed = *landed, batch](const ProcurementActionContext& ctx) {
            return receive_goods_action(db, ctx, request, landed, batch);
        },
        [self](ProcurementView& v, Result<b2b::GoodsReceiptOutcome> result) {
            if (self) {
                self->finish_goods_receipt(result);
            } else if (result) {
                v.reload_procurement_data();  // closed meanwhile: the receipt is in
            }
        });
}

// A failure leaves the dialog open with everything typed still in place and the buttons enabled
// again, so the user can correct and resubmit. Success closes it, and only then announces the
// receipt.
void GoodsReceiptDialog::finish_goods_receipt(const Result<b2b::GoodsReceiptOutcome>& result) {
    state_.saving = false;
    if (!result) {
        const std::string text = "Lỗi nhập kho theo PO (GRN): " + result.error().message;
        state_.error = text;
        refresh();
        if (view_ && view_->hooks.notify_error) view_->hooks.notify_error(qs(text));
        return;
    }
    state_.error.reset();
    // What is needed after close() is copied into locals first, because closing hands the dialog
    // over for deletion. Code added below close() should keep to these locals and not use members.
    QPointer<ProcurementView> v = view_;
    const QString message = qs(grn_success_text(po_code_, *result));
    const bool offer_dn = grn_offers_delivery_note(*result);
    if (v) v->reload_procurement_data();
    close();
    if (!v) return;
    if (offer_dn) {
        // The button on the toast may be pressed long after this function has returned, so the
        // view is held by a guarded pointer and tested again at that moment.
        auto follow_up = std::make_shared<const std::function<void(QWidget*)>>([v](QWidget*) {
            if (v) v->show_delivery_notes_event();
        });
        push_next_step_toast(v->window(), message, QStringLiteral("Lập Phiếu xuất (DN)"), follow_up);
    } else if (v->hooks.notify_success) {
        v->hooks.notify_success(message);
    }
}

// Returns null whenever no dialog was opened, so callers must test the result. The cases that
// refuse with a reason tell the user themselves; Nothing stays silent.
GoodsReceiptDialog* open_goods_receipt_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po) {
    switch (grn_opening_for(view.permissions(), po)) {
        case GrnOpening::Nothing: return nullptr;
        case GrnOpening::DraftWarning:
            if (view.hooks.warn) view.hooks.warn(qs(grn_draft_warning_text(po.order.po_code)));
            return nullptr;
        case GrnOpening::AllReceived:
            push_info_toast(view.window(), qs(grn_all_received_text(po.order.po_code)));
            return nullptr;
        case GrnOpening::Open: break;
    }
    auto* dialog = new GoodsReceiptDialog(view, po, view.window());
    // The dialog owns its own lifetime from here and is deleted on closing, so a caller should not
    // delete the returned pointer or keep it unguarded. open() returns at once, without waiting
    // for the user to finish.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
