/*
 * Turns one quotation line into a row on screen and carries the clicks on it back to the builder.
 * `build_line_row_model` first reduces the line and its surroundings to texts, tones and flags;
 * `LineRowWidget::bind` then copies that model into child widgets and places them by hand. The
 * item cell measures and paints with one routine, so the height it reports fits what it draws. The
 * quantity and price inputs are on loan from the view's holder and go back to it when a row lets
 * go of them. Row actions work by line index and check it, with the right to edit, before changing
 * lines.
 */
#include "ui/quote_builder/builder_ui/line_row.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "models/money.h"
#include "models/permissions.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/builder_ui/builder_page.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {

// ---------------------------------------------------------------------------
// Widths

LineColumnWidths line_column_widths(bool editable, std::size_t line_count) {
    // The price width follows the font, so it is measured; the quantity and VAT widths are fixed
    // sums of the control sizes used in `do_layout`.
    const int price = line_price_column_width(editable);
    if (!editable) return {96, price, 44};
    // With steppers the quantity column holds button, gap, input, gap, button: 26 + 4 + 62 + 4 +
    // 26 = 122.
    if (line_count < kStepperLineLimit) return {122, price, 56};
    // Without steppers the 72 px input stands against the right edge of the 74 px column, which
    // leaves 2 px on its left.
    return {74, price, 56};
}

// ---------------------------------------------------------------------------
// The model

namespace {

// NaN has no integer value, so it becomes 0 before any rounding.
std::int64_t money_of(double value) {
    if (std::isnan(value)) return 0;
    return round_money(value);
}

// Gives the ISO date when the text can be read as a date, else the trimmed text as typed. Callers
// therefore can't assume ten characters or an ISO shape.
std::string iso_or_typed(std::string_view text) {
    if (auto iso = parse_user_date_input(text)) return *iso;
    return trim_text(text);
}

}  // namespace

// Works as a cursor: `pos` is moved past each column looked at, so the next call resumes there.
// With columns A, B, C and nothing in B, the calls give A's text (`pos` 1), C's text (`pos` 3),
// then none. The order is that of the columns, not of the line's stored fields.
std::optional<std::string> next_custom_column_text(std::span<const ColumnDef> columns, const QuoteItem& line,
                                                   std::size_t& pos) {
    while (pos < columns.size()) {
        const ColumnDef& column = columns[pos++];
        auto it = line.custom_fields.find(column.key);
        // An absent key and an empty value are both skipped; a value of blanks still counts as
        // text.
        if (it != line.custom_fields.end() && !it->second.empty())
            return fmt::format("{}: {}", column.label, it->second);
    }
    return std::nullopt;
}

// The menu has to hold the line's present rate, so one outside the four standard rates is added at
// the end: a line at 7 gives 0, 5, 8, 10, 7 with the 7 marked as chosen. A standard rate isn't
// listed twice.
std::vector<VatMenuEntry> vat_rate_menu(std::int32_t current_percent) {
    std::vector<std::int32_t> rates = {0, 5, 8, 10};
    if (std::find(rates.begin(), rates.end(), current_percent) == rates.end())
        rates.push_back(current_percent);
    std::vector<VatMenuEntry> entries;
    for (std::int32_t r : rates) {
        const bool current = r == current_percent;
        entries.push_back(
            {r, current ? fmt::format("VAT {}% (đang chọn)", r) : fmt::format("VAT {}%", r), current});
    }
    return entries;
}

