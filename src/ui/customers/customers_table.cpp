/*
 * Decides what each cell of the customers table says and paints it. The model holds one page of
 * customers with their summaries and gives two views of a cell: a plain text from
 * customer_table_cell_text and a look, with ink, weight and pills, from customer_cell_look. The
 * delegate asks for the same look when it measures and when it paints, so the paddings in both
 * places must stay equal. Both views hide credit limits and balances from a role that may not see
 * them.
 */
#include "ui/customers/customers_table.h"

#include "ui/common/cell_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <fmt/format.h>

#include "models/json_columns.h"
#include "ui/common/theme.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::customers {

namespace {

// Only the dash is muted; a real text keeps the ink the look already has.
void trimmed_or_dash(CustomerCellLook& look, std::string_view text) {
    look.text = trim_text(text);
    if (look.text.empty()) {
        look.text = "—";
        look.ink = CustomerCellInk::Muted;
    }
}

}  // namespace

// The plain value without dashes, pills or marks. Hidden figures and unknown keys give an empty
// text, while a visible balance without a summary counts as 0.
std::string customer_table_cell_text(const Customer& c, const b2b::CustomerCreditSummary* s, std::string_view key,
                                     bool ar) {
    if (key == "name") return c.name;
    if (key == "company") return c.company_name;
    if (key == "tax_code") return c.tax_code;
    if (key == "phone") return c.phone;
    if (key == "owner_sales") return c.owner_sales_name;
    if (key == "credit_limit") return ar ? format_thousands_dot(c.credit_limit) : std::string();
    if (key == "ar_balance") return ar ? format_thousands_dot(s ? s->outstanding_ar : 0) : std::string();
    return {};
}

// A limit of 500000000 with 30 days ends in "(30n)"; with 0 days it ends in "đ" instead. Limits
// below 1, negative ones included, give the dash.
std::string customer_credit_terms_text(std::int64_t limit, std::int32_t days) {
    // The column is the credit limit: without one (0 = no ceiling) it shows
    // none, never the payment terms alone, which read as a limit of "30 ngày".
    if (limit < 1) return "—";
    if (days >= 1) return fmt::format("{} ({}n)", format_thousands_dot(limit), days);
    return format_thousands_dot(limit) + " đ";
}

CustomerCellLook customer_cell_look(const Customer& c, const b2b::CustomerCreditSummary* s, std::string_view key,
                                    bool ar) {
    CustomerCellLook look;
    if (key == "name") {
        look.text = c.name;
        look.weight = 500;
        // The number of parsed contacts goes into the small pill after the name: two contacts give
        // "+2", none gives no pill. The JSON is parsed each time a look is made.
        const std::size_t n = parse_customer_contacts_json(c.extra_contacts).size();
        if (n > 0) look.extra_pill = fmt::format("+{}", format_count(n));
    } else if (key == "company") {
        trimmed_or_dash(look, c.company_name);
    } else if (key == "tax_code") {
        trimmed_or_dash(look, c.tax_code);
    } else if (key == "phone") {
        trimmed_or_dash(look, c.phone);
    } else if (key == "owner_sales") {
        trimmed_or_dash(look, c.owner_sales_name);
    } else if (key == "credit_limit") {
        look.text = ar ? customer_credit_terms_text(c.credit_limit, c.payment_terms_days) : "—";
        // Comparing the finished text catches both causes of a dash: a role without the right and
        // a customer without a limit.
        if (look.text == "—") look.ink = CustomerCellInk::Muted;
    } else if (key == "ar_balance") {
        // A dash, not 0, since a zero would tell the role that nothing is owed.
        if (!ar) {
            look.text = "—";
            look.ink = CustomerCellInk::Muted;
            return look;
        }
        const std::int64_t balance = s ? s->outstanding_ar : 0;
        const std::int64_t overdue = s ? s->overdue_ar : 0;
        const std::int64_t advance = s ? s->customer_advance_credit : 0;
        const std::int64_t backlog = s ? s->undelivered_so_backlog : 0;
        // The first state that applies wins: debt, then advance, then goods still to deliver. A
        // customer with a debt of 5 and an advance of 10 shows only the debt.
        if (balance >= 1) {
            look.pill = true;
            look.ink = CustomerCellInk::Tone;
            look.weight = 600;
            std::string mark;
            // Overdue comes before over the limit, so a customer who is both gets the overdue mark
            // alone. A balance equal to the limit is not over it: 100 against 100 stays a Warning
            // without a mark.
            if (overdue >= 1) {
                look.tone = BadgeTone::Danger;
                mark = " · QH";
            } else if (c.credit_limit >= 1 && c.credit_limit < balance) {
                look.tone = BadgeTone::Danger;
                mark = " · VHM";
            } else {
                look.tone = BadgeTone::Warning;
            }
            look.text = fmt::format("{} đ{}", format_thousands_dot(balance), mark);
        } else if (advance >= 1) {
            look.pill = true;
            look.ink = CustomerCellInk::Tone;
            look.tone = BadgeTone::Success;
            look.weight = 600;
            look.text = fmt::format("Ứng {} đ", format_thousands_dot(advance));
        } else if (backlog >= 1) {
            // Keeps the normal ink, so it stands out from the muted zero of a customer with
            // nothing open.
            look.text = "0 đ (Chờ giao)";
        } else {
            look.text = "0 đ";
            look.ink = CustomerCellInk::Muted;
        }
    }
    return look;
}

