/*
 * Turns an open quotation, or part of it, into a sales order through a dialog.
 * open_convert_so_dialog reads the ordered quantities, asks convert_opening_refusal whether the
 * quotation may be converted at all, then copies what the dialog needs into a ConvertOpening.
 * Inside the dialog, ticks and the express flag live in a shared state object while quantities
 * live in the input boxes; each change clears the error and redraws from a new estimate. The
 * estimate is lenient because it follows half-typed text, whereas submit reads the same ticks and
 * texts again strictly through read_convert_selection. The conversion then runs as a task on
 * copied values, and its completion step updates the view if that still exists. Ticks, boxes and
 * quotation lines are matched by position, so their order must stay the same.
 */
#include "ui/quote_builder/dialogs/convert_so_dialog.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <limits>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/b2b_ops/local_wipe.h"
#include "models/money.h"
#include "models/permissions.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/builder_ui/header_bar.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/dialogs/dialog_tasks.h"
#include "ui/quote_builder/dialogs/so_detail_dialog.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {
// At or below this a quantity counts as zero: the line is left out of the estimate and of the
// request, and a quotation quantity this small is not divided by.
constexpr double kZeroQty = 1e-9;
// Tolerance for comparing quantities after subtraction. With 0.3 quoted and 0.1 + 0.2 ordered,
// floating point can leave a tiny remainder, which must not keep the line open.
constexpr double kOpenQty = 1e-6;

// Lenient reading for the live estimate: a missing box, unreadable text or a non-finite number
// gives 0, so half-typed input drops the line from the total without raising an error.
// read_convert_selection does the strict reading.
double typed_qty(const std::vector<std::string>& texts, std::size_t i) {
    if (i >= texts.size()) return 0.0;
    const double v = quantity_field_value(texts[i]).value_or(0.0);
    return std::isfinite(v) ? v : 0.0;
}
}  // namespace

// Returns one entry per quotation line in the same order, including lines that cannot be
// converted; the dialog uses that position as the row index. With 10 quoted and 4 ordered, 6
// remain; with 12 ordered, the clamp gives 0 and the line is not eligible.
std::vector<ConvertLine> convert_lines(const std::vector<QuoteItem>& lines, const OrderedQtyMap& ordered,
                                       std::string_view today) {
    std::vector<ConvertLine> out;
    for (const QuoteItem& item : lines) {
        ConvertLine l;
        l.item = item;
        // Ordered quantities are keyed by stored line id, so a line with an id below 1 is not
        // looked up and keeps l.ordered at its initial value.
        if (item.id >= 1)
            if (auto it = ordered.find(item.id); it != ordered.end()) l.ordered = std::max(it->second, 0.0);
        l.remaining = std::max(0.0, item.quantity - l.ordered);
        // Blocking is separate from the remaining quantity: a line may be both fully ordered and
        // blocked. There are three causes, and line_row relies on that when it picks the badge,
        // treating whatever is not one of the two sourcing states as an expired price date.
        l.blocked = item.sourcing_status == SourcingStatus::PendingSourcing ||
                    item.sourcing_status == SourcingStatus::NoSource ||
                    date_text_is_before_day(item.price_valid_until, today);
        l.eligible = l.remaining > kOpenQty && !l.blocked;
        out.push_back(std::move(l));
    }
    return out;
}

// Returns the reason why the dialog must not open, or nothing when it may. The order of the checks
// decides which reason the user reads: general refusals, then no eligible line, then the
// quotation's status, and finally the price refusal put aside at the start.
std::optional<std::string> convert_opening_refusal(UserRole role, const Quote& quote,
                                                   const std::vector<QuoteItem>& lines,
                                                   const OrderedQtyMap& ordered, bool dirty, std::string_view today,
                                                   bool copy_holds_costs) {
    // A seller's unapproved prices are said last: a quotation that cannot
    // be converted for another reason first names that one.
    std::optional<std::string> unapproved;
    if (auto refusal = convert_refusal(role, quote, lines, ordered, dirty, today, copy_holds_costs)) {
        // Any refusal that is not about prices ends the check here. A price refusal is kept and
        // the remaining checks still run, since one of them may give a reason that has to be named
        // first.
        if (!is_conversion_price_refusal(*refusal)) return refusal;
        unapproved = std::move(refusal);
    }
    const auto rows = convert_lines(lines, ordered, today);
    if (std::none_of(rows.begin(), rows.end(), [](const ConvertLine& l) { return l.eligible; })) {
        // Only lines with quantity left are asked for their problem, so a line already ordered in
        // full is not named as the obstacle. The first problem found is shown, with a general
        // sentence when there is none.
        std::vector<QuoteItem> open;
        for (const auto& l : rows)
            if (l.remaining > kOpenQty) open.push_back(l.item);
        const auto unready = list_unready_quote_lines(open, today);
        return fmt::format("Không thể chốt Đơn hàng (SO): {}",
                           unready.empty() ? std::string("Chưa có dòng hàng đủ điều kiện chốt đơn.") : unready.front());
    }
    switch (quote.status) {
        case QuoteStatus::PendingApproval:
        case QuoteStatus::Rejected:
        case QuoteStatus::Expired:
        case QuoteStatus::Superseded:
            return fmt::format("Không thể chốt Đơn hàng từ báo giá ở trạng thái {}.", quote_status_label(quote.status));
        default: break;
    }
    // Empty when no price refusal was put aside, which lets the dialog open.
    return unapproved;
}