// Needs no widget: the day, the stock, the discount share and the role's rights all come in
// through `in`, so the same inputs give the same model.
LineRowModel build_line_row_model(const LineRowInputs& in) {
    LineRowModel m;
    // Static, so that the reference below stays valid when no line is given; the row then shows
    // the placeholders of an empty line.
    static const QuoteItem kEmpty;
    const QuoteItem& line = in.line ? *in.line : kEmpty;
    m.index = in.index;
    m.number = fmt::format("#{}", in.index + 1);
    m.picture = in.picture;
    m.sku = trim_text(line.sku);
    const std::string name = trim_text(line.item_name);
    m.name_missing = name.empty();
    m.name = m.name_missing ? "(Chưa đặt tên hạng mục)" : name;
    const std::string unit = trim_text(line.unit);
    if (!unit.empty()) m.unit = fmt::format("({})", unit);

    // A cost under 1 counts as not known, so a line without a cost gets no warning about selling
    // below it.
    const bool has_cost = line.cost_price >= 1;
    const bool below_cost = line.unit_price < line.cost_price;
    // The floor is judged on the line's value after its share of the discount, not on the unit
    // price. 10 × 100.000 less a share of 50.000 is 950.000; with a floor of 96.000 the limit is
    // 960.000, so the line is below its floor although its unit price is above it.
    std::int64_t line_value = money_of(line.quantity * static_cast<double>(line.unit_price));
    if (line_value < 1) line_value = 0;
    // A share larger than the line's value stops at 0 instead of turning the net value negative.
    const std::int64_t net_value =
        std::max<std::int64_t>(0, sub_money_saturating(line_value, in.discount_share));
    const std::int64_t floor_value = money_of(line.quantity * static_cast<double>(line.floor_price));
    const bool has_floor = line.floor_price >= 1;
    // A line without a floor price or without a positive quantity has nothing to fall below.
    m.below_floor = has_floor && line.quantity > 0 && net_value < floor_value;

    // Badges.
    m.badges.push_back({std::string(sourcing_status_label(line.sourcing_status)),
                        line.sourcing_status == SourcingStatus::Ready             ? BadgeTone::Neutral
                        : line.sourcing_status == SourcingStatus::PendingSourcing ? BadgeTone::Warning
                        : line.sourcing_status == SourcingStatus::Priced          ? BadgeTone::Success
                                                                                  : BadgeTone::Danger,
                        true});
    // Stock has a meaning only for a line tied to a catalog item; a free line gets no stock badge.
    if (line.catalog_item_id && *line.catalog_item_id >= 1) {
        const double stock = in.available_stock;
        const std::string qty = format_quantity(stock);
        BadgeTone tone = BadgeTone::Success;
        // The empty case is tested first, because it would also pass the test for too little. For
        // a quantity of 8, a stock of 0 is Danger, 5 is Warning and 8 is Success; the tolerance
        // keeps rounding remainders from changing the tone.
        if (stock <= kQtyPresentEpsilon)
            tone = BadgeTone::Danger;
        else if (stock + kQtyPresentEpsilon < line.quantity)
            tone = BadgeTone::Warning;
        m.badges.push_back(
            {unit.empty() ? fmt::format("Khả dụng: {}", qty) : fmt::format("Khả dụng: {} {}", qty, unit),
             tone, false});
    }
    if (has_floor)
        m.badges.push_back({fmt::format("Giá sàn: {} đ", format_thousands_dot(line.floor_price)),
                            m.below_floor ? BadgeTone::Danger : BadgeTone::Info, false});
    // Purchasing's lead time wins over the one kept in the line's custom fields, which is read
    // only when the first is blank.
    std::string lead = in.sourcing ? trim_text(in.sourcing->lead_time) : std::string();
    if (lead.empty()) {
        auto it = line.custom_fields.find("lead_time");
        if (it != line.custom_fields.end()) lead = trim_text(it->second);
    }
    if (!lead.empty()) m.badges.push_back({fmt::format("Tiến độ: {}", lead), BadgeTone::Info, false});
    // Here the order is the other way round: the line's own validity comes first and purchasing's
    // fills in when it is blank.
    std::string validity = trim_text(line.price_valid_until);
    if (validity.empty() && in.sourcing) validity = trim_text(in.sourcing->price_valid_until);
    if (!validity.empty()) {
        const bool expired = date_text_is_before_day(validity, in.today);
        // Compared as dates: a validity typed DD/MM/YYYY is read as one first.
        const std::string normalised = iso_or_typed(validity);
        // A supplier price that runs out before the quotation does is a warning. "15/03/2026"
        // becomes "2026-03-15", which sorts before "2026-03-31" as text, so the badge turns
        // Warning. A text too short to be an ISO date warns as well; a quotation without a full
        // validity date leaves the badge Neutral.
        BadgeTone tone = BadgeTone::Neutral;
        if (expired)
            tone = BadgeTone::Danger;
        else if (in.valid_until.size() >= 10 &&
                 (normalised.size() < 10 || normalised.substr(0, 10) < in.valid_until.substr(0, 10)))
            tone = BadgeTone::Warning;
        const std::string shown = format_date_dmy(normalised);
        m.badges.push_back(
            {expired ? fmt::format("Hết hạn giá NCC: {}", shown) : fmt::format("Hạn giá NCC: {}", shown),
             tone, false});
    }

    // Purchasing's answer.
    // Notes written with attribute keys ("bao_hanh: 12 tháng") read as the catalog labels them.
    const auto labelled = [&](const std::string& note) {
        // Without a label table the note is shown as written.
        return in.labels ? attribute_note_with_labels(note, *in.labels) : note;
    };
    const std::string public_note = in.sourcing ? labelled(trim_text(in.sourcing->public_note)) : std::string();
    // The status alone is enough for this callout, so it appears with a standard text when
    // purchasing left no note. Under the other statuses a callout needs a note.
    if (line.sourcing_status == SourcingStatus::NoSource) {
        m.callout = RowCallout{
            BadgeTone::Danger,
            public_note.empty() ? "Mua hàng báo Không nguồn — vui lòng liên hệ Mua hàng hoặc đổi mã thay thế."
                                : fmt::format("Mua hàng báo Không nguồn: {}", public_note),
            true};
    } else if (!public_note.empty()) {
        const std::string by = in.sourcing ? trim_text(in.sourcing->responded_by) : std::string();
        m.callout = RowCallout{
            BadgeTone::Info,
            fmt::format("Phản hồi Mua hàng{}: {}", by.empty() ? "" : fmt::format(" ({})", by), public_note),
            false};
    }

    // Kept outside the loop so that each call goes on from the column after the last one shown.
    std::size_t pos = 0;
    while (auto text = next_custom_column_text(in.columns, line, pos)) {
        if (!m.custom_values.empty()) m.custom_values += " | ";
        m.custom_values += *text;
    }
    if (!is_blank(line.note)) m.note = fmt::format("Ghi chú: {}", labelled(trim_text(line.note)));
    // The text names the cost itself, so it is built only for a role that may see costs. A price
    // equal to the cost gives no warning.
    if (in.sees_internal_cost && has_cost && below_cost)
        m.internal_warning = fmt::format("Cảnh báo nội bộ: Đơn giá thấp hơn giá vốn ({} đ)",
                                         format_thousands_dot(line.cost_price));
    // Asks the cell to keep a line free for the warning while the price can be typed. Without it
    // the row would grow and shrink as the typed price crosses the cost.
    m.internal_warning_room = in.sees_internal_cost && has_cost && in.editable && in.has_inputs;

    // Cells.
    m.editable = in.editable;
    // Inputs in a row that can't be edited are ignored here, and the steppers and the invalid
    // marks below depend on this flag in turn.
    m.has_inputs = in.editable && in.has_inputs;
    m.steppers = m.has_inputs && in.line_count < kStepperLineLimit;
    // The minus button stops at 1: it is off at 1 and on at 1.5. The small margin keeps a quantity
    // that is 1 but for rounding from counting as more, and a NaN or infinite quantity switches
    // the button off too.
    m.dec_disabled = !std::isfinite(line.quantity) || !(line.quantity > 1.000001);
    m.qty_invalid = m.has_inputs && in.qty_invalid;
    m.price_invalid = m.has_inputs && in.price_invalid;
    // The editable text goes into an input, so it carries no unit; the read-only text has the unit
    // after the number.
    if (in.editable)
        m.qty_text = line_quantity_input_text(line.quantity);
    else
        m.qty_text = unit.empty() ? format_quantity(line.quantity)
                                  : fmt::format("{} {}", format_quantity(line.quantity), unit);
    m.price_text = fmt::format("{} đ", format_thousands_dot(line.unit_price));
    // The warning is empty for a role that may not see costs, so the red price doesn't hint at the
    // cost to that role.
    m.price_danger = m.below_floor || !m.internal_warning.empty();
    m.vat_percent = line.vat_percent;
    m.vat_text = fmt::format("{}%", line.vat_percent);
    // A refused quantity or price leaves no total to show (the totals skip the line too).
    m.total_text = (m.qty_invalid || m.price_invalid) ? std::string("—")
                                                      : fmt::format("{} đ", format_thousands_dot(line.line_total));
    m.may_send_for_sourcing = in.may_send_for_sourcing;
    m.first = in.index == 0;
    // Written as a sum on the left because `line_count - 1` would wrap round for a count of 0.
    m.last = in.index + 1 >= in.line_count;
    m.widths = line_column_widths(in.editable, in.line_count);
    return m;
}