// True when a Sales user may not edit the customer. Other roles are not locked, and a customer
// without an owner id is open to any Sales user.
bool customer_locked_for_sales(UserRole role, std::string_view owner_sales_id, std::string_view my_user_id) {
    if (role != UserRole::Sales) return false;
    const std::string owner = trim_text(owner_sales_id);
    if (owner.empty()) return false;
    const std::string me = trim_text(my_user_id);
    // A Sales user with a blank id cannot prove ownership, so each customer with an owner id is
    // locked for them.
    return me.empty() || !equals_ignore_ascii_case(owner, me);
}

// Carries over the contact data and the note only. The id, owner, credit limit, payment terms and
// extra contacts stay as new_empty_customer sets them, so a copy does not inherit credit granted
// to the original. A blank name stays blank and gets no suffix.
Customer clone_customer_for_form(const Customer& c) {
    Customer n = new_empty_customer();
    const std::string name = trim_text(c.name);
    n.name = name.empty() ? std::string() : name + " (Bản sao)";
    n.company_name = c.company_name;
    n.tax_code = c.tax_code;
    n.phone = c.phone;
    n.email = c.email;
    n.address = c.address;
    n.note = c.note;
    return n;
}

// ---------------------------------------------------------------------------

CustomersTableModel::CustomersTableModel(QObject* parent)
    : PageRowsModel(customer_columns(UserRole::Sales), parent),
      perms_(customer_permissions_for_role(UserRole::Sales)),
      summaries_(std::make_shared<const CreditSummaryMap>()) {}

// Rights change before the columns, so a cell asked for while the columns are being replaced is
// already judged by the new role.
void CustomersTableModel::set_role(UserRole role) {
    role_ = role;
    perms_ = customer_permissions_for_role(role);
    set_columns(customer_columns(role));
}

// Rows and summaries are swapped inside one reset, so no view reads new customers against old
// figures. A null map is replaced by an empty one.
void CustomersTableModel::set_page(std::vector<Customer> rows, std::shared_ptr<const CreditSummaryMap> summaries) {
    beginResetModel();
    rows_ = std::move(rows);
    summaries_ = summaries ? std::move(summaries) : std::make_shared<const CreditSummaryMap>();
    endResetModel();
}

void CustomersTableModel::clear() {
    beginResetModel();
    rows_.clear();
    summaries_ = std::make_shared<const CreditSummaryMap>();
    endResetModel();
}