// Estimates the order total with VAT for the ticked lines and counts those with a quantity above
// zero. It does not check eligibility or the remaining quantity: typing 12 where 6 remain still
// raises the figure, and read_convert_selection refuses it on submit.
ConvertEstimate convert_estimate(const std::vector<ConvertLine>& lines, const std::vector<bool>& selected,
                                 const std::vector<std::string>& qty_texts, bool discount_is_amount,
                                 std::int64_t discount_value) {
    std::vector<QuoteItem> items;
    std::vector<std::int64_t> values;
    for (const auto& l : lines) {
        items.push_back(l.item);
        // Weights come from all lines at their full quoted quantity, not just the ticked ones.
        // Otherwise ticking a single line would load the whole quotation's discount onto it.
        // Negative line totals weigh 0.
        values.push_back(std::max<std::int64_t>(line_total_for(l.item.unit_price, l.item.quantity), 0));
    }
    const QuoteTotals totals = compute_quote_totals(items, discount_is_amount, discount_value);
    const std::vector<std::int64_t> shares = apportion_amount_by_weights(values, totals.discount_amount);
    ConvertEstimate e;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double q = typed_qty(qty_texts, i);
        // Both vectors may be shorter than the lines; a missing tick counts as unticked.
        if (i >= selected.size() || !selected[i] || !(q > kZeroQty)) continue;
        const double full = lines[i].item.quantity;
        std::int64_t net = 0;
        if (full > kZeroQty) {
            // Say two lines are worth 1,000,000 and 3,000,000 and their discount shares are
            // 100,000 and 300,000. The second has a net of 2,700,000; converting 5 of its 10 units
            // gives 1,350,000, and 10% VAT brings that to 1,485,000. The net is floored at 0 in
            // case the share exceeds the line's value.
            net = std::max<std::int64_t>(values[i] - (i < shares.size() ? shares[i] : 0), 0);
            // A quantity equal to the quoted one within the tolerance keeps the integer net as it
            // is, so converting a full line does not go through floating point and rounding.
            if (std::abs(q - full) > kOpenQty) net = static_cast<std::int64_t>(std::llround(q / full * static_cast<double>(net)));
        } else {
            // With a quoted quantity of zero there is no ratio to scale by, so the typed quantity
            // is priced directly, without a discount share. Lines like this are not eligible in
            // convert_lines, so the dialog does not tick them.
            net = std::max<std::int64_t>(std::llround(q * static_cast<double>(lines[i].item.unit_price)), 0);
        }
        // VAT is rounded line by line on the discounted net, before summing. The saturating
        // additions keep huge amounts from overflowing the 64-bit total.
        e.total = add_money_saturating(e.total, add_money_saturating(net, percent_of_amount_rounded(net, lines[i].item.vat_percent)));
        ++e.counted;
    }
    return e;
}

// Strict counterpart of the estimate: the first bad line ends the reading with an error and
// nothing is returned in part. Error texts carry the line's 1-based position in the whole list,
// not among the ticked lines, because submit finds the input box to focus from that number.
Result<std::vector<b2b::QuoteLineSelection>> read_convert_selection(const std::vector<ConvertLine>& lines,
                                                                    const std::vector<bool>& selected,
                                                                    const std::vector<std::string>& qty_texts) {
    std::vector<b2b::QuoteLineSelection> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Eligibility is tested again here, so a stray tick on a blocked or fully ordered line
        // cannot reach the request.
        if (!lines[i].eligible || i >= selected.size() || !selected[i]) continue;
        // A ticked line whose quantity does not read is refused, never left out.
        const double q = ZTRY(read_quantity_field(i < qty_texts.size() ? qty_texts[i] : std::string(),
                                                  fmt::format("SL chốt dòng #{}", i + 1)));
        ZTRY(check_whole_unit_quantity(q, lines[i].item.unit, fmt::format("SL chốt dòng #{}", i + 1)));
        // The tolerance lets the prefilled remainder pass even if its text form differs from the
        // stored number in the last digits. With 2.5 left, 2.5000005 passes and 2.6 is refused.
        if (q > lines[i].remaining + kOpenQty)
            return fail(fmt::format("SL chốt dòng #{} ({}) vượt quá SL còn lại có thể chốt ({}).", i + 1,
                                    format_quantity(q), format_quantity(lines[i].remaining)));
        // A ticked line with quantity 0 is dropped without an error; when that leaves no line at
        // all, the check below refuses the selection.
        if (q > kZeroQty) out.push_back({lines[i].item.id, q});
    }
    if (out.empty()) return fail("Vui lòng chọn ít nhất 1 dòng có SL > 0.");
    return out;
}