// ---------------------------------------------------------------------------
// Row actions

void move_line_up(QuotesView& view, std::size_t index) {
    // Index 0 is turned away before `index - 1` is formed, since an unsigned index would wrap
    // round to a huge one.
    if (!can_edit_builder_quote(view) || index == 0 || index >= view.builder().lines().size()) return;
    swap_builder_lines(view, index - 1, index);
}

void move_line_down(QuotesView& view, std::size_t index) {
    // One test covers the last line, an index past the end and an empty quotation.
    if (!can_edit_builder_quote(view) || index + 1 >= view.builder().lines().size()) return;
    swap_builder_lines(view, index, index + 1);
}

void set_line_vat_rate(QuotesView& view, std::size_t index, std::int32_t rate) {
    if (!can_edit_builder_quote(view) || index >= view.builder().lines().size()) return;
    // Choosing the rate the line already has must not mark the quotation as changed.
    if (view.builder().lines()[index].vat_percent == rate) return;
    view.builder().set_line_vat(index, rate);
    view.builder().set_dirty(true);
    view.request_redraw();
}

// A role or a quotation without the right to do this is turned away silently; an empty quotation
// gets a message, as the user can do something about that.
void open_quote_sourcing(QuotesView& view, bool single_line, std::size_t index) {
    if (!quote_builder_permissions_for_role(view.role).can_request_sourcing || !can_edit_builder_quote(view))
        return;
    if (view.builder().lines().empty()) {
        push_error_toast_static(&view, kNoLinesToSourceMessage);
        return;
    }
    // An index that no longer exists widens the request to the whole quotation, with 0 passed as
    // the index.
    const bool single = single_line && index < view.builder().lines().size();
    const BuilderOpeners& openers = builder_openers(view);
    if (openers.open_quote_sourcing_dialog)
        openers.open_quote_sourcing_dialog(view, single, single ? index : 0);
}

void send_line_for_sourcing(QuotesView& view, std::size_t index) {
    // Checked here as well, because `open_quote_sourcing` would take a vanished index as a request
    // for all the lines.
    if (index >= view.builder().lines().size()) return;
    open_quote_sourcing(view, true, index);
}

void undo_line_delete(QuotesView& view, const RemovedLine& removed) { reinsert_builder_line(view, removed); }

void delete_line_with_undo(QuotesView& view, std::size_t index) {
    // No removed line means that nothing was deleted, so there must be no toast offering to undo
    // it.
    std::optional<RemovedLine> removed = remove_builder_line(view, index);
    if (!removed) return;
    // Read before the line is moved into `kept` further down.
    const std::string name = trim_text(removed->line.item_name);
    auto* toast = new ToastWidget(ToastKind::Info,
                                  qstr(fmt::format("Đã xóa \"{}\"", name.empty() ? "dòng trống" : name)));
    auto* undo = new QPushButton(QStringLiteral("Hoàn tác"));
    undo->setObjectName(QStringLiteral("undo-del"));
    set_button_style(undo, "outline", "xs");
    // The toast keeps the whole line until it is used or closed.
    auto kept = std::make_shared<RemovedLine>(std::move(*removed));
    // The toast can outlast the view, and the click can come after either is gone, so both are
    // held by pointers that turn null when the object is deleted.
    QPointer<QuotesView> guard(&view);
    QPointer<ToastWidget> toast_guard(toast);
    QObject::connect(undo, &QPushButton::clicked, undo, [guard, kept, toast_guard, undo] {
        // Switched off first, so that a second click can't put the same line back twice.
        undo->setEnabled(false);
        if (guard) undo_line_delete(*guard, *kept);
        if (toast_guard) toast_guard->close_toast();
    });
    toast->set_action(undo);
    // The toast was made without a parent: the host takes it, and where the window has no host it
    // is deleted here.
    if (ToastHost* host = ToastHost::for_window(&view))
        host->push(toast);
    else
        delete toast;
}

// ---------------------------------------------------------------------------
// Painted pieces

namespace {

// Sizes are in pixels, like the fixed heights and gaps they are drawn into. Weights are on Qt 6's
// scale, where 400 is normal and 600 is demi-bold.
QFont sized_font(const QFont& base, int px, int weight) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QColor colour_of(TextTone tone) { return text_tone_colour(tone).to_qcolor(); }

}  // namespace

// `item_width_for` and `do_layout` both take the width from here, so the space reserved and the
// space used agree. The 12 px, weight 400 font must stay that of `number_`.
int line_number_column_width() {
    const QFontMetrics fm(sized_font(QApplication::font(), 12, 400));
    return std::max(kNumberColumnWidth, fm.horizontalAdvance(QStringLiteral("#999")) + 2);
}

// Measured at weight 600, the weight the total is painted in; a lighter font would give a width
// too small for the longest amount.
int line_total_column_width() {
    const QFontMetrics fm(sized_font(QApplication::font(), 13, 600));
    return std::max(kTotalColumnWidth, fm.horizontalAdvance(QStringLiteral("9.999.999.999.999 đ")) + 2);
}

// Room for twelve digits at the size and weight of the price cell. The minimums of 116 and 96 px
// take over when the font needs less.
int line_price_column_width(bool editable) {
    const QFontMetrics fm(sized_font(QApplication::font(), 13, 400));
    // The input shows the price with its group dots inside its frame and
    // text margins; the read-only cell paints it with its dots and "đ".
    if (editable) return std::max(116, fm.horizontalAdvance(QStringLiteral("999.999.999.999")) + kPriceInputChrome);
    return std::max(96, fm.horizontalAdvance(QStringLiteral("999.999.999.999 đ")) + 2);
}

namespace {

}  // namespace

PaintedText::PaintedText(const QString& text, TextTone tone, int px, int weight, Qt::Alignment align,
                         QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), px_(px), weight_(weight), align_(align) {
    // Layouts may change the width, but the height stays that of one line of text.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Setting what is already shown does nothing, so rows can call this at each refresh. A new size is
// asked for when the length or the weight changes; going from "100" to "200" is a repaint alone.
void PaintedText::set(const QString& text, TextTone tone, int weight) {
    if (text == text_ && tone == tone_ && weight == weight_) return;
    const bool resized = text.size() != text_.size() || weight != weight_;
    text_ = text;
    tone_ = tone;
    weight_ = weight;
    if (resized) updateGeometry();
    update();
}

QFont PaintedText::text_font() const { return sized_font(font(), px_, weight_); }

QSize PaintedText::sizeHint() const {
    const QFontMetrics fm(text_font());
    return {fm.horizontalAdvance(text_) + 2, fm.height() + 4};
}

// The width may shrink to 0 because `paintEvent` cuts the text to whatever room is left.
QSize PaintedText::minimumSizeHint() const {
    const QFontMetrics fm(text_font());
    return {0, fm.height() + 4};
}

void PaintedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(text_font());
    p.setPen(colour_of(tone_));
    const QString shown = p.fontMetrics().elidedText(text_, Qt::ElideRight, width());
    p.drawText(rect(), static_cast<int>(align_ | Qt::AlignVCenter), shown);
}