// Null means either no right or no entry; callers that must tell them apart also pass the
// receivables flag. The pointer leads into the shared map and lasts only while the map does, so it
// must not be kept past the next set_page or clear.
const b2b::CustomerCreditSummary* CustomersTableModel::summary_of(std::int64_t id) const {
    if (!perms_.can_view_receivables || !summaries_) return nullptr;
    auto it = summaries_->find(id);
    return it == summaries_->end() ? nullptr : &it->second;
}

CustomerCellLook CustomersTableModel::look(int row, int column) const {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
    const Customer& c = rows_[static_cast<std::size_t>(row)];
    return customer_cell_look(c, summary_of(c.id), columns()[static_cast<std::size_t>(column)].key,
                              perms_.can_view_receivables);
}

QVariant CustomersTableModel::cell(int row, const TableColumn& column) const {
    if (row < 0 || row >= rowCount()) return {};
    const Customer& c = rows_[static_cast<std::size_t>(row)];
    const std::string text = customer_table_cell_text(c, summary_of(c.id), column.key, perms_.can_view_receivables);
    // An empty text is returned as an invalid QVariant, so the cell counts as having no value.
    if (text.empty()) return {};
    return QString::fromStdString(text);
}

QVariant CustomersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    // Ids are built from the row's position, not the customer: the third row gives "cust-ar-2"
    // whoever is in it. Only the two money columns have one.
    if (role == kElementIdRole) {
        const std::string& key = columns()[static_cast<std::size_t>(index.column())].key;
        if (key == "ar_balance") return QStringLiteral("cust-ar-%1").arg(index.row());
        if (key == "credit_limit") return QStringLiteral("cust-credit-%1").arg(index.row());
        return {};
    }
    return ColumnSetModel::data(index, role);
}

// ---------------------------------------------------------------------------

namespace {
// A cell's text sits as far from the cell's edges as its header's title.
constexpr int kCellInset = 4;
}  // namespace

CustomersTableDelegate::CustomersTableDelegate(CustomersTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize CustomersTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The width paint() needs (padding, the text in its weight, a pill and
    // the small pill after the text), so a column fitted to its content
    // shows a tax code or a credit limit whole.
    const CustomerCellLook look = model_->look(index.row(), index.column());
    int width = 2 * kCellInset;
    if (!look.text.empty()) {
        QFont font = option.font;
        font.setWeight(static_cast<QFont::Weight>(look.weight));
        // The 14 is the pill's side padding as in draw_pill, and the last 1 is a spare pixel
        // against eliding a text that fits exactly.
        width += QFontMetrics(font).horizontalAdvance(QString::fromStdString(look.text)) + (look.pill ? 14 : 0) + 1;
        if (!look.pill && !look.extra_pill.empty()) {
            QFont small = option.font;
            // One point smaller but not below 6: 9 gives 8, 6.5 gives 6. The floor also covers a
            // font sized in pixels, for which pointSizeF returns -1. paint() must use the same
            // size.
            small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
            // 14 for the pill's padding and 6 for the gap before it, the same 20 that paint()
            // keeps free.
            width += QFontMetrics(small).horizontalAdvance(QString::fromStdString(look.extra_pill)) + 14 + 6;
        }
    }
    // Wrapped, as tall as paint() lays the text out at the cell's width.
    if ((option.features & QStyleOptionViewItem::WrapText) && option.rect.width() > 0 && !look.pill &&
        look.extra_pill.empty() && !look.text.empty()) {
        QFont font = option.font;
        font.setWeight(static_cast<QFont::Weight>(look.weight));
        // Measured at the width left between the insets, so a cell of 120 wraps at 112. The 12
        // leaves room above and below the lines.
        s.setHeight(wrapped_cell_text_height(font, QString::fromStdString(look.text),
                                             option.rect.width() - 2 * kCellInset) + 12);
    }
    // Never smaller than the base hint, and at least 32 high, so that single-line rows keep an
    // even height.
    return {std::max(s.width(), width), std::max(s.height(), 32)};
}

namespace {

// Draws a rounded label, centred vertically in rect and placed left unless align asks for right.
// It changes the painter's pen and brush, so the caller has to save and restore.
void draw_pill(QPainter* p, const QRect& rect, const QString& text, const QFont& font, const ToneColors& tone,
               Qt::Alignment align) {
    QFontMetrics fm(font);
    // Capped at the cell's width; a longer text is then elided with 4 pixels kept free on each
    // side.
    const int w = std::min(rect.width(), fm.horizontalAdvance(text) + 14);
    const int h = fm.height() + 4;
    int x = rect.left();
    // QRect::right() is the last pixel inside, hence the + 1: for pixels 4 to 103 and a pill of
    // 40, x is 64 and the pill ends on 103.
    if (align & Qt::AlignRight) x = rect.right() - w + 1;
    const QRect pill(x, rect.center().y() - h / 2, w, h);
    p->setPen(tone.border.to_qcolor());
    p->setBrush(tone.background.to_qcolor());
    p->drawRoundedRect(pill, h / 2.0, h / 2.0);
    p->setPen(tone.text.to_qcolor());
    p->drawText(pill, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, pill.width() - 8));
}

}  // namespace