namespace {

// Held through a shared pointer by both the base dialog and ConvertSoDialog, so the two see the
// same error and choices. The selected vector has one entry per line of ConvertOpening.
struct ConvertSoDialogState : ViewDialogState {
    std::vector<bool> selected;
    bool express = false;
};

// Copies taken when the dialog opens. Titles, estimates and limits are worked out from these, so a
// later change in the builder does not shift lines under the open dialog.
struct ConvertOpening {
    std::int64_t quote_id = 0;
    std::string reference;  // code.version
    std::string customer_name;
    std::string receiver;
    bool discount_is_amount = false;
    std::int64_t discount_value = 0;
    std::vector<ConvertLine> lines;
    AvailableStockMap stock;
    std::optional<b2b::CustomerCreditSummary> credit;
    bool express_allowed = false;
    UserRole role = UserRole::Sales;
    std::string display_name;
};

class ConvertSoDialog final : public ViewDialog {
public:
    // The base class is initialised first and gets its own copy of the state pointer; only then
    // does st_ take the argument by move. The body is built once here, while texts that depend on
    // the mode or on the quantities are filled in by refresh_controls.
    ConvertSoDialog(QuotesView& view, ConvertOpening opening, std::shared_ptr<ConvertSoDialogState> state)
        : ViewDialog(view, QString::fromLatin1(kConvertSoDialogId), 760, state),
          st_(std::move(state)),
          op_(std::move(opening)) {
        // Eligible lines start ticked. This also gives selected the same length as op_.lines,
        // which later code relies on when it indexes without a bounds check; the state must
        // therefore arrive with an empty vector.
        for (const auto& l : op_.lines) st_->selected.push_back(l.eligible);
        // An empty slot at the top of the body. Replacing the header inside it keeps the header
        // above the other controls.
        header_holder_ = new QVBoxLayout();
        body()->addLayout(header_holder_);
        // Both mode buttons exist or neither does. Without them the pointers stay null and the
        // dialog remains in standard mode, so refresh_controls tests one pointer for the pair.
        if (op_.express_allowed) {
            auto* modes = new QHBoxLayout();
            modes->addWidget(new QLabel(QStringLiteral("Chế độ chốt:")));
            mode_std_ = new QPushButton(QStringLiteral("Chốt Đơn hàng (SO)"));
            mode_std_->setObjectName(QStringLiteral("so-conv-mode-std"));
            // Qt reads a single & in button text as a shortcut marker and hides it, hence the
            // conversion that keeps it visible.
            mode_express_ = new QPushButton(literal_mnemonic_text(QStringLiteral("Chốt SO & Xuất giao ngay")));
            mode_express_->setObjectName(QStringLiteral("so-conv-mode-express"));
            connect(mode_std_, &QPushButton::clicked, this, [this] { set_express(false); });
            connect(mode_express_, &QPushButton::clicked, this, [this] { set_express(true); });
            modes->addWidget(mode_std_);
            modes->addWidget(mode_express_);
            modes->addStretch(1);
            body()->addLayout(modes);
        }
        mode_note_ = new QLabel();
        mode_note_->setObjectName(QStringLiteral("so-conv-note"));
        mode_note_->setWordWrap(true);
        body()->addWidget(mode_note_);
        body()->addWidget(error_box());

        body()->addWidget(form_section_heading(QStringLiteral("Thông tin Đơn hàng & Thanh toán")));
        po_ = new QLineEdit();
        po_->setObjectName(QStringLiteral("so-conv-po"));
        po_->setPlaceholderText(QStringLiteral("VD: PO-KH-2026-088"));
        deposit_ = new QLineEdit(QStringLiteral("0"));
        deposit_->setObjectName(QStringLiteral("so-conv-deposit"));
        deposit_->setPlaceholderText(QStringLiteral("0 (VNĐ)"));
        auto* money_row = new QHBoxLayout();
        QWidget* po_field = required_label_input_field(QStringLiteral("Số PO khách hàng"), false, po_);
        po_field->setFixedWidth(200);
        money_row->addWidget(po_field);
        auto* deposit_block = new QWidget();
        auto* dl = new QHBoxLayout(deposit_block);
        dl->setContentsMargins(0, 0, 0, 0);
        // The input gives way first so the percent chips always fit the row.
        deposit_->setMinimumWidth(140);
        deposit_->setMaximumWidth(200);
        dl->addWidget(deposit_, 1);
        for (std::int64_t p : kSoDepositPercents) {
            auto* chip = new QPushButton(literal_mnemonic_text(qstr(fmt::format("{}%", p))));
            chip->setObjectName(qstr(fmt::format("so-conv-dep-pct-{}", p)));
            set_button_style(chip, "outline", "xs");
            connect(chip, &QPushButton::clicked, this, [this, p] {
                // The percentage is taken once, from the estimate at the moment of the click, and
                // written as a plain amount. Changing quantities later leaves the deposit as it
                // is, and submit compares it with the total valid then.
                deposit_->setText(deposit_input_text(deposit_amount_for_percent(estimate().total, p)));
                st_->error.reset();
                redraw();
            });
            deposit_chips_.push_back(chip);
            dl->addWidget(chip);
        }
        dl->addStretch(1);
        // Left empty on purpose: the label's text depends on the mode and is set in
        // refresh_controls.
        deposit_field_ = new QLabel();
        auto* deposit_col = new QVBoxLayout();
        deposit_col->addWidget(deposit_field_);
        deposit_col->addWidget(deposit_block);
        money_row->addLayout(deposit_col, 1);
        body()->addLayout(money_row);
        receiver_ = new QLineEdit(qstr(op_.receiver));
        receiver_->setObjectName(QStringLiteral("so-conv-receiver"));
        receiver_->setPlaceholderText(QStringLiteral("Họ tên người nhận hàng"));
        receiver_field_ = required_label_input_field(QStringLiteral("Người nhận hàng (Biên bản bàn giao)"), false, receiver_);
        body()->addWidget(receiver_field_);
        note_ = new QLineEdit();
        note_->setObjectName(QStringLiteral("so-conv-order-note"));
        note_->setPlaceholderText(QStringLiteral("Ghi chú đơn hàng..."));
        body()->addWidget(required_label_input_field(QStringLiteral("Ghi chú đơn hàng"), false, note_));

        auto* buttons = new QWidget();
        auto* bl = new QHBoxLayout(buttons);
        bl->setContentsMargins(0, 0, 0, 0);
        select_all_ = new QPushButton(QStringLiteral("Chọn tất cả"));
        select_all_->setObjectName(QStringLiteral("so-conv-select-all"));
        deselect_all_ = new QPushButton(QStringLiteral("Bỏ chọn"));
        deselect_all_->setObjectName(QStringLiteral("so-conv-deselect-all"));
        set_button_style(select_all_, "ghost", "xs");
        set_button_style(deselect_all_, "ghost", "xs");
        connect(select_all_, &QPushButton::clicked, this, [this] {
            // Ticks eligible lines only and does not touch the quantity boxes, so an amount typed
            // earlier is used again.
            for (std::size_t i = 0; i < op_.lines.size(); ++i) st_->selected[i] = op_.lines[i].eligible;
            changed();
        });
        connect(deselect_all_, &QPushButton::clicked, this, [this] {
            std::fill(st_->selected.begin(), st_->selected.end(), false);
            changed();
        });
        lines_caption_ = new QLabel();
        lines_caption_->setObjectName(QStringLiteral("so-conv-lines-caption"));
        lines_caption_->setStyleSheet(QStringLiteral("font-weight: 600;"));
        bl->addWidget(lines_caption_, 1);
        bl->addWidget(select_all_);
        bl->addWidget(deselect_all_);
        body()->addWidget(buttons);
        // line_row appends to checks_ and qty_inputs_, so it has to run once per line in ascending
        // order. Both vectors must be full before refresh_controls indexes them.
        for (std::size_t i = 0; i < op_.lines.size(); ++i) body()->addWidget(line_row(i));
        body()->addStretch(1);
        set_footer({QStringLiteral("so-conv-cancel"), QStringLiteral("Hủy"), QStringLiteral("so-conv-ok"),
                    QStringLiteral("Xác nhận Chốt SO"), QStringLiteral("Đang chốt đơn...")});
    }

protected:
    QString primary_label() const override {
        return st_->express ? QStringLiteral("Chốt & Xuất giao ngay") : QStringLiteral("Xác nhận Chốt SO");
    }
    // Uses the lenient estimate, so one readable line is enough. With two lines ticked and one
    // quantity unreadable the count is 1, and submit then refuses and points at the bad box.
    bool can_submit() const override { return estimate().counted > 0; }