// The item cell's layout: one pass measures, the same pass paints.
namespace {

constexpr int kPicture = 36;
constexpr int kPictureGap = 8;
constexpr int kGap = 3;
constexpr int kBadgeHeight = 20;
constexpr int kBadgePad = 7;

}  // namespace

// Text widths of a model, measured once: layouts ask the height for many
// widths and text shaping is the costly part of answering.
struct CellMetrics {
    // Includes the 6 px that part the SKU from the name; 0 means there is no SKU.
    int sku_w = 0;
    int name_w = 0;  // the whole name, unelided
    int unit_w = 0;
    // One width per badge, in the order of the model's badges, with padding and dot included.
    std::vector<int> badge_w;
    int small_h = 0;    // one 11 px line
    int warning_h = 0;  // one 12 px line
};

namespace {

// The sizes and weights here must match those `CellPainter::run` paints with, or texts would be
// cut or overlap. The added pixels are the gaps to the next text, so `run` can simply add the
// widths up.
CellMetrics measure_cell(const LineRowModel& m, const QFont& base) {
    CellMetrics c;
    const QFontMetrics sku(sized_font(base, 11, 500));
    const QFontMetrics unit(sized_font(base, 12, 400));
    const QFontMetrics badge(sized_font(base, 11, 600));
    if (!m.sku.empty()) c.sku_w = sku.horizontalAdvance(qstr(m.sku)) + 6;
    c.name_w = QFontMetrics(sized_font(base, 13, m.name_missing ? 400 : 500)).horizontalAdvance(qstr(m.name)) + 4;
    if (!m.unit.empty()) c.unit_w = unit.horizontalAdvance(qstr(m.unit)) + 4;
    // A badge whose text is 60 px wide takes 60 + 14 = 74, or 84 with the 10 px that the dot and
    // its gap need.
    for (const RowBadge& b : m.badges)
        c.badge_w.push_back(badge.horizontalAdvance(qstr(b.text)) + 2 * kBadgePad + (b.dot ? 10 : 0));
    c.small_h = QFontMetrics(sized_font(base, 11, 400)).height() + 2;
    c.warning_h = QFontMetrics(sized_font(base, 12, 500)).height() + 2;
    return c;
}

// The SKU leads the name on its line while both fit; where they do not, it
// takes a line of its own above so the name keeps the whole width (a long
// SKU must not squeeze the item's name to "…").
bool sku_on_own_line(const CellMetrics& c, int w) { return c.sku_w > 0 && c.sku_w + c.name_w + c.unit_w > w; }

constexpr int kSkuLine = 16;

// Walks down the cell block by block with `y` as the running height. Drawing happens only with a
// painter, while `y` moves on in both cases; a step placed inside an `if (p)` would make the
// painted cell differ from the measured one.
struct CellPainter {
    const LineRowModel& m;
    const CellMetrics& metrics;
    QFont base;
    QPainter* p;  // null: measure only