// Works in two passes: the style draws the item without text, then the look is drawn over it as a
// pill, as plain text, or as text followed by a small pill.
void CustomersTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const CustomerCellLook look = model_->look(index.row(), index.column());
    // Cleared so that the style's item drawing brings the background and selection only; the text
    // would otherwise show under the one drawn below.
    opt.text.clear();
    opt.widget ? opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget)
               : QStyledItemDelegate::paint(painter, opt, index);
    // Leaves before save(), so there is nothing to restore.
    if (look.text.empty()) return;
    const Theme& theme = current_theme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QRect rect = option.rect.adjusted(kCellInset, 0, -kCellInset, 0);
    QFont font = opt.font;
    font.setWeight(static_cast<QFont::Weight>(look.weight));
    painter->setFont(font);
    const QVariant align_v = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment align = align_v.isValid() ? Qt::Alignment(align_v.value<int>()) : Qt::AlignLeft | Qt::AlignVCenter;
    const QString text = QString::fromStdString(look.text);
    if (look.pill) {
        draw_pill(painter, rect, text, font, theme_tone_colors(look.tone), align);
    } else {
        QColor ink = theme.foreground.to_qcolor();
        if (look.ink == CustomerCellInk::Muted) ink = theme.muted_foreground.to_qcolor();
        if (look.ink == CustomerCellInk::Tone) ink = theme_tone_colors(look.tone).text.to_qcolor();
        painter->setPen(ink);
        QFontMetrics fm(font);
        int pill_w = 0;
        QFont small = opt.font;
        small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
        const QString extra = QString::fromStdString(look.extra_pill);
        // The small pill's room is worked out first, so a long name is shortened and the contact
        // count stays visible.
        if (!extra.isEmpty()) pill_w = QFontMetrics(small).horizontalAdvance(extra) + 14 + 6;
        if (extra.isEmpty()) {
            draw_cell_text(*painter, rect, align, text, opt.features & QStyleOptionViewItem::WrapText);
            // This branch returns early and needs its own restore() to match the save() above.
            painter->restore();
            return;
        }
        // In a column narrower than the pill the difference is negative, and max turns it into 0.
        const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0, rect.width() - pill_w));
        painter->drawText(rect, static_cast<int>(align | Qt::AlignVCenter), shown);
        if (!extra.isEmpty()) {
            QRect rest = rect;
            // Measured from the shown text, which may be elided, so the pill follows the visible
            // end of the name at a gap of 6.
            rest.setLeft(rect.left() + fm.horizontalAdvance(shown) + 6);
            draw_pill(painter, rest, extra, small, theme_tone_colors(BadgeTone::Info), Qt::AlignLeft);
        }
    }
    painter->restore();
}

}  // namespace zarem::ui::customers