    // Brings the widgets in line with the shared state and the typed quantities. Apart from the
    // header, widgets are updated in place, because rebuilding an input would lose its cursor and
    // text while the user is typing.
    void refresh_controls() override {
        const ConvertEstimate e = estimate();
        const std::size_t eligible =
            static_cast<std::size_t>(std::count_if(op_.lines.begin(), op_.lines.end(), [](const auto& l) { return l.eligible; }));
        setWindowTitle(qstr(st_->express ? fmt::format("Chốt & Xuất giao ngay (1 chạm) — {}", op_.reference)
                                         : fmt::format("Chốt Đơn hàng (SO) — {}", op_.reference)));
        // The header's figures follow the typed quantities: a new header, the old one retired.
        if (header_) retire_widget(header_);
        auto* h = new QWidget();
        auto* hl = new QVBoxLayout(h);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(dialog_title_header(
            QStringLiteral("SO"),
            st_->express ? QStringLiteral("Chốt & Xuất giao ngay (1 chạm)") : QStringLiteral("Chốt Đơn đặt hàng bán (SO)"),
            qstr(fmt::format("Khách hàng: {}", op_.customer_name)),
            {{QStringLiteral("Báo giá gốc"), qstr(op_.reference)},
             {QStringLiteral("Dòng chốt"), qstr(fmt::format("{}/{}", format_count(e.counted), format_count(op_.lines.size())))},
             {QStringLiteral("Tổng gồm VAT"), qstr(fmt::format("~{} đ", format_thousands_dot(e.total)))}}));
        // Without a credit summary the warning is switched off through the mode.
        const std::uint8_t mode = op_.credit ? 0 : kCreditWarningOffMode;
        const auto warning = build_credit_warning_text(mode, op_.credit, e.total);
        // The same text is built a second time for the largest 64-bit amount, and the panel
        // builder receives both. The current one is an empty string when no warning applies, and a
        // null panel adds nothing to the header.
        const auto widest = build_credit_warning_text(mode, op_.credit, std::numeric_limits<std::int64_t>::max());
        if (QWidget* panel = build_so_credit_warning_or_room(qstr(warning.value_or(std::string())),
                                                             qstr(widest.value_or(std::string()))))
            hl->addWidget(panel);
        header_ = h;
        header_holder_->addWidget(h);

        if (mode_std_) {
            set_button_style(mode_std_, st_->express ? "outline" : "primary", "sm");
            set_button_style(mode_express_, st_->express ? "primary" : "outline", "sm");
        }
        mode_note_->setText(st_->express
                                ? QStringLiteral("Luồng Nhanh 1 chạm: Tạo Đơn hàng (SO) và lập Phiếu xuất kho (DN) ngay lập "
                                                 "tức. Toàn bộ hàng phải sẵn kho và không yêu cầu đặt cọc.")
                                : QStringLiteral("Hỗ trợ chốt một phần (chọn dòng & điều chỉnh SL thực chốt). Hệ thống tự "
                                                 "động giữ chỗ tồn khả dụng và đánh dấu các phiên bản cũ cùng mã là Đã thay thế."));
        deposit_field_->setText(st_->express ? QStringLiteral("Tiền cọc (Luồng nhanh = 0 đ)")
                                             : QStringLiteral("Tiền cọc yêu cầu (VNĐ)"));
        // Express mode disables the deposit box without clearing it. Submit takes 0 there whatever
        // the text says, and the amount is back in use after switching to standard mode.
        deposit_->setEnabled(!st_->express);
        for (QPushButton* chip : deposit_chips_) chip->setVisible(!st_->express);
        receiver_field_->setVisible(st_->express);
        lines_caption_->setText(qstr(fmt::format("Chọn hạng mục chốt ({}/{} dòng khả dụng)", format_count(e.counted), eligible)));
        // Stays true when no line is eligible, which is why the button below also requires an
        // eligible count above 0.
        bool all_selected = true;
        for (std::size_t i = 0; i < op_.lines.size(); ++i)
            if (op_.lines[i].eligible && !st_->selected[i]) all_selected = false;
        select_all_->setEnabled(eligible > 0 && !all_selected);
        deselect_all_->setEnabled(e.counted > 0);
        for (std::size_t i = 0; i < op_.lines.size(); ++i) {
            checks_[i]->setEnabled(op_.lines[i].eligible);
            // setChecked does not emit clicked, the signal line_row listens to, so this update
            // does not call changed() and start another redraw.
            checks_[i]->setChecked(st_->selected[i]);
            qty_inputs_[i]->setEnabled(op_.lines[i].eligible && st_->selected[i]);
        }
    }