    int run(int width) const {
        // A picture pushes all the text 36 + 8 = 44 px to the right, so a cell 320 px wide keeps
        // 276 px for text. The lower limit of 40 keeps the sums below positive in a very narrow
        // cell.
        const int x0 = m.picture.empty() ? 0 : kPicture + kPictureGap;
        const int w = std::max(40, width - x0);
        int y = 0;
        // SKU and name line(s).
        {
            const int h = 18;
            const bool own = sku_on_own_line(metrics, w);
            if (p) {
                const QFont sku_font = sized_font(base, 11, 500);
                const QFont name_font = sized_font(base, 13, m.name_missing ? 400 : 500);
                const QFont unit_font = sized_font(base, 12, 400);
                int x = x0;
                const QString sku = qstr(m.sku), name = qstr(m.name), unit = qstr(m.unit);
                if (!sku.isEmpty()) {
                    p->setFont(sku_font);
                    p->setPen(colour_of(TextTone::Muted));
                    // Cut to the full width because a SKU on its own line can still be longer than
                    // the cell.
                    const QString sku_shown = QFontMetrics(sku_font).elidedText(sku, Qt::ElideRight, w);
                    p->drawText(QRect(x, y, own ? w : metrics.sku_w, own ? kSkuLine : h),
                                Qt::AlignLeft | Qt::AlignVCenter, sku_shown);
                }
                // On its own line the SKU pushes the name down and `x` stays at the left edge;
                // otherwise the name starts after the SKU at the same height.
                int name_y = y;
                if (own) name_y += kSkuLine;
                else x += metrics.sku_w;
                // The unit's room is set aside first, so a long name is cut and the unit stays
                // readable beside it.
                const int name_room = std::max(20, x0 + w - x - metrics.unit_w);
                const QFontMetrics name_metrics(name_font);
                const QString shown = name_metrics.elidedText(name, Qt::ElideRight, name_room);
                // Measured again after the cut, so that the unit follows directly on the name as
                // shown.
                const int name_w = name_metrics.horizontalAdvance(shown) + 4;
                p->setFont(name_font);
                p->setPen(colour_of(m.name_missing ? TextTone::Muted : TextTone::Foreground));
                p->drawText(QRect(x, name_y, name_w, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
                if (!unit.isEmpty()) {
                    p->setFont(unit_font);
                    p->setPen(colour_of(TextTone::Muted));
                    p->drawText(QRect(x + name_w, name_y, metrics.unit_w, h), Qt::AlignLeft | Qt::AlignVCenter,
                                unit);
                }
            }
            // 34 px with the SKU above the name, 18 px when they share a line.
            y += own ? kSkuLine + h : h;
        }
        // Badges, wrapped.
        if (!m.badges.empty()) {
            y += kGap;
            const QFont f = sized_font(base, 11, 600);
            int x = x0;
            for (std::size_t i = 0; i < m.badges.size(); ++i) {
                const RowBadge& b = m.badges[i];
                const int bw = i < metrics.badge_w.size() ? metrics.badge_w[i] : 40;
                // A badge that doesn't fit starts a new line, unless it is already the first
                // there, where wrapping would gain nothing. In 200 px, badges of 90, 90 and 60
                // stand at 0 and 94, and the third, which would end at 248, wraps.
                if (x > x0 && x + bw > x0 + w) {
                    x = x0;
                    y += kBadgeHeight + 4;
                }
                if (p) {
                    const ToneColors c = theme_tone_colors(b.tone);
                    // The half pixel puts the 1 px border on whole pixels; with antialiasing it
                    // would otherwise blur over two.
                    QRectF r(x + 0.5, y + 0.5, bw - 1, kBadgeHeight - 1);
                    p->setPen(QPen(c.border.to_qcolor(), 1));
                    p->setBrush(c.background.to_qcolor());
                    p->drawRoundedRect(r, 6, 6);
                    int tx = x + kBadgePad;
                    if (b.dot) {
                        p->setPen(Qt::NoPen);
                        p->setBrush(c.dot.to_qcolor());
                        p->drawEllipse(QRectF(tx, y + (kBadgeHeight - 6) / 2.0, 6, 6));
                        tx += 10;
                    }
                    p->setFont(f);
                    p->setPen(c.text.to_qcolor());
                    p->drawText(QRect(tx, y, bw - (tx - x), kBadgeHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                qstr(b.text));
                }
                x += bw + 4;
            }
            // Adds the last line of badges, as the loop adds height only when it wraps. Two lines
            // come to 24 + 20 = 44 px.
            y += kBadgeHeight;
        }
        // Purchasing's callout, wrapped.
        if (m.callout) {
            y += kGap + 1;
            const QFont f = sized_font(base, 12, 400);
            const int icon_w = m.callout->icon ? 18 : 0;
            // Used for measuring, with a height large enough not to limit the wrapped text.
            // Painting takes over its left edge and width, so the lines break at the same words.
            const QRect text_box(x0 + 8 + icon_w, 0, w - 16 - icon_w, 10000);
            const QString text = qstr(m.callout->text);
            const int th = QFontMetrics(f).boundingRect(text_box, Qt::TextWordWrap, text).height();
            // 6 px of padding above the text and 6 below.
            const int h = th + 12;
            if (p) {
                const ToneColors c = theme_tone_colors(m.callout->tone);
                p->setPen(QPen(c.border.to_qcolor(), 1));
                p->setBrush(c.background.to_qcolor());
                p->drawRoundedRect(QRectF(x0 + 0.5, y + 0.5, w - 1, h - 1), 6, 6);
                p->setPen(c.text.to_qcolor());
                if (m.callout->icon) {
                    p->setFont(sized_font(base, 13, 600));
                    p->drawText(QRect(x0 + 6, y + 5, 14, 16), Qt::AlignCenter, QStringLiteral("⚠"));
                }
                p->setFont(f);
                p->drawText(QRect(text_box.x(), y + 6, text_box.width(), th), Qt::TextWordWrap, text);
            }
            y += h;
        }
        // An empty text takes no room unless `kept` is set, in which case its line stays blank at
        // the same height.
        auto text_line = [&](const std::string& s, TextTone tone, int px, int weight, int h, bool kept = false) {
            if (s.empty() && !kept) return;
            y += kGap;
            if (p) {
                const QFont f = sized_font(base, px, weight);
                p->setFont(f);
                p->setPen(colour_of(tone));
                p->drawText(QRect(x0, y, w, h), Qt::AlignLeft | Qt::AlignVCenter,
                            QFontMetrics(f).elidedText(qstr(s), Qt::ElideRight, w));
            }
            y += h;
        };
        text_line(m.custom_values, TextTone::Muted, 11, 400, metrics.small_h);
        text_line(m.note, TextTone::Muted, 11, 400, metrics.small_h);
        // The one line that can be kept while empty, as the model asks through
        // `internal_warning_room`.
        text_line(m.internal_warning, TextTone::Danger, 12, 500, metrics.warning_h, m.internal_warning_room);
        // The picture doesn't affect the running height, so measuring doesn't load it. The scaled
        // copy is cached under its path, which spares later paints the file and the scaling.
        if (p && !m.picture.empty()) {
            const QString path = qstr(m.picture);
            QPixmap pix;
            if (!QPixmapCache::find(path, &pix)) {
                QPixmap loaded(path);
                if (!loaded.isNull()) {
                    pix = loaded.scaled(kPicture, kPicture, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                    QPixmapCache::insert(path, pix);
                }
            }
            // Centred in its 36 px square: a picture scaled to 36 × 24 is drawn 6 px down. One
            // that can't be loaded leaves the square empty.
            if (!pix.isNull())
                p->drawPixmap((kPicture - pix.width()) / 2, (kPicture - pix.height()) / 2, pix);
        }
        // A lone 18 px name line beside a picture still gives 36, or the picture would be cut off.
        return std::max(y, m.picture.empty() ? 0 : kPicture);
    }
};

}  // namespace

LineItemCell::LineItemCell(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells layouts that the height depends on the width, since badges and callout wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumWidth(160);
}

// The comparison has to cover each field that `CellPainter::run` or `measure_cell` reads. One
// added there but not here would leave an old height in use. Changes elsewhere in the row, such as
// a new total, keep the measured values.
void LineItemCell::set_model(const LineRowModel& model) {
    const bool reflow = model.sku != model_.sku || model.name != model_.name || model.unit != model_.unit ||
                        model.name_missing != model_.name_missing || model.badges != model_.badges || model.callout != model_.callout ||
                        model.custom_values != model_.custom_values || model.note != model_.note ||
                        model.internal_warning != model_.internal_warning ||
                        model.internal_warning_room != model_.internal_warning_room || model.picture != model_.picture;
    model_ = model;
    if (reflow) {
        // Both caches go together, as the heights were worked out from the text widths.
        heights_.clear();
        metrics_.reset();
        updateGeometry();
    }
    update();
}

// The text widths are measured at the first need and then shared by measuring and painting, until
// the model's texts or the font change.
int LineItemCell::layout_height(int width, QPainter* painter) const {
    if (!metrics_) metrics_ = std::make_shared<CellMetrics>(measure_cell(model_, font()));
    return CellPainter{model_, *metrics_, font(), painter}.run(width);
}

// Layouts ask for the same few widths again and again, so up to eight answers are kept and the
// oldest makes way for a ninth.
int LineItemCell::heightForWidth(int width) const {
    for (const auto& [w, h] : heights_)
        if (w == width) return h;
    const int h = layout_height(width, nullptr);
    if (heights_.size() >= 8) heights_.erase(heights_.begin());
    heights_.emplace_back(width, h);
    return h;
}

// Says whether the name fits without "…". It repeats the width sums of `CellPainter::run`,
// including the limits of 40 and 20, so the two must change together.
bool LineItemCell::name_whole() const {
    if (!metrics_) metrics_ = std::make_shared<CellMetrics>(measure_cell(model_, font()));
    const int x0 = model_.picture.empty() ? 0 : kPicture + kPictureGap;
    const int w = std::max(40, width() - x0);
    const int lead = sku_on_own_line(*metrics_, w) ? 0 : metrics_->sku_w;
    return metrics_->name_w <= std::max(20, w - lead - metrics_->unit_w);
}

QSize LineItemCell::sizeHint() const { return {320, heightForWidth(320)}; }

// The height is that of the present width; 320 stands in until the cell has one.
QSize LineItemCell::minimumSizeHint() const { return {160, heightForWidth(width() > 0 ? width() : 320)}; }

void LineItemCell::changeEvent(QEvent* event) {
    // A new font makes the measured text widths and the heights built on them wrong.
    if (event->type() == QEvent::FontChange) {
        heights_.clear();
        metrics_.reset();
    }
    QWidget::changeEvent(event);
}

void LineItemCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Painting goes through the same call as measuring, so both use the same cached widths.
    layout_height(width(), &p);
}

// ---------------------------------------------------------------------------
// The row widget

namespace {

constexpr int kRowPad = 8;
constexpr int kCellGap = 8;
constexpr int kControlHeight = 26;
// The column widths of 122 and 74 in `line_column_widths` are sums of these sizes and the input
// widths; a change here needs one there.
constexpr int kStepWidth = 26;
constexpr int kStepGap = 4;
// The same 160 px that `LineItemCell` sets as its own minimum width.
constexpr int kItemMinWidth = 160;

// In Qt a widget given a new parent is hidden, so it has to be shown again.
void place_input(QLineEdit* input, QWidget* row, int width) {
    input->setParent(row);
    input->setFixedWidth(width);
    input->show();
}

}  // namespace

// Creates the children this model's shape calls for; `bind` then fills them in. Which children
// exist is fixed from here on, and a model that needs others needs another row, which `fits`
// tells.
LineRowWidget::LineRowWidget(QuotesView& view, const LineRowModel& model, QLineEdit* qty_input,
                             QLineEdit* price_input, QWidget* parent)
    : QWidget(parent), view_(view), model_(model) {
    // Remembered now, so that the destructor can return the inputs without going through the view.
    holder_ = view.input_holder;
    // The cells are placed by hand (do_layout): a page of rows with a box
    // layout each cost more in layout passes than everything else together.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QPointer<QuotesView> guard(&view);
    // Handlers read the row's line at the time of the click: a row is
    // reused for another line when the page changes.
    QPointer<LineRowWidget> self(this);
    auto line_index = [self]() -> std::optional<std::size_t> {
        if (!self) return std::nullopt;
        return self->model_.index;
    };

    number_ = new PaintedText(QString(), TextTone::Muted, 12, 400, Qt::AlignLeft, this);
    item_ = new LineItemCell(this);

    // Quantity.
    if (model.has_inputs) {
        // `steppers` comes from the number of lines, so a quotation that grows past the limit
        // needs rows of another shape.
        if (model.steppers) {
            dec_ = make_builder_button(QString(), QStringLiteral("-"), "outline", "xs", this);
            // The narrow step buttons have no room for the usual side padding.
            dec_->setStyleSheet(QStringLiteral("padding: 0px;"));
            connect(dec_, &QPushButton::clicked, this, [guard, line_index] {
                if (auto i = line_index(); guard && i) adjust_line_quantity(*guard, *i, -1.0);
            });
            inc_ = make_builder_button(QString(), QStringLiteral("+"), "outline", "xs", this);
            inc_->setStyleSheet(QStringLiteral("padding: 0px;"));
            connect(inc_, &QPushButton::clicked, this, [guard, line_index] {
                if (auto i = line_index(); guard && i) adjust_line_quantity(*guard, *i, 1.0);
            });
        }
    } else {
        // These stand in for the two inputs, so a row has either the texts or the inputs.
        qty_text_ = new PaintedText(QString(), TextTone::Foreground, 13, 400, Qt::AlignRight, this);
        price_text_ = new PaintedText(QString(), TextTone::Foreground, 13, 400, Qt::AlignRight, this);
    }

    // VAT.
    if (model.editable) {
        vat_pill_ = new QToolButton(this);
        vat_pill_->setToolTip(QStringLiteral("Chọn thuế suất VAT dòng hàng"));
        vat_pill_->setPopupMode(QToolButton::InstantPopup);
        vat_pill_->setProperty("variant", QStringLiteral("ghost"));
        vat_pill_->setProperty("buttonSize", QStringLiteral("xs"));
        auto* menu = new QMenu(vat_pill_);
        vat_pill_->setMenu(menu);
        // Filled each time it opens, so the marked rate is the line's present one. When the row or
        // line is gone, the menu stays empty.
        connect(menu, &QMenu::aboutToShow, menu, [guard, line_index, menu] {
            menu->clear();
            const auto i = line_index();
            if (!guard || !i || *i >= guard->builder().lines().size()) return;
            // Fixed while the menu is open: the choice goes to the line it was opened for, even if
            // the row is bound to another in the meantime.
            const std::size_t at = *i;
            for (const VatMenuEntry& e : vat_rate_menu(guard->builder().lines()[at].vat_percent)) {
                QAction* a = menu->addAction(literal_mnemonic_text(qstr(e.label)));
                // A negative percent would become a huge number as an unsigned id, so it is
                // counted as 0.
                a->setObjectName(indexed_id("row-vat", static_cast<std::size_t>(std::max(0, e.percent))));
                const std::int32_t rate = e.percent;
                QObject::connect(a, &QAction::triggered, menu, [guard, at, rate] {
                    if (guard) set_line_vat_rate(*guard, at, rate);
                });
            }
        });
    } else {
        vat_text_ = new PaintedText(QString(), TextTone::Muted, 12, 400, Qt::AlignRight, this);
    }

    total_ = new PaintedText(QString(), TextTone::Foreground, 13, 600, Qt::AlignRight, this);

    // Actions.
    if (model.editable) {
        edit_ = make_builder_button(QString(), QStringLiteral("Sửa"), "ghost", "xs", this);
        connect(edit_, &QPushButton::clicked, this, [guard, line_index] {
            const auto i = line_index();
            // The right to edit is checked again at the click, since the quotation may have
            // changed state after the row was made.
            if (!guard || !i || !can_edit_builder_quote(*guard) || *i >= guard->builder().lines().size())
                return;
            const BuilderOpeners& openers = builder_openers(*guard);
            if (openers.open_edit_row_dialog) openers.open_edit_row_dialog(*guard, true, *i);
        });
        std::vector<MenuEntry> entries;
        entries.push_back(MenuEntry::action(QStringLiteral("Lên"), [guard, line_index] {
            if (auto i = line_index(); guard && i) move_line_up(*guard, *i);
        }));
        entries.push_back(MenuEntry::action(QStringLiteral("Xuống"), [guard, line_index] {
            if (auto i = line_index(); guard && i) move_line_down(*guard, *i);
        }));
        // Decided once for the life of the row, which is why `fits` compares this flag too.
        if (model.may_send_for_sourcing)
            entries.push_back(MenuEntry::action(QStringLiteral("Hỏi giá"), [guard, line_index] {
                if (auto i = line_index(); guard && i) send_line_for_sourcing(*guard, *i);
            }));
        entries.push_back(MenuEntry::separator());
        entries.push_back(MenuEntry::action(
            QStringLiteral("Xóa dòng"),
            [guard, line_index] {
                if (auto i = line_index(); guard && i) delete_line_with_undo(*guard, *i);
            },
            {}, true));
        more_ = more_actions_menu_button(QString(), std::move(entries), this);
        // The two move entries are found by their labels so that `bind` can switch them off on the
        // first and last line. The labels here must stay the same as those given above.
        if (more_ && more_->menu())
            for (QAction* a : more_->menu()->actions()) {
                if (a->text() == QStringLiteral("Lên")) up_action_ = a;
                if (a->text() == QStringLiteral("Xuống")) down_action_ = a;
            }
    }
    // `model_` already equals the model, so without `true` the comparison in `bind` would find
    // nothing to fill in.
    bind(model, qty_input, price_input, true);
}

// Takes the inputs first, then the names, then the contents, and ends with layout and marks, which
// read the new `model_`. With `fresh` the names and contents are set without comparing.
void LineRowWidget::bind(const LineRowModel& m, QLineEdit* qty_input, QLineEdit* price_input, bool fresh) {
    const std::size_t i = m.index;
    const bool renamed = fresh || i != model_.index;
    // Inputs that are already here are left alone: giving them a parent again would hide them and
    // disturb the typing. Others are first sent back to the holder.
    if (qty_input != qty_input_.data() || price_input != price_input_.data()) {
        release_inputs();
        qty_input_ = qty_input;
        price_input_ = price_input;
        // An input keeps its look from an earlier row; start from what it shows.
        qty_marked_ = qty_input_ && qty_input_->property("invalid").toBool();
        price_marked_ = price_input_ && price_input_->property("invalid").toBool();
        // Uses `m` and not `model_`, which still holds the earlier line at this point. The widths
        // of 62 and 72 are those `do_layout` uses.
        if (m.has_inputs && qty_input_ && price_input_) {
            place_input(qty_input_, this, m.steppers ? 62 : 72);
            place_input(price_input_, this, m.widths.price);
        }
    }
    if (renamed) {
        setObjectName(indexed_id("item-row", i));
        item_->setObjectName(indexed_id("item-cell", i));
        total_->setObjectName(indexed_id("line-total", i));
        if (dec_) dec_->setObjectName(indexed_id("dec-qty", i));
        if (inc_) inc_->setObjectName(indexed_id("inc-qty", i));
        if (qty_text_) qty_text_->setObjectName(indexed_id("qty-text", i));
        if (price_text_) price_text_->setObjectName(indexed_id("price-text", i));
        if (vat_pill_) vat_pill_->setObjectName(indexed_id("row-vat-pill", i));
        if (edit_) edit_->setObjectName(indexed_id("edit-row", i));
        if (more_) more_->setObjectName(indexed_id("row-more", i));
    }
    const bool first_bind = fresh;
    if (first_bind || !(m == model_)) {
        // Taken before `model_` and the cell change, or there would be nothing old to compare
        // with. The -1 isn't read on the first bind.
        const int old_height = first_bind ? -1 : item_->heightForWidth(item_width_for(width()));
        model_ = m;
        number_->set(qstr(m.number), TextTone::Muted, 400);
        item_->set_model(m);
        if (dec_) dec_->setEnabled(!m.dec_disabled);
        if (qty_text_) qty_text_->set(qstr(m.qty_text), TextTone::Foreground, 400);
        if (price_text_)
            price_text_->set(qstr(m.price_text), m.price_danger ? TextTone::Danger : TextTone::Foreground,
                             400);
        if (vat_pill_ && vat_pill_->text() != qstr(m.vat_text)) vat_pill_->setText(qstr(m.vat_text));
        if (vat_text_) vat_text_->set(qstr(m.vat_text), TextTone::Muted, 400);
        total_->set(qstr(m.total_text), TextTone::Foreground, 600);
        if (up_action_) up_action_->setEnabled(!m.first);
        if (down_action_) down_action_->setEnabled(!m.last);
        // A new layout of the page is asked for only when the row's height changes; a typed digit
        // that alters just the total costs a repaint.
        if (first_bind || item_->heightForWidth(item_width_for(width())) != old_height) updateGeometry();
        update();
    }
    // Needed even at an unchanged size, because no resize event comes then, while inputs may be
    // new and the cell's height different.
    do_layout();
    apply_input_marks();
}

// The item cell gets what the other columns leave, but at least 160 px. The sum must list the same
// columns and gaps as `do_layout`, with the action column counted for an editable row.
int LineRowWidget::item_width_for(int width) const {
    const LineColumnWidths& w = model_.widths;
    int fixed = kRowPad + line_number_column_width() + kCellGap;
    fixed += kCellGap + w.qty + kCellGap + w.price + kCellGap + w.vat + kCellGap + line_total_column_width();
    if (model_.editable) fixed += kCellGap + kActionColumnWidth;
    fixed += kRowPad;
    return std::max(kItemMinWidth, width - fixed);
}

int LineRowWidget::heightForWidth(int width) const {
    // A cell 18 px high gives 16 + 26 = 42, as the controls need their height; one of 60 px gives
    // 76.
    return 2 * kRowPad + std::max(kControlHeight, item_->heightForWidth(item_width_for(width)));
}

QSize LineRowWidget::sizeHint() const {
    // Before the row has a width, 960 px is assumed for the estimate.
    const int width = this->width() > 0 ? this->width() : 960;
    return {width, heightForWidth(width)};
}

QSize LineRowWidget::minimumSizeHint() const {
    return {item_width_for(0) > kItemMinWidth ? 0 : kItemMinWidth,
            heightForWidth(width() > 0 ? width() : 960)};
}

void LineRowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    do_layout();
}

// Places the cells from left to right, all from the same top; `x` moves on by the full column
// width even where a cell is narrower.
void LineRowWidget::do_layout() {
    const LineColumnWidths& w = model_.widths;
    const int top = kRowPad;
    int x = kRowPad;
    const int number_w = line_number_column_width();
    number_->setGeometry(x, top, number_w, 20);
    x += number_w + kCellGap;
    const int item_w = item_width_for(width());
    item_->setGeometry(x, top, item_w, item_->heightForWidth(item_w));
    x += item_w + kCellGap;
    // Three shapes: steppers round the input, the input alone, or plain text.
    if (dec_ && inc_) {
        dec_->setGeometry(x, top, kStepWidth, kControlHeight);
        if (qty_input_) qty_input_->setGeometry(x + kStepWidth + kStepGap, top, 62, kControlHeight);
        // Measured from the column's right edge: in 122 px the button starts at 96, which is 4 px
        // after the input ends at 92.
        inc_->setGeometry(x + w.qty - kStepWidth, top, kStepWidth, kControlHeight);
    } else if (qty_input_ && model_.has_inputs) {
        qty_input_->setGeometry(x + w.qty - 72, top, 72, kControlHeight);
    } else if (qty_text_) {
        qty_text_->setGeometry(x, top, w.qty, 22);
    }
    x += w.qty + kCellGap;
    if (price_input_ && model_.has_inputs)
        price_input_->setGeometry(x, top, w.price, kControlHeight);
    else if (price_text_)
        price_text_->setGeometry(x, top, w.price, 22);
    x += w.price + kCellGap;
    if (vat_pill_)
        vat_pill_->setGeometry(x, top, w.vat, kControlHeight);
    else if (vat_text_)
        vat_text_->setGeometry(x, top, w.vat, 22);
    x += w.vat + kCellGap;
    const int total_w = line_total_column_width();
    total_->setGeometry(x, top, total_w, 22);
    x += total_w + kCellGap;
    // The two buttons take 92 px together: 48, a gap of 4, then 40.
    if (edit_) edit_->setGeometry(x, top, 48, kControlHeight);
    if (more_) more_->setGeometry(x + 52, top, 40, kControlHeight);
}

// Must come before the base destructor, which deletes the children still in the row and would take
// the view's inputs with them.
LineRowWidget::~LineRowWidget() { release_inputs(); }

void LineRowWidget::release_inputs() {
    for (QPointer<QLineEdit>* input : {&qty_input_, &price_input_}) {
        // The row forgets the input in any case; what follows only decides whether it also goes
        // back to the holder.
        QLineEdit* w = input->data();
        *input = nullptr;
        // An input that another row has taken over in the meantime is no longer inside this one
        // and must not be pulled out of there.
        if (!w || !holder_ || !isAncestorOf(w)) continue;
        // An input the view already dropped (it clears the name and deletes
        // it later) stays where it is and goes with its own deletion; a live
        // one goes back to the view's holder.
        if (w->objectName().isEmpty()) continue;
        w->setParent(holder_);
    }
}

// Compares what the constructor built for and the widths of the inputs. Texts, tones and the index
// may differ, as `bind` can change those in place.
bool LineRowWidget::fits(const LineRowModel& m) const {
    const LineRowModel& o = model_;
    return m.editable == o.editable && m.has_inputs == o.has_inputs && m.steppers == o.steppers &&
           m.may_send_for_sourcing == o.may_send_for_sourcing && m.widths == o.widths;
}

// Meant for a model that `fits` accepts, since no child is created or removed here.
void LineRowWidget::update_model(const LineRowModel& m, QLineEdit* qty_input, QLineEdit* price_input) {
    bind(m, qty_input, price_input, false);
}

// Touches an input only when its mark changes, as setting a style sheet makes Qt work out the
// widget's style anew.
void LineRowWidget::apply_input_marks() {
    auto mark = [](QLineEdit* input, bool invalid, bool& shown, const QString& message) {
        if (!input || shown == invalid) return;
        shown = invalid;
        // The mark is kept on the input itself, so the next row that borrows it can tell in `bind`
        // how it looks.
        input->setProperty("invalid", invalid);
        if (invalid) {
            const ToneColors c = theme_tone_colors(BadgeTone::Danger);
            input->setStyleSheet(
                QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; color: %3; }")
                    .arg(c.background.css(), c.border.css(), c.text.css()));
            input->setToolTip(message);
        } else {
            input->setStyleSheet(QString());
            input->setToolTip(QString());
        }
    };
    // Messages count lines from 1, like the row's number: index 2 is "#3".
    const std::size_t n = model_.index + 1;
    if (model_.qty_invalid != qty_marked_)
        mark(qty_input_.data(), model_.qty_invalid, qty_marked_,
             qstr(fmt::format("Dòng #{} có số lượng không hợp lệ", n)));
    if (model_.price_invalid != price_marked_)
        mark(price_input_.data(), model_.price_invalid, price_marked_,
             qstr(fmt::format("Dòng #{} có đơn giá không hợp lệ", n)));
}

void LineRowWidget::paintEvent(QPaintEvent*) {
    if (model_.last) return;
    // Every row but the last is closed by a line in the table's border colour.
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), current_theme().border.alpha_times(0.6f).to_qcolor());
}

// The row belongs to `parent`; without one, the caller has to delete it.
LineRowWidget* render_builder_item_row(QuotesView& view, const LineRowModel& model, QLineEdit* qty_input,
                                       QLineEdit* price_input, QWidget* parent) {
    return new LineRowWidget(view, model, qty_input, price_input, parent);
}

}  // namespace zarem::ui::quote_builder
