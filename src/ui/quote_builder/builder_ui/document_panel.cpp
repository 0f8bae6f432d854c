/*
 * Builds the two-column panel with notes, terms, internal profit and bank line on the left and the
 * payment summary on the right, and keeps it in step with the open quotation. The constructor
 * creates the widgets once with blank values and places the inputs the builder already holds;
 * refresh() then fills them from the totals it is given and from the builder. Clicks go the other
 * way: the chip handlers write to the builder, mark it dirty and request a redraw, and do not
 * touch the totals labels themselves. The chat summary is composed in refresh() and kept, so the
 * copy button hands over the text of the last refresh. Some styles are set only when their state
 * changes, and invalidate() drops that memory so that the next refresh applies them again.
 */
#include "ui/quote_builder/builder_ui/document_panel.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/bank_qr.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/numbers.h"

namespace zarem::ui::quote_builder {

// A code being typed wins over the one stored in the quotation, so the reference follows the input
// before a save. The version comes from the quotation in both cases. Blank or whitespace-only text
// counts as nothing typed.
std::string builder_quote_reference(const Quote& quote, std::string_view code_input_text) {
    const std::string typed = trim_text(code_input_text);
    return typed.empty() ? quote_document_reference(quote) : quote_document_reference(typed, quote.version);
}

// Tells which VAT chip to light. Lines at 8, 8 and 8 give 8; lines at 8, 8 and 10 give nullopt,
// and refresh() then lights no chip.
std::optional<std::int32_t> common_vat_rate(std::span<const QuoteItem> lines,
                                            std::int32_t quote_vat_percent) {
    // Without lines there is nothing to compare, so the quotation's own rate stands in; this check
    // also keeps front() off an empty span.
    if (lines.empty()) return quote_vat_percent;
    const std::int32_t first = lines.front().vat_percent;
    for (const QuoteItem& line : lines)
        if (line.vat_percent != first) return std::nullopt;
    return first;
}

// Produces the summary as separate lines: reference, customer and total are always there, while
// validity and the two payment lines appear only when they have content.
std::vector<std::string> build_chat_summary_lines(const ChatSummaryInputs& in) {
    std::vector<std::string> out;
    std::string reference = trim_text(in.reference);
    if (reference.empty()) reference = "Báo giá mới";
    out.push_back(fmt::format("BÁO GIÁ: {}", reference));
    const std::string customer = trim_text(in.customer_name);
    out.push_back(fmt::format("Khách hàng: {}", customer.empty() ? std::string("Quý khách hàng") : customer));
    // A negative total is shown as zero: -5000 goes out as 0 đ.
    out.push_back(fmt::format("Tổng cộng (đã gồm VAT): {} đ",
                              format_thousands_dot(std::max<std::int64_t>(0, in.grand_total))));
    // Text that parses as a user date is formatted from the parsed value; other text goes to
    // format_date_dmy as it stands. An empty result drops the validity line.
    std::string validity;
    if (auto iso = parse_user_date_input(in.valid_until_text))
        validity = format_date_dmy(*iso);
    else
        validity = format_date_dmy(in.valid_until_text);
    if (!validity.empty()) out.push_back(fmt::format("Hiệu lực đến: {}", validity));
    const std::string bank = trim_text(in.bank_line);
    // The transfer content makes sense only next to an account, so both lines depend on the bank
    // text. The content repeats the reference of the first line, which lets a payment be matched
    // to the quotation.
    if (!bank.empty()) {
        out.push_back(fmt::format("Thanh toán CK: {}", bank));
        out.push_back(fmt::format("Nội dung CK: {}", reference));
    }
    return out;
}

std::string build_chat_summary(const ChatSummaryInputs& in) {
    std::string text;
    for (const std::string& line : build_chat_summary_lines(in)) {
        // The break goes before each line except the first, so the text has no trailing newline
        // when pasted.
        if (!text.empty()) text += "\n";
        text += line;
    }
    return text;
}

// Collects the summary's inputs from the live builder state, so unsaved edits to the code and the
// validity date count. Either input may be null, and its text is then taken as empty.
ChatSummaryInputs chat_summary_inputs_of(const QuotesView& view) {
    ChatSummaryInputs in;
    in.reference = builder_quote_reference(
        view.builder().quote(),
        view.builder().code_input() ? view.builder().code_input()->text().toStdString() : std::string());
    std::string name =
        view.builder().customer() ? customer_display_name(*view.builder().customer()) : std::string();
    // The name comes from the picked customer first, then from the name stored in the quotation;
    // if both are empty, build_chat_summary_lines falls back to a general form of address.
    if (name.empty()) name = view.builder().quote().customer_name;
    in.customer_name = name;
    in.grand_total = view.builder().totals().grand_total;
    if (view.builder().valid_until_input())
        in.valid_until_text = view.builder().valid_until_input()->text().toStdString();
    in.bank_line = company_bank_line_text(view.builder().settings());
    return in;
}

std::string gross_profit_text(const QuoteTotals& totals) {
    return fmt::format("Lợi nhuận gộp: {} đ ({})", format_thousands_dot(totals.gross_profit),
                       format_percent(totals.margin_pct, 1));
}

// ---------------------------------------------------------------------------
// Handlers

void copy_zalo_summary(QuotesView& view, const std::string& summary, const std::string& reference) {
    // For the Sales role a quotation waiting for approval is not copied: a warning is shown and
    // the clipboard keeps its content. Other roles, and other statuses, pass.
    if (view.role == UserRole::Sales && view.builder().quote().status == QuoteStatus::PendingApproval) {
        push_warning_toast_static(&view, kCopyPendingApprovalMessage);
        return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(qstr(summary));
    push_success_toast(&view, qstr(fmt::format("Đã sao chép tóm tắt báo giá {} để dán Zalo.", reference)));
}

namespace {

// Shared by both discount chips. Choosing the mode already in force returns early, which keeps the
// entered discount and does not mark the quotation dirty.
void switch_discount_mode(QuotesView& view, bool to_amount) {
    if (!can_edit_builder_quote(view) || view.builder().quote().discount_is_amount == to_amount) return;
    // The value restarts at 0 because the same number means something else in the other unit: 10
    // as a percentage would turn into 10 đ.
    view.builder().set_discount(to_amount, 0);
    {
        // The program's own write: the input's handler must not react.
        QuoteBuilder::ProgramWrite guard(view.builder());
        if (view.builder().discount_input()) view.builder().discount_input()->setText(QStringLiteral("0"));
    }
    view.builder().set_dirty(true);
    view.request_redraw();
}

// Passing the widget to the layout's constructor installs the layout on it, so the widget must not
// have one yet. Margins are zeroed so that nested rows line up with their card.
QHBoxLayout* hbox(QWidget* w, int spacing) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout* vbox(QWidget* w, int spacing, int margin = 0) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(margin, margin, margin, margin);
    l->setSpacing(spacing);
    return l;
}

QFrame* card(QWidget* parent, const char* id) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(id));
    const QString name = QString::fromLatin1(id);
    // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would
    // draw the background and border around the labels inside as well. The name is captured by
    // value since the callback outlives this call.
    bind_theme_style(f, [name] {
        const Theme& t = current_theme();
        return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(name, t.card.css(), t.border.css());
    });
    return f;
}