    // Checks the lines first, then the deposit, and stops at the first refusal with the focus on
    // the box concerned. The request is filled only after both have passed.
    void submit() override {
        QuotesView* v = view();
        if (!v) return;
        auto picked = read_convert_selection(op_.lines, st_->selected, qty_texts());
        if (!picked) {
            // A refused quantity names its line ("SL chốt dòng #3"): that line's box takes the focus.
            const std::string& message = picked.error().message;
            // Messages count lines from 1 and object names from 0: "#3" leads to so-conv-qty-2.
            // The pointer stays null when the message names no line or no such box is found.
            QWidget* line_qty = nullptr;
            if (const std::optional<std::size_t> line = read_line_number_in_message(message))
                line_qty = findChild<QLineEdit*>(QStringLiteral("so-conv-qty-%1").arg(*line - 1));
            show_error(message, line_qty);
            return;
        }
        const Result<std::int64_t> deposit =
            st_->express ? Result<std::int64_t>(0) : read_money_field(deposit_->text().toStdString(), "Tiền cọc yêu cầu");
        if (!deposit) {
            show_error(deposit.error().message, deposit_);
            return;
        }
        // A deposit is part of what the order costs, never more than all of it.
        if (const std::int64_t total = estimate().total; *deposit > total) {
            // A deposit equal to the total is accepted. For an estimate of 1,485,000, a deposit of
            // 1,485,000 passes and 1,485,001 is refused.
            show_error(fmt::format("Tiền cọc yêu cầu ({} đ) vượt quá tổng giá trị đơn hàng ({} đ).",
                                   format_thousands_dot(*deposit), format_thousands_dot(total)),
                       deposit_);
            return;
        }
        b2b::QuoteConversionRequest request;
        request.quote_id = op_.quote_id;
        request.lines = std::move(*picked);
        request.customer_po_no = po_->text().trimmed().toStdString();
        request.receiver_name = receiver_->text().trimmed().toStdString();
        request.note = note_->text().trimmed().toStdString();
        request.express = st_->express;
        request.deposit_amount = *deposit;
        zarem::Actor actor = quotes_view_actor(*v);
        const UserRole view_role = v->role;
        const std::string display = op_.display_name;
        const UserRole role_at_open = op_.role;
        // The work function captures copies only and does not reach back into the view or the
        // dialog. It is mutable because the actor's name and role are completed from the session
        // inside it.
        start_task(
            this,
            [db = v->database, actor, view_role, display, request]() mutable -> Result<b2b::QuoteConversionResult> {
                const cloud::CloudSession session = ZTRY(session_for_local_write("chốt Đơn hàng (SO)"));
                actor.name = actor_name_or_local(display, session);
                // A view opened as Sales stays Sales even if the session carries a higher role;
                // for other views the session's effective role replaces the one in the copied
                // actor.
                actor.role = view_role == UserRole::Sales ? UserRole::Sales : cloud::effective_cloud_role(session);
                auto done = b2b::convert_quote_to_sales_order(db, actor, request);
                // Sync is scheduled only after a successful conversion; a refused one has nothing
                // new to send.
                if (done) cloud::schedule_cloud_auto_sync();
                return done;
            },
            [role_at_open, quote_id = op_.quote_id](ConvertSoDialog& d, Result<b2b::QuoteConversionResult> r) {
                if (!r) {
                    // The error is filtered for the role the dialog was opened with before it
                    // appears in either the dialog or the toast. Both must use the filtered text.
                    const std::string text = filter_text_lines_for_role(role_at_open, r.error().message);
                    d.show_error(text);
                    if (is_margin_approval_error(text)) push_warning_toast(d.toast_window(), qstr(text));
                    else push_error_toast(d.toast_window(), qstr(fmt::format("Không thể chốt Đơn hàng: {}", text)));
                    return;
                }
                // The view may have been closed while the task ran, so it is held through a
                // QPointer and tested before use. The builder's status is changed only if it still
                // shows the converted quotation; the user may have opened another one.
                QPointer<QuotesView> view = d.view();
                if (view && d.view_epoch_unchanged()) {
                    if (view->builder().quote().id == quote_id) {
                        view->builder().mark_stored_status(QuoteStatus::Approved);
                    }
                    switch_quotes_view_tab(*view, kSalesOrderTab);
                    reload_quotes_view_data(*view);
                }
                // Fetched before accept() closes the dialog, because the toast is pushed after
                // that and needs a window of its own.
                QWidget* window = d.toast_window();
                d.accept();
                const b2b::SalesOrderBundle order = r->order;
                std::string text = fmt::format("Đã chốt Đơn hàng {}", order.order.so_code);
                if (r->delivery_note) text += fmt::format(" + Xuất giao ngay {}", r->delivery_note->note.dn_code);
                if (r->superseded_count > 0)
                    text += fmt::format(" (đã chuyển {} phiên bản cũ sang Đã thay thế)", format_count(r->superseded_count));
                text += ".";
                const bool warehouse = role_at_open == UserRole::Admin || role_at_open == UserRole::Manager ||
                                       role_at_open == UserRole::Purchasing;
                // Offers the delivery note as the next step to the three warehouse roles, unless
                // express mode has already produced one. Otherwise the toast opens the order's
                // details. The same flag picks the button text and the action, so the two agree.
                const bool create_dn = warehouse && !r->delivery_note;
                // The toast can be clicked long after the dialog is gone, so the action owns a
                // copy of the order and tests the view again.
                auto follow_up = std::make_shared<const std::function<void(QWidget*)>>([view, order, create_dn](QWidget*) {
                    if (!view) return;
                    if (create_dn) {
                        ShellRequest req;
                        req.kind = ShellRequest::Kind::CreateDeliveryNoteForOrder;
                        req.id = order.order.id;
                        req.code = order.order.so_code;
                        emit_shell_event(*view, req);
                    } else {
                        open_so_detail_dialog(*view, order);
                    }
                });
                push_next_step_toast(window, qstr(text),
                                     create_dn ? QStringLiteral("Lập Phiếu xuất (DN)") : QStringLiteral("Mở Chi tiết SO"),
                                     std::move(follow_up));
            });
    }

private:
    ConvertEstimate estimate() const {
        return convert_estimate(op_.lines, st_->selected, qty_texts(), op_.discount_is_amount, op_.discount_value);
    }
    // Reads the boxes in line order, so entry i belongs to op_.lines[i].
    std::vector<std::string> qty_texts() const {
        std::vector<std::string> out;
        for (QLineEdit* input : qty_inputs_) out.push_back(input->text().toStdString());
        return out;
    }
    // Common path for edits to ticks, quantities and mode: an earlier error no longer fits the new
    // input and is cleared before redrawing.
    void changed() {
        st_->error.reset();
        redraw();
    }
    void set_express(bool on) {
        st_->express = on;
        changed();
    }