// refresh() runs repeatedly, so a label whose text has not changed is left alone.
void set_text(QLabel* label, const std::string& text) {
    const QString q = qstr(text);
    if (label->text() != q) label->setText(q);
}

}  // namespace

void set_discount_percent_mode(QuotesView& view) { switch_discount_mode(view, false); }
void set_discount_amount_mode(QuotesView& view) { switch_discount_mode(view, true); }

// Sets one rate across the quotation's lines, replacing mixed rates. Unlike the discount switch it
// does not return early for a rate already in force.
void set_quote_vat_rate(QuotesView& view, std::int32_t rate) {
    if (!can_edit_builder_quote(view)) return;
    view.builder().apply_vat_to_all_lines(rate);
    view.builder().set_dirty(true);
    view.request_redraw();
}

// ---------------------------------------------------------------------------
// The widget

BuilderDocumentPanel::BuilderDocumentPanel(QuotesView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("builder-document-panel"));
    auto* columns = hbox(this, 12);
    // The click handlers hold this QPointer, which turns null when the view is destroyed, and test
    // it before using the view. Passing the panel as the connection's context ends the connections
    // when the panel goes first.
    QPointer<QuotesView> guard(&view);

    // Left column.
    auto* left = new QWidget(this);
    auto* left_col = vbox(left, 12);
    QFrame* notes = card(left, "doc-notes-card");
    notes_card_ = notes;
    auto* notes_col = vbox(notes, 8, 12);
    notes_col->addWidget(
        builder_label(QStringLiteral("Ghi chú & Điều khoản"), TextTone::Foreground, 14, 600, notes));
    // The inputs come from the builder and may be absent; the card is then built without that
    // block. The same holds for the terms and the discount.
    if (view.builder().notes_input()) {
        view.builder().notes_input()->setFixedHeight(120);
        notes_col->addWidget(
            labeled_textarea_block(QStringLiteral("Ghi chú"), view.builder().notes_input(), notes));
    }
    if (view.builder().terms_input()) {
        view.builder().terms_input()->setFixedHeight(185);
        notes_col->addWidget(labeled_textarea_block(QStringLiteral("Điều khoản & Thanh toán"),
                                                    view.builder().terms_input(), notes));
    }
    left_col->addWidget(notes);

    // This frame does not go through card() because its colours depend on the sign of the profit;
    // refresh() sets them.
    QFrame* profit = new QFrame(left);
    profit->setObjectName(QStringLiteral("internal-profit-card"));
    profit_card_ = profit;
    auto* profit_col = vbox(profit, 4, 12);
    profit_col->addWidget(
        builder_label(QStringLiteral("Lợi nhuận nội bộ"), TextTone::Foreground, 14, 600, profit));
    profit_col->addWidget(builder_label(QStringLiteral("Chỉ hiển thị nội bộ • Ẩn khi xuất Excel/PDF"),
                                        TextTone::Muted, 12, 400, profit));
    profit_cost_ = builder_label(QString(), TextTone::Foreground, 13, 400, profit);
    profit_cost_->setObjectName(QStringLiteral("profit-cost-total"));
    profit_col->addWidget(profit_cost_);
    profit_line_ = new QLabel(profit);
    profit_line_->setObjectName(QStringLiteral("profit-gross"));
    profit_col->addWidget(profit_line_);
    left_col->addWidget(profit);

    auto* payment = new QWidget(left);
    payment->setObjectName(QStringLiteral("doc-payment-line"));
    auto* pay_row = hbox(payment, 8);
    bank_line_ = new QLabel(payment);
    bank_line_->setObjectName(QStringLiteral("doc-bank-line"));
    bank_line_->setWordWrap(true);
    // The stretch gives the spare width to the wrapping bank text, so the copy button stays at the
    // right edge.
    pay_row->addWidget(bank_line_, 1);
    copy_btn_ = make_builder_button(QStringLiteral("copy-zalo-summary-btn"),
                                    QStringLiteral("Copy tóm tắt Zalo"), "outline", "sm", payment);
    connect(copy_btn_, &QPushButton::clicked, this, [this, guard] {
        // The summary and the reference are read at the moment of the click, so they are those of
        // the latest refresh and not of construction.
        if (guard) copy_zalo_summary(*guard, summary_, reference_);
    });
    pay_row->addWidget(copy_btn_);
    left_col->addWidget(payment);
    left_col->addStretch(1);
    columns->addWidget(left, 3);

    // Right column: the payment summary.
    QFrame* sum = card(this, "doc-summary-card");
    auto* rows = vbox(sum, 8, 12);
    rows->addWidget(builder_label(QStringLiteral("Tổng hợp thanh toán"), TextTone::Foreground, 14, 600, sum));
    // Lays out one summary row: caption, optional controls, a stretch, then the right-aligned
    // value. It returns the value label for refresh() to fill. Rows appear in the order of the
    // calls, so moving a call moves its row.
    auto value_row = [&](const QString& caption, const char* id, int weight, QWidget* middle = nullptr) {
        auto* r = new QWidget(sum);
        auto* l = hbox(r, 6);
        l->addWidget(builder_label(caption, TextTone::Foreground, 13, weight, r));
        if (middle) {
            middle->setParent(r);
            l->addWidget(middle);
        }
        l->addStretch(1);
        QLabel* value = builder_label(QString(), TextTone::Foreground, 13, weight, r);
        value->setObjectName(QString::fromLatin1(id));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // As wide as the widest sum from the first frame: a total growing as
        // a quantity or a price is typed would widen the card and move the
        // chips and the boxes beside it.
        value->ensurePolished();
        // The style must be applied before measuring, since the width depends on the final font.
        // This is a minimum, so a longer sum can still widen the label.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-999.999.999.999.999 đ")) + 2);
        l->addWidget(value);
        rows->addWidget(r);
        return value;
    };
    subtotal_ = value_row(QStringLiteral("Tạm tính"), "doc-subtotal", 400);

    auto* discount_box = new QWidget(sum);
    auto* disc = hbox(discount_box, 4);
    disc_pct_ =
        make_builder_chip(QStringLiteral("disc-pct"), QStringLiteral("%"), false, false, discount_box);
    disc_amt_ =
        make_builder_chip(QStringLiteral("disc-amt"), QStringLiteral("VNĐ"), false, false, discount_box);
    connect(disc_pct_, &QPushButton::clicked, this, [this, guard] {
        if (guard) set_discount_percent_mode(*guard);
        // A click on the chip already in force changes no mode and requests no redraw, yet it can
        // flip the button's own checked state. Setting it from the quotation puts it back.
        disc_pct_->setChecked(guard && !guard->builder().quote().discount_is_amount);
    });
    connect(disc_amt_, &QPushButton::clicked, this, [this, guard] {
        if (guard) set_discount_amount_mode(*guard);
        disc_amt_->setChecked(guard && guard->builder().quote().discount_is_amount);
    });
    disc->addWidget(disc_pct_);
    disc->addWidget(disc_amt_);
    if (view.builder().discount_input()) {
        view.builder().discount_input()->setParent(discount_box);
        view.builder().discount_input()->setFixedWidth(100);
        disc->addWidget(view.builder().discount_input());
        // Qt hides a widget when setParent moves it, so the input has to be shown again
        // explicitly.
        view.builder().discount_input()->show();
    }
    discount_amount_ = value_row(QStringLiteral("Chiết khấu:"), "doc-discount-amount", 400, discount_box);

    auto* vat_box = new QWidget(sum);
    auto* vat = hbox(vat_box, 4);
    for (std::int32_t rate : kQuoteVatChipRates) {
        QPushButton* chip =
            make_builder_chip(indexed_id("vat", static_cast<std::size_t>(rate)),
                              QString::number(rate) + QStringLiteral("%"), false, false, vat_box);
        connect(chip, &QPushButton::clicked, this, [guard, rate] {
            if (guard) set_quote_vat_rate(*guard, rate);
        });
        vat->addWidget(chip);
        // refresh() pairs each chip with kQuoteVatChipRates by index, so the chips must be stored
        // in the order of that array.
        vat_chips_.push_back(chip);
    }
    vat_total_ = value_row(QStringLiteral("VAT chung:"), "doc-vat-total", 400, vat_box);

    vat_rows_ = new QWidget(sum);
    vat_rows_->setObjectName(QStringLiteral("doc-vat-breakdown"));
    // The returned layout is not kept, because refresh() reaches it through vat_rows_->layout().
    vbox(vat_rows_, 4);
    rows->addWidget(vat_rows_);

    auto* line = new QFrame(sum);
    line->setFrameShape(QFrame::HLine);
    rows->addWidget(line);
    grand_total_ = value_row(QStringLiteral("TỔNG CỘNG"), "doc-grand-total", 700);
    words_ = builder_label(QString(), TextTone::Muted, 12, 400, sum);
    words_->setObjectName(QStringLiteral("doc-total-words"));
    words_->setWordWrap(true);
    rows->addWidget(words_);
    rows->addStretch(1);
    columns->addWidget(sum, 2);
}