    // Builds the row for line i and records its checkbox and quantity box. Ineligible lines get a
    // row too, dimmed and with a badge, which keeps positions equal to those in op_.lines.
    QWidget* line_row(std::size_t i) {
        const ConvertLine& l = op_.lines[i];
        auto* row = new QWidget();
        row->setObjectName(indexed_id("so-conv-line", i));
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 2, 0, 2);
        auto* check = new QCheckBox();
        check->setObjectName(indexed_id("so-line-chk", i));
        connect(check, &QCheckBox::clicked, this, [this, i](bool on) {
            if (!op_.lines[i].eligible) return;
            st_->selected[i] = on;
            changed();
        });
        checks_.push_back(check);
        rl->addWidget(check);
        auto* texts = new QVBoxLayout();
        auto* name = new QLabel(qstr(l.item.item_name));
        name->setObjectName(indexed_id("so-conv-name", i));
        name->setTextFormat(Qt::PlainText);
        // A name of 168 characters goes on to more lines: on one it set the
        // dialog's width past the window and squeezed the quantity boxes.
        name->setWordWrap(true);
        texts->addWidget(name);
        // A line without a catalogue item is labelled as outside stock; one with a catalogue item
        // but no stock entry shows 0 available.
        std::string availability = "Ngoài kho";
        if (l.item.catalog_item_id) {
            auto it = op_.stock.find(*l.item.catalog_item_id);
            availability = fmt::format("Khả dụng: {}", format_quantity(it == op_.stock.end() ? 0.0 : it->second));
        }
        // The ordered and remaining figures appear only once something has been ordered: 10 quoted
        // with 4 ordered shows 4 and 6, while an untouched line shows just its quantity, price and
        // availability.
        std::string caption =
            l.ordered > kOpenQty
                ? fmt::format("BG: {} {} • Đã chốt: {} • Còn: {} • {} đ • {}", format_quantity(l.item.quantity), l.item.unit,
                              format_quantity(l.ordered), format_quantity(l.remaining),
                              format_thousands_dot(l.item.unit_price), availability)
                : fmt::format("BG: {} {} • {} đ • {}", format_quantity(l.item.quantity), l.item.unit,
                              format_thousands_dot(l.item.unit_price), availability);
        auto* cap = new QLabel(qstr(caption));
        cap->setObjectName(indexed_id("so-conv-caption", i));
        cap->setTextFormat(Qt::PlainText);
        cap->setWordWrap(true);
        texts->addWidget(cap);
        rl->addLayout(texts, 1);
        const char* badge_text = nullptr;
        // Fully ordered is tested before blocked, so a finished line whose price has since expired
        // is shown as finished and not as a problem.
        if (l.remaining <= kOpenQty) badge_text = "Đã chốt đủ";
        else if (l.blocked)
            badge_text = l.item.sourcing_status == SourcingStatus::PendingSourcing ? "Chờ hỏi giá"
                         : l.item.sourcing_status == SourcingStatus::NoSource      ? "Không nguồn"
                                                                                   : "Hết hạn giá NCC";
        if (badge_text) {
            QWidget* b = tone_badge_static(badge_text, BadgeTone::Warning);
            b->setObjectName(indexed_id("so-conv-badge", i));
            rl->addWidget(b);
        }
        // Prefilled with what is left, so an untouched row converts the whole remainder; the user
        // lowers it for a partial order.
        auto* qty = new QLineEdit(qstr(format_quantity_box(l.remaining)));
        qty->setObjectName(indexed_id("so-conv-qty", i));
        qty->setPlaceholderText(QStringLiteral("SL chốt"));
        qty->setFixedWidth(90);
        // The estimate follows what is typed; the input itself is never rebuilt.
        connect(qty, &QLineEdit::textEdited, this, [this] { changed(); });
        qty_inputs_.push_back(qty);
        rl->addWidget(qty);
        if (!l.eligible) {
            auto* dim = new QGraphicsOpacityEffect(row);
            dim->setOpacity(0.6);
            row->setGraphicsEffect(dim);
        }
        return row;
    }