// Needed when colours must be taken anew, for instance after a theme change, since refresh() skips
// styles whose state looks unchanged. Nothing is redrawn here; the next refresh() does that.
void BuilderDocumentPanel::invalidate() {
    profit_negative_.reset();
    vat_rows_key_.reset();
    // refresh() composes a bank text that is never empty, so an empty label is certain to differ
    // and gets both its text and its colour again.
    bank_line_->setText(QString());
}

void BuilderDocumentPanel::refresh(const QuoteTotals& t) {
    const QuotesView& v = view_;
    const bool editable = can_edit_builder_quote(v);
    // Inputs follow the rights; a running save makes them read-only by itself.
    const bool inputs_enabled = builder_quote_editable_by_rights(v);
    // The inputs follow the rights alone, while the chips below are disabled by the stricter
    // `editable`. setEnabled is called only on a real change.
    for (QWidget* input :
         {static_cast<QWidget*>(v.builder().notes_input()), static_cast<QWidget*>(v.builder().terms_input()),
          static_cast<QWidget*>(v.builder().discount_input())})
        if (input && input->isEnabled() != inputs_enabled) input->setEnabled(inputs_enabled);

    // Internal profit.
    const bool profit_shown = quote_builder_permissions_for_role(v.role).can_view_internal_cost;
    // Cost and profit are visible only to roles that may see internal cost; for the others the
    // labels are not even filled.
    profit_card_->setVisible(profit_shown);
    if (profit_shown) {
        set_text(profit_cost_, fmt::format("Tổng giá vốn: {} đ", format_thousands_dot(t.cost_total)));
        set_text(profit_line_, gross_profit_text(t));
        const bool negative = t.gross_profit < 0;
        // An empty profit_negative_ differs from both true and false, so the first refresh and the
        // one after invalidate() always set the style. Later it changes only when the profit
        // crosses zero; a profit of exactly 0 counts as not negative.
        if (profit_negative_ != negative) {
            profit_negative_ = negative;
            const Theme& th = current_theme();
            const QString bg =
                negative ? theme_tone_colors(BadgeTone::Danger).background.css() : th.card.css();
            const QString border =
                negative ? theme_tone_colors(BadgeTone::Danger).border.css() : th.border.css();
            profit_card_->setStyleSheet(
                QStringLiteral(
                    "QFrame#internal-profit-card { background: %1; border: 1px solid %2; border-radius: "
                    "10px; } QLabel { background: transparent; }")
                    .arg(bg, border));
            profit_line_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 500; color: %1;")
                                            .arg(negative ? text_tone_colour(TextTone::Danger).css()
                                                          : text_tone_colour(TextTone::Foreground).css()));
        }
    }

    // Payment line and the chat summary of this frame.
    const ChatSummaryInputs chat = chat_summary_inputs_of(v);
    // Both members are stored for the copy button, so the text on the clipboard and the reference
    // in its toast belong to the same refresh.
    summary_ = build_chat_summary(chat);
    reference_ = builder_quote_reference(
        v.builder().quote(),
        v.builder().code_input() ? v.builder().code_input()->text().toStdString() : std::string());
    const std::string bank = trim_text(chat.bank_line);
    const bool no_bank = bank.empty();
    const std::string bank_text = no_bank ? "Chưa cấu hình tài khoản ngân hàng thụ hưởng trong Cài đặt."
                                          : fmt::format("TK: {} • CK: {}", bank, reference_);
    // The colour depends on whether an account is configured, and the property remembers which one
    // is applied. Before the first run it reads as false, but the label is still empty then, so
    // the text comparison triggers the styling.
    if (bank_line_->text() != qstr(bank_text) || bank_line_->property("muted").toBool() != no_bank) {
        bank_line_->setText(qstr(bank_text));
        bank_line_->setProperty("muted", no_bank);
        bank_line_->setStyleSheet(
            QStringLiteral("font-size: 12px; color: %1;")
                .arg(text_tone_colour(no_bank ? TextTone::Muted : TextTone::Foreground).css()));
    }

    // Summary.
    set_text(subtotal_, fmt::format("{} đ", format_thousands_dot(t.subtotal)));
    set_builder_chip_state(disc_pct_, !v.builder().quote().discount_is_amount, !editable);
    set_builder_chip_state(disc_amt_, v.builder().quote().discount_is_amount, !editable);
    set_text(discount_amount_, fmt::format("{} đ", format_deduction_dot(t.discount_amount)));
    const std::optional<std::int32_t> common =
        common_vat_rate(v.builder().lines(), v.builder().quote().vat_percent);
    // With mixed rates `common` is empty and no chip is lit; the same happens when the shared rate
    // is not among the chip rates.
    for (std::size_t i = 0; i < vat_chips_.size(); ++i)
        set_builder_chip_state(vat_chips_[i], common && *common == kQuoteVatChipRates[i], !editable);
    set_text(vat_total_, fmt::format("{} đ", format_thousands_dot(t.vat_total)));
    // The rows are rebuilt only when the rates or amounts differ from those last shown, which
    // spares creating widgets on every refresh.
    if (vat_rows_key_ != t.vat_lines) {
        vat_rows_key_ = t.vat_lines;
        QLayout* l = vat_rows_->layout();
        // takeAt passes the layout item to the caller, so it is deleted here. The item does not
        // own its widget, which is retired separately and before the item is gone.
        while (QLayoutItem* item = l->takeAt(0)) {
            retire_widget(item->widget());
            delete item;
        }
        // A breakdown is useful only with two or more rates: 8% and 10% give two rows, while a
        // single rate is already covered by the VAT total and the block stays hidden.
        if (t.vat_lines.size() >= 2) {
            for (const auto& [rate, amount] : t.vat_lines) {
                auto* r = new QWidget(vat_rows_);
                // The clamp keeps a negative rate from becoming a huge number in the unsigned cast
                // for the object name; the caption still shows the rate as it is.
                r->setObjectName(indexed_id("doc-vat-row", static_cast<std::size_t>(std::max(0, rate))));
                auto* rl = hbox(r, 6);
                rl->addWidget(
                    builder_label(qstr(fmt::format("• Thuế suất {}%:", rate)), TextTone::Muted, 12, 400, r));
                rl->addStretch(1);
                rl->addWidget(builder_label(qstr(fmt::format("{} đ", format_thousands_dot(amount))),
                                            TextTone::Muted, 12, 400, r));
                l->addWidget(r);
            }
        }
        vat_rows_->setVisible(t.vat_lines.size() >= 2);
    }
    set_text(grand_total_, fmt::format("{} đ", format_thousands_dot(t.grand_total)));
    set_text(words_, fmt::format("Bằng chữ: {}", amount_in_vietnamese_words(t.grand_total)));
}

// The panel belongs to `parent` in the usual Qt way; with a null parent the caller has to own it.
// Its values stay blank until refresh() is called.
BuilderDocumentPanel* render_builder_document_panel(QuotesView& view, QWidget* parent) {
    return new BuilderDocumentPanel(view, parent);
}

}  // namespace zarem::ui::quote_builder