    std::shared_ptr<ConvertSoDialogState> st_;
    // Not refreshed while the dialog is open.
    ConvertOpening op_;
    QVBoxLayout* header_holder_ = nullptr;
    // A QPointer, so it turns null by itself if the retired header is deleted before the next
    // redraw.
    QPointer<QWidget> header_;
    QPushButton* mode_std_ = nullptr;
    QPushButton* mode_express_ = nullptr;
    QLabel* mode_note_ = nullptr;
    QLineEdit* po_ = nullptr;
    QLineEdit* deposit_ = nullptr;
    QLabel* deposit_field_ = nullptr;
    std::vector<QPushButton*> deposit_chips_;
    QLineEdit* receiver_ = nullptr;
    QWidget* receiver_field_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLabel* lines_caption_ = nullptr;
    QPushButton* select_all_ = nullptr;
    QPushButton* deselect_all_ = nullptr;
    // checks_ and qty_inputs_ run parallel to op_.lines and st_->selected; index i means the same
    // line in all four.
    std::vector<QCheckBox*> checks_;
    std::vector<QLineEdit*> qty_inputs_;
};

}  // namespace

// Collects the opening data, or shows the refusal as a toast and builds no dialog. One date text
// is used for the refusal, the lines and the express check, so they cannot disagree around
// midnight.
void open_convert_so_dialog(QuotesView& view) {
    const std::string today = today_date_text();
    // The ordered quantities as stored now: a cached map may predate another user's order.
    OrderedQtyMap ordered;
    if (view.builder().quote().id >= 1)
        if (auto fresh = b2b::load_ordered_qty_by_quote_item(view.database, view.builder().quote().id))
            ordered = std::move(*fresh);
    // The builder receives the same quantities that the checks below use, so its own figures and
    // the dialog's start from one map.
    view.builder().set_ordered_qty_by_line(ordered);
    if (auto refusal = convert_opening_refusal(view.role, view.builder().quote(), view.builder().lines(),
                                               ordered, view.builder().dirty(), today,
                                               !db::is_online_database_attached(view.database.path))) {
        push_warning_toast(view.window(), qstr(*refusal));
        return;
    }
    ConvertOpening op;
    op.quote_id = view.builder().quote().id;
    op.reference = fmt::format("{}.{}", view.builder().quote().quote_code, view.builder().quote().version);
    op.customer_name =
        view.builder().customer()
            ? row_label_or_dash(view.builder().customer()->company_name, view.builder().customer()->name)
            : row_label_or_dash(view.builder().quote().customer_name, "");
    op.receiver = view.builder().customer() ? view.builder().customer()->name : std::string();
    op.discount_is_amount = view.builder().quote().discount_is_amount;
    op.discount_value = view.builder().quote().discount_value;
    op.lines = convert_lines(view.builder().lines(), ordered, today);
    op.stock = view.builder().builder_catalog();
    // The credit summary is passed on only if it belongs to the current stored customer, since one
    // loaded for another customer would give a wrong warning. Purchasing gets none, which turns
    // the warning off.
    if (view.role != UserRole::Purchasing && view.builder().customer() && view.builder().customer()->id > 0 &&
        view.builder().customer_credit() &&
        view.builder().customer_credit()->customer_id == view.builder().customer()->id)
        op.credit = view.builder().customer_credit();
    // Decided once at opening; it controls whether the mode buttons are created at all.
    op.express_allowed = quote_ready_for_immediate_order(
        view.role, view.builder().quote(), view.builder().lines(), view.builder().builder_catalog(),
        view.builder().settings(), view.builder().dirty(), today);
    op.role = view.role;
    op.display_name = current_user_display_name(view.user_name, view.user_email, view.role);
    auto* dialog = new ConvertSoDialog(view, std::move(op), std::make_shared<ConvertSoDialogState>());
    // open() returns at once instead of waiting for the user, so the dialog has to own its data
    // and cannot refer to locals of this function.
    dialog->open();
}

}  // namespace zarem::ui::quote_builder
