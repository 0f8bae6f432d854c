/*
 * Builds the cash book tab: four figure cards, a filter bar, a table of payment vouchers, and the
 * empty and loading states. The page holds no filter of its own. A click calls the view, and
 * update_from later reads the view's state and chooses between table, empty state and loading
 * state. CashBookModel turns the page's records into text and colours through cash_book_row_look,
 * a delegate paints the voucher cell, and button widgets fill the actions column. The shared card
 * helpers depend on fixed object names, so a card must come from render_finance_kpi_card before
 * update_finance_kpi_card can refresh it.
 */
#include "ui/finance/cash_book_tab.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/b2b_ops/payments.h"
#include "export/export_labels.h"
#include "ui/common/flow_layout.h"
#include "ui/common/list_pager.h"
#include "ui/common/row_cells.h"
#include "ui/common/fitted_figure.h"
#include "utils/counts.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/finance/finance_pager.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/logic/cash_book.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
// The size is passed because a string_view need not end in a zero byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QString money(std::int64_t v) { return qs(format_thousands_dot(v)) + QStringLiteral(" đ"); }

// Texts from the system shown on buttons keep their "&".
QString literal(const QString& text) { return literal_mnemonic_text(text); }

// A QLabel guesses by default whether its text is rich text. Forcing plain text shows a value
// containing "<" or a tag exactly as written.
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Positions of the columns, in the same order as cash_book_columns(). The delegate is installed by
// kVoucher and the buttons are placed by kActions, so inserting or moving a column there means
// changing this list too.
enum Col { kVoucher = 0, kDate, kRef, kPartner, kMethod, kAmount, kActions };

}  // namespace

namespace {

// A card's hint wraps in a narrow card: an amount keeps its "đ" on its line
// ("136.400.000" above a lone "đ" reads as another figure).
QString amounts_kept_whole(const QString& hint) {
    // Matches a digit, one plain space and "đ", and puts a no-break space between them: "5.000 đ ·
    // 2.000 đ" can then wrap around the dot but not before either "đ". Being static, the pattern
    // is compiled only once.
    static const QRegularExpression amount_then_unit(QStringLiteral("(\\d) (\u0111)"));
    QString out = hint;
    return out.replace(amount_then_unit, QStringLiteral("\\1\u00A0\\2"));
}

}  // namespace

// Without a tone the value takes the normal foreground colour. The title is set here for good;
// value, hint and tone can be changed later by update_finance_kpi_card.
QWidget* render_finance_kpi_card(const QString& label, const QString& value, const QString& hint,
                                 std::optional<BadgeTone> tone, QWidget* parent) {
    const Theme& theme = current_theme();
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("fin-kpi-card"));
    card->setMinimumWidth(180);
    // The selector names the card by its object name, so the border and background do not spread
    // to the labels inside, which are frames as well.
    card->setStyleSheet(QStringLiteral("QFrame#fin-kpi-card { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(theme.card.css(), theme.border.css()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 10, 14, 10);
    col->setSpacing(4);
    auto* l = plain_label(label, card);
    l->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 600; color: %1;").arg(theme.muted_foreground.css()));
    // A figure of 10^12 đ in a card at 1280 px: drawn smaller, never cut.
    auto* v = new FittedFigureLabel(18, 12, card);
    // This name and "fin-kpi-hint" below are the keys update_finance_kpi_card searches for. If one
    // is renamed only here, that part of the card silently stops updating.
    v->setObjectName(QStringLiteral("fin-kpi-value"));
    v->setFont(tabular_figures_font(18));
    v->set_figure(value);
    const QString colour = tone ? theme_tone_colors(*tone).text.css() : theme.foreground.css();
    v->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(colour));
    auto* h = plain_label(amounts_kept_whole(hint), card);
    h->setObjectName(QStringLiteral("fin-kpi-hint"));
    h->setWordWrap(true);
    h->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(theme.muted_foreground.css()));
    // Two lines from the first frame: "Đang tải..." gives way to the split of
    // the totals without the card, and the filters below it, moving down.
    {
        // The 11 px size is set by hand on a copy of the font, since the label's style sheet may
        // not have reached its font yet and the measured height would then be that of another
        // size.
        QFont small = h->font();
        small.setPixelSize(11);
        h->setMinimumHeight(2 * QFontMetrics(small).lineSpacing() + 1);
    }
    col->addWidget(l);
    col->addWidget(v);
    col->addWidget(h);
    return card;
}

// A null colour means the normal foreground. The pointer is read only during the call, so the
// caller may pass the address of a local.
QWidget* render_finance_stat_line(const QString& label, const QString& value, const QColor* colour, QWidget* parent) {
    const Theme& theme = current_theme();
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* name = plain_label(label, row);
    name->setMinimumWidth(110);
    name->setStyleSheet(QStringLiteral("font-size: 10.5px; color: %1;").arg(theme.muted_foreground.css()));
    auto* val = plain_label(value, row);
    // HexArgb writes "#AARRGGBB", which keeps a translucent colour translucent in the style sheet.
    val->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;")
                           .arg(colour ? colour->name(QColor::HexArgb) : theme.foreground.css()));
    l->addWidget(name);
    l->addWidget(val, 1);
    return row;
}

// The keys are what CashBookModel compares to choose text and colour, so a renamed key leaves its
// cell blank or in the default look. The order must stay that of Col. Only the partner column
// fills; a second one would share the leftover width with it.
ColumnSet cash_book_columns() {
    constexpr auto kContent = ColumnFit::Content;
    // Codes, dates, badges, money and buttons are read whole; the partner and
    // its explanation take the rest.
    return {
        {"voucher", "Phiếu / Loại", 108, ColumnAlign::Left, false, kContent},
        {"date", "Ngày", 86, ColumnAlign::Left, false, kContent},
        {"ref", "Chứng từ gốc", 104, ColumnAlign::Left, false, kContent},
        {"partner", "Đối tác & Diễn giải", 240, ColumnAlign::Left, false, ColumnFit::Fill},
        {"method", "Hình thức", 82, ColumnAlign::Left, false, kContent},
        {"amount", "Số tiền", 124, ColumnAlign::Right, false, kContent},
        {"actions", "Thao tác", 100, ColumnAlign::Right, true, kContent},
    };
}

CashBookModel::CashBookModel(QObject* parent) : ColumnSetModel(cash_book_columns(), parent) {}

// Takes one page of records, not the whole list. first_row_number is the zero-based position of
// the page's first record in that list, kept so that row names go on counting from page to page.
void CashBookModel::set_rows(std::vector<PaymentRecord> rows, std::size_t first_row_number) {
    beginResetModel();
    rows_ = std::move(rows);
    first_ = first_row_number;
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int CashBookModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Gives the display text of one cell. The actions column and any unknown key fall through to an
// empty value, the former because its buttons are widgets placed over the cell.
QVariant CashBookModel::cell(int row, const TableColumn& column) const {
    const PaymentRecord& r = rows_.at(static_cast<std::size_t>(row));
    const CashBookRowLook look = cash_book_row_look(r);
    // Drawn by the cell's own code label and badge; the model keeps the text for
    // the tooltip and for readers of the model.
    if (column.key == "voucher") return {};
    if (column.key == "date") return qs(format_date_dmy(r.payment_date));
    // An advance names no document: "—", as its voucher prints it.
    if (column.key == "ref") return qs(b2b::printed_voucher_ref_or_dash(r.ref_code));
    // The cell has up to three parts, each on its own line: the name (or "—") with the offset mark
    // behind it, then the details, then the void line. Empty parts add no line, so a plain voucher
    // shows just the name.
    if (column.key == "partner") {
        QString text = is_blank(r.partner_name) ? QStringLiteral("—") : qs(trim_text(r.partner_name));
        if (look.offset) text += QStringLiteral("  [Bù trừ — không tính quỹ]");
        if (!look.details.empty()) text += QStringLiteral("\n") + qs(look.details);
        if (!look.void_line.empty()) text += QStringLiteral("\n") + qs(look.void_line);
        return text;
    }
    if (column.key == "method") return qs(payment_method_label(r.method));
    if (column.key == "amount") return qs(look.amount_text);
    return {};
}

// Handles the roles that depend on the record and leaves the others to ColumnSetModel. The look is
// worked out anew inside the roles that need it, so nothing cached can go stale after set_rows.
QVariant CashBookModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PaymentRecord& r = rows_.at(static_cast<std::size_t>(index.row()));
    const Theme& theme = current_theme();
    const std::string& key = columns().at(static_cast<std::size_t>(index.column())).key;
    switch (role) {
        case Qt::ForegroundRole: {
            const CashBookRowLook look = cash_book_row_look(r);
            // The amount is decided first, by its own tone alone. An amount without a tone is
            // drawn fainter than the other muted cells, at 70 % of the muted colour.
            if (key == "amount") {
                if (!look.amount_tone) return theme.muted_foreground.alpha_times(0.7f).to_qcolor();
                return theme_tone_colors(*look.amount_tone).text.to_qcolor();
            }
            // Tested before the muted case below, otherwise a voided voucher that is also not
            // counted would lose its danger colour here.
            if (key == "voucher" && look.voided) return theme_tone_colors(BadgeTone::Danger).text.to_qcolor();
            if (look.not_counted || key == "date" || key == "method") return theme.muted_foreground.to_qcolor();
            return theme.foreground.to_qcolor();
        }
        case Qt::BackgroundRole: {
            const CashBookRowLook look = cash_book_row_look(r);
            // The tint of a row that is not counted wins over the striping. Stripes fall on odd
            // zero-based rows of the page, that is the second, fourth and so on, and start afresh
            // on each page.
            if (look.not_counted) return theme.muted.alpha_times(theme.dark ? 0.22f : 0.34f).to_qcolor();
            if (index.row() % 2 == 1) return theme.muted.alpha_times(theme.dark ? 0.14f : 0.24f).to_qcolor();
            return {};
        }
        case Qt::FontRole:
            if (key == "amount") {
                QFont f = tabular_figures_font(13);
                f.setWeight(cash_book_row_look(r).not_counted ? QFont::Medium : QFont::Bold);
                return f;
            }
            return {};
        case Qt::ToolTipRole:
            // The voucher cell returns no text, so its tooltip is put together here from the code
            // and the kind. It also shows in full what the delegate may have elided.
            if (key == "voucher") {
                const CashBookRowLook look = cash_book_row_look(r);
                return qs(look.code) + QStringLiteral(" · ") + qs(look.kind_label);
            }
            return ColumnSetModel::data(index, role);
        case Qt::AccessibleTextRole:
        case Qt::UserRole:
            // Unique across pages: with first_ at 100, the fourth row (index 3) is
            // "cashbook-row-103". actions_cell receives the same number for its button names.
            return QStringLiteral("cashbook-row-%1").arg(first_ + static_cast<std::size_t>(index.row()));
        default:
            return ColumnSetModel::data(index, role);
    }
}

namespace {

// Rounds up and adds one pixel: an advance of 41.2 gives 42 + 1 = 43. Both paint and sizeHint use
// it, so the width reserved for the badge is the width it is drawn with.
int badge_text_width(const QFont& font, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

// The voucher cell (code over its kind badge) is painted rather than built
// from widgets: a page of 100 rows made 500 styled widgets for it alone.
class CashBookVoucherDelegate : public QStyledItemDelegate {
public:
    CashBookVoucherDelegate(const CashBookModel* model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With the text cleared, the style draws only the cell's background and its selection or
        // focus state. The code and badge are painted on top afterwards.
        opt.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const Theme& theme = current_theme();
        // The row goes straight to model_, so the table must show that model directly; with a
        // sorting or filtering proxy between them the wrong voucher would be painted.
        const CashBookRowLook look = cash_book_row_look(model_->record(index.row()));
        // The margins of 6 on the left and 2 on the right are the kLeft and kRight that sizeHint
        // adds to the content.
        const QRect area = option.rect.adjusted(6, 4, -2, -4);
        // The view passes the same painter on to other cells, so clip, font, pen and brush are put
        // back by the restore at the end. An early return added in between would need its own
        // restore.
        painter->save();
        painter->setClipRect(option.rect);
        painter->setRenderHint(QPainter::Antialiasing, true);

        QFont code_font = ui_font(12);
        code_font.setWeight(QFont::DemiBold);
        painter->setFont(code_font);
        painter->setPen((look.not_counted ? theme.muted_foreground : theme.foreground).to_qcolor());
        const QFontMetrics code_metrics(code_font);
        const QRect code_box(area.left(), area.top(), area.width(), code_metrics.height());
        painter->drawText(code_box, Qt::AlignLeft | Qt::AlignVCenter,
                          code_metrics.elidedText(qs(look.code), Qt::ElideRight, area.width()));

        QFont badge_font = ui_font(12);
        badge_font.setWeight(QFont::DemiBold);
        const QFontMetrics badge_metrics(badge_font);
        const QString kind = qs(look.kind_label);
        constexpr int kDot = 6, kPadding = 8, kGap = 6;
        // Rounded up: the whole-pixel advance can be a fraction short of the
        // text, and the elision below then cut "Đã hủy" to "Đã h…".
        const int text_width = badge_text_width(badge_font, kind);
        // Padding, dot, gap, text, padding: a text of 43 gives 8 + 6 + 6 + 43 + 8 = 71. In a
        // narrower column the badge stops at the cell's area and its text is elided.
        const int badge_width = std::min(area.width(), kPadding + kDot + kGap + text_width + kPadding);
        const int badge_height = badge_metrics.height() + 4;
        // QRect::bottom() is the last pixel row inside the box, so adding 3 leaves two free pixels
        // between the code and the badge.
        const QRect badge(area.left(), code_box.bottom() + 3, badge_width, badge_height);
        const ToneColors tone = theme_tone_colors(look.kind_tone);
        QPainterPath path;
        // The half-pixel inset puts the one-pixel outline on pixel centres; on whole coordinates
        // antialiasing would smear it over two pixels.
        path.addRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter->fillPath(path, tone.background.to_qcolor());
        painter->setPen(tone.border.to_qcolor());
        painter->drawPath(path);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tone.dot.to_qcolor());
        painter->drawEllipse(QRect(badge.left() + kPadding, badge.center().y() - kDot / 2, kDot, kDot));
        painter->setFont(badge_font);
        painter->setPen(tone.text.to_qcolor());
        const int text_left = badge.left() + kPadding + kDot + kGap;
        // QRect::right() is left + width - 1, hence the + 1. For a badge at 0 with width 71, right
        // is 70 and the text starts at 20, leaving 70 - 20 - 8 + 1 = 43, just the measured width.
        // Without it the text would be one pixel short and could be elided.
        painter->drawText(QRect(text_left, badge.top(), badge.right() - text_left - kPadding + 1, badge.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          badge_metrics.elidedText(kind, Qt::ElideRight, badge.right() - text_left - kPadding + 1));
        painter->restore();
    }

    // As wide as the code or the badge, whichever is wider: the column follows its content.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        const CashBookRowLook look = cash_book_row_look(model_->record(index.row()));
        QFont font = ui_font(12);
        font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(font);
        // The font, dot, padding and gap repeat those in paint and must be changed together with
        // them, or the column no longer fits what is drawn.
        constexpr int kDot = 6, kPadding = 8, kGap = 6, kLeft = 6, kRight = 2, kSlack = 4;
        const int code = metrics.horizontalAdvance(qs(look.code));
        const int badge = kPadding + kDot + kGap + badge_text_width(font, qs(look.kind_label)) + kPadding;
        // With a code of 60 and a badge of 71 this asks for 6 + 71 + 2 + 4 = 83. The base hint can
        // only widen the result, never narrow it.
        hint.setWidth(std::max(hint.width(), kLeft + std::max(code, badge) + kRight + kSlack));
        return hint;
    }

private:
    const CashBookModel* model_;
};

// Builds the buttons of one row. The lambdas keep their own copy of the record, because the page's
// rows can be replaced between the click and the queued call.
QWidget* actions_cell(FinanceView& view, const PaymentRecord& record, std::size_t row_number,
                      const FinancePermissions& perms, QWidget* parent) {
    // Turns null when the view is destroyed. The queued lambdas test it again when they run, since
    // the view may go away after the click.
    QPointer<FinanceView> v(&view);
    auto* cell = new QWidget(parent);
    auto* l = new QHBoxLayout(cell);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(4);
    l->addStretch(1);
    // Actions appear only where something carries them out.
    const bool can_export = perms.can_export && view.hooks.export_payment_voucher_document;
    const bool can_void = perms.can_void_vouchers && view.hooks.open_void_payment_modal;
    if (can_export) {
        auto* pdf = row_button(QStringLiteral("In PDF"), QStringLiteral("cb-pdf-%1").arg(row_number), "outline", cell);
        QObject::connect(pdf, &QPushButton::clicked, pdf, [v, record] {
            // The save dialog runs its own event loop: start it after the click.
            QMetaObject::invokeMethod(
                v.data(), [v, record] { if (v) v->export_voucher_requested(record, true); }, Qt::QueuedConnection);
        });
        l->addWidget(pdf);
    }
    std::vector<MenuEntry> entries;
    if (can_export)
        entries.push_back(MenuEntry::action(QStringLiteral("Xuất Excel"), [v, record] {
            // Queued like the PDF button's call, so the menu's own event handling is finished
            // before a dialog opens. The flag false asks for the workbook, true for the PDF.
            QMetaObject::invokeMethod(
                v.data(), [v, record] { if (v) v->export_voucher_requested(record, false); }, Qt::QueuedConnection);
        }));
    // A voucher already voided gets no void entry. The separator is added only when the export
    // entry stands above it, so the menu never begins with a line.
    if (can_void && !is_voided_status(record.status)) {
        if (!entries.empty()) entries.push_back(MenuEntry::separator());
        entries.push_back(MenuEntry::action(
            QStringLiteral("Hủy phiếu (Void)"),
            [v, record] {
                QMetaObject::invokeMethod(
                    v.data(), [v, record] { if (v) v->void_payment_requested(record); }, Qt::QueuedConnection);
            },
            {}, true));
    }
    // The result may be null, in which case the row simply has no menu button.
    if (auto* more = more_actions_menu_button(QStringLiteral("cb-more-%1").arg(row_number), std::move(entries), cell))
        l->addWidget(more);
    return cell;
}

}  // namespace

// Changes an existing card in place instead of building a new one. A label that is not found is
// skipped without an error, and the title stays as it was.
void update_finance_kpi_card(QWidget* card, const QString& value, const QString& hint, std::optional<BadgeTone> tone) {
    const Theme& theme = current_theme();
    if (auto* v = card->findChild<FittedFigureLabel*>(QStringLiteral("fin-kpi-value"))) {
        v->set_figure(value);
        const QString colour = tone ? theme_tone_colors(*tone).text.css() : theme.foreground.css();
        const QString style = QStringLiteral("font-weight: 700; color: %1;").arg(colour);
        if (v->styleSheet() != style) v->setStyleSheet(style);  // a new sheet restyles the label
    }
    if (auto* h = card->findChild<QLabel*>(QStringLiteral("fin-kpi-hint"))) h->setText(amounts_kept_whole(hint));
}

namespace {

// The cash book: its cards, its filters (direction chips, search, dates,
// method), the page of vouchers or the empty state, and the pager.
class CashBookPage : public FinanceTabPage {
public:
    // Creates all widgets once; later updates only change texts, visibility and rows. The search
    // and date inputs are the view's own, so they must exist before this page is made. Callbacks
    // hold a QPointer and do nothing once the view is gone.
    CashBookPage(FinanceView& view, QWidget* parent) : FinanceTabPage(QStringLiteral("fin-cashbook-tab"), parent) {
        QPointer<FinanceView> v(&view);
        cards_ = add_kpi_cards({QStringLiteral("TỔNG THU (AR)"), QStringLiteral("TỔNG CHI (AP / CP / HT)"),
                                QStringLiteral("DÒNG TIỀN RÒNG"), QStringLiteral("SỐ GIAO DỊCH")});

        // The filter bar: chips, search, dates and method wrap in a narrow window.
        filters_ = &add_filter_bar(QStringLiteral("cb-filter-bar"));
        QWidget* bar = filters_->host();
        const char* pills[] = {"Tất cả", "Phiếu thu AR", "Phiếu chi AP", "Chi phí", "Hoàn tiền"};
        // The chip's number is cast straight to CashBookDirectionFilter, and update_filters
        // selects the chip by the same number. The labels above must therefore stay in the enum's
        // order.
        for (std::uint8_t n = 0; n < 5; ++n)
            filters_->add_chip(QStringLiteral("cb-dir-pill-%1").arg(n), QString::fromUtf8(pills[n]), [v, n] {
                if (v) v->set_cash_direction_filter(static_cast<CashBookDirectionFilter>(n));
            });
        view.cash_search_input->setPlaceholderText(
            QStringLiteral("Tìm mã SO/PO, đối tác, mã GD ngân hàng, ghi chú..."));
        QHBoxLayout* inputs = add_filter_line();
        place_input(inputs, view.cash_search_input, 220, false);
        for (QLineEdit* input : {view.cash_from_input, view.cash_to_input}) place_input(inputs, input, 154, true);
        method_ = new QToolButton(bar);
        method_->setObjectName(QStringLiteral("cb-method-dropdown"));
        method_->setPopupMode(QToolButton::InstantPopup);
        set_button_style(method_, "outline", "sm");
        // The menu's arrow has a place of its own beside the text, never over its last letters.
        method_->setStyleSheet(QStringLiteral(
            "QToolButton#cb-method-dropdown { padding-right: 20px; }"
            "QToolButton#cb-method-dropdown::menu-indicator { subcontrol-origin: padding;"
            " subcontrol-position: right center; right: 6px; }"));
        auto* menu = new QMenu(method_);
        menu->setObjectName(QStringLiteral("cb-method-dropdown-menu"));
        // Actions are appended in the order of PaymentMethodFilter, so an action's place in
        // methods_ equals its enum value; update_filters counts on this.
        for (std::uint8_t m = 0; m < 4; ++m) {
            const auto option = static_cast<PaymentMethodFilter>(m);
            QAction* a = menu->addAction(literal(qs(payment_method_filter_label(option))));
            // A click flips the tick by itself. update_filters sets all four from the view's
            // filter, which makes them behave as a single choice.
            a->setCheckable(true);
            QObject::connect(a, &QAction::triggered, this, [v, option] {
                if (v) v->set_cash_method_filter(option);
            });
            methods_.push_back(a);
        }
        method_->setMenu(menu);
        inputs->addWidget(method_);
        clear_ = filters_->add_clear(QStringLiteral("cb-clear-filters"), "ghost", [v] {
            if (v) v->clear_cash_book_filters();
        });
        // add_clear puts the button in the chips' bar. It is taken out of that layout before
        // joining the input line, as a widget should sit in one layout only; the widget itself
        // lives on.
        filters_->bar()->removeWidget(clear_);
        inputs->addWidget(clear_);

        model_ = new CashBookModel(this);
        table_ = add_table(QStringLiteral("cb-table"), model_, 788, 54);
        // The voucher cell is painted by its delegate, whose size the column
        // fit must already ask: with the plain delegate the column took only
        // its header's width and cut the badge ("Đã h…").
        table_->setItemDelegateForColumn(kVoucher, new CashBookVoucherDelegate(model_, table_));
        apply_column_set(table_, model_->columns());
        table_->horizontalHeader()->setMinimumSectionSize(60);

        empty_ = add_empty_state(QStringLiteral("cb-empty"),
                                 QStringLiteral("Chưa có bút toán thu / chi nào khớp điều kiện lọc."));
        // The cast is unchecked: it relies on add_empty_state giving the frame a QVBoxLayout.
        auto* el = static_cast<QVBoxLayout*>(empty_->layout());
        auto* buttons = new QWidget(empty_);
        auto* bl = new QHBoxLayout(buttons);
        bl->addStretch(1);
        empty_clear_ = new QPushButton(QStringLiteral("Xóa lọc"), buttons);
        // Shown once a filter finds nothing: "Lập phiếu" beside it keeps its place.
        keep_room_when_hidden(empty_clear_);
        set_button_style(empty_clear_, "outline", "sm");
        QObject::connect(empty_clear_, &QPushButton::clicked, this, [v] {
            if (v) v->clear_cash_book_filters();
        });
        bl->addWidget(empty_clear_);
        empty_new_ = new QPushButton(QStringLiteral("Lập phiếu Thu / Chi"), buttons);
        set_button_style(empty_new_, "primary", "sm");
        QObject::connect(empty_new_, &QPushButton::clicked, this, [v] {
            if (v) v->new_voucher_requested("ar", std::nullopt);
        });
        bl->addWidget(empty_new_);
        bl->addStretch(1);
        el->addWidget(buttons);
        el->addStretch(1);

        loading_ = add_empty_state(QStringLiteral("cb-loading"), QStringLiteral("Đang tải sổ quỹ thu – chi..."));

        frame_.add_pager(
            QStringLiteral("fin-cashbook"),
            [v](std::size_t index, std::size_t page_size) {
                if (v) v->set_cash_page({index, page_size});
            },
            ListPagerLook::Compact);
    }

    // Brings the page in line with the view's state. The order of the tests matters: an incomplete
    // list is handled before an empty one, so a book still being read is never announced as having
    // no vouchers.
    void update_from(FinanceView& view, const FinancePermissions& perms) override {
        if (!view.cash_entries_complete) {
            update_while_loading(view, perms);
            return;
        }
        const CashBookTotals& t = view.cash_book_totals();
        const QString split = QStringLiteral("Tiền mặt (TK 111): %1 · Ngân hàng (TK 112): %2");
        update_finance_kpi_card(cards_[0], money(t.total_in), split.arg(money(t.cash_in), money(t.bank_in)),
                                BadgeTone::Success);
        update_finance_kpi_card(cards_[1], money(t.total_out), split.arg(money(t.cash_out), money(t.bank_out)),
                                BadgeTone::Danger);
        // A net of exactly zero counts as success; only a negative one is drawn in the danger
        // tone.
        update_finance_kpi_card(
            cards_[2], qs(signed_money_text(t.net)),
            QStringLiteral("TK 111: %1 · TK 112: %2").arg(qs(signed_money_text(t.cash_net)), qs(signed_money_text(t.bank_net))),
            t.net < 0 ? BadgeTone::Danger : BadgeTone::Success);
        // The figure counts live vouchers only. With 12 live and 3 voided the card shows 12, and
        // the hint reads "12 hiệu lực · 3 đã hủy (Void)"; with none voided the hint is the general
        // one.
        update_finance_kpi_card(
            cards_[3], qs(format_count(t.live_count)),
            t.voided_count > 0 ? QStringLiteral("%1 hiệu lực · %2 đã hủy (Void)")
                                     .arg(qs(format_count(t.live_count)), qs(format_count(t.voided_count)))
                               : QStringLiteral("Chứng từ thu / chi khớp điều kiện"),
            std::nullopt);

        update_filters(view);
        const bool active = view.cash_filters_active();

        if (view.cash_entries.empty()) {
            ListFrame::set_present(empty_clear_, QStringLiteral("cb-empty-clear-filters"), active);
            ListFrame::set_present(empty_new_, QStringLiteral("cb-empty-new-voucher"),
                                   perms.can_record && view.hooks.open_multi_alloc_voucher_modal);
            // Drops the minimum height that show_page set for the former rows. The reset below
            // belongs with it: if the same page came back and still compared equal, show_page
            // would skip its height calculation and the table would stay at zero.
            table_->setMinimumHeight(0);
            shown_.reset();  // the rows are laid out again when they come back
            frame_.show(empty_);
            frame_.pager()->hide();
            return;
        }
        show_page(view, perms, view.cash_entries, 0);
        render_finance_pager(frame_.pager(), view.cash_entries.size(), view.cash_page);
    }

private:
    // Before the whole list came: no figure is shown as if it were the
    // book's (an empty list is not yet an empty book), the first page shows
    // from the glance when it came first.
    void update_while_loading(FinanceView& view, const FinancePermissions& perms) {
        const QString pending = QStringLiteral("Đang tải...");
        // Only the fourth card can say something early: the glance already knows the total number
        // of vouchers, while the sums need the whole list.
        for (std::size_t i = 0; i < cards_.size(); ++i)
            update_finance_kpi_card(cards_[i], QStringLiteral("…"), i == 3 && view.cash_glance
                                                                      ? QStringLiteral("%1 chứng từ · đang tính tổng")
                                                                            .arg(qs(format_count(view.cash_glance->total)))
                                                                      : pending,
                                    std::nullopt);
        update_filters(view);
        frame_.pager()->hide();
        // A glance without rows also shows the loading state, not the empty one, because the full
        // list has not arrived.
        if (!view.cash_glance || view.cash_glance->first.empty()) {
            table_->setMinimumHeight(0);
            shown_.reset();
            frame_.show(loading_);
            return;
        }
        show_page(view, perms, view.cash_glance->first, 1);
    }

    void update_filters(FinanceView& view) {
        // Makes the filter widgets follow the view, whichever way the filter was changed. Both the
        // loading and the finished path call it.
        select_chip(*filters_, static_cast<std::size_t>(view.cash_direction_filter));
        method_->setText(literal(view.cash_method_filter == PaymentMethodFilter::All
                                     ? QStringLiteral("Hình thức")
                                     : QStringLiteral("Hình thức: %1")
                                           .arg(qs(payment_method_filter_label(view.cash_method_filter)))));
        for (std::size_t m = 0; m < methods_.size(); ++m)
            methods_[m]->setChecked(static_cast<PaymentMethodFilter>(m) == view.cash_method_filter);
        ListFrame::set_present(clear_, QStringLiteral("cb-clear-filters"), view.cash_filters_active());
    }

    // The page of vouchers out of `entries` (the whole list, or the glance's
    // first rows: `source` tells the two apart); its rows and their buttons
    // are made again only when the page shows other vouchers or other actions.
    void show_page(FinanceView& view, const FinancePermissions& perms, const std::vector<PaymentRecord>& entries,
                   int source) {
        // A page size of zero is raised to one before any row range is worked out.
        const std::size_t size = std::max<std::size_t>(view.cash_page.page_size, 1);
        // The range is half open: first 200 and end 250 give 50 records, with the one at 250 left
        // out.
        const auto [first, end] = page_row_range(view.cash_page.page_index, size, entries.size());
        // The version number stands for the content of the entries, so the records themselves are
        // not compared. The permissions and the presence of the two hooks are included because
        // actions_cell decides from them which buttons exist.
        const Shown shown{view.cash_entries_version, first, end, perms,
                          static_cast<bool>(view.hooks.export_payment_voucher_document),
                          static_cast<bool>(view.hooks.open_void_payment_modal), source};
        // An unset shown_ differs from every value, so the first call and any call after a reset
        // build the rows.
        if (shown != shown_) {
            shown_ = shown;
            std::vector<PaymentRecord> page(entries.begin() + static_cast<std::ptrdiff_t>(first),
                                            entries.begin() + static_cast<std::ptrdiff_t>(end));
            // The page is passed as a copy because it is read again below for the buttons. The
            // model is filled first, since the index of a row it does not have yet would be
            // invalid.
            model_->set_rows(page, first);
            for (std::size_t i = 0; i < page.size(); ++i)
                place_row_widget(table_, model_->index(static_cast<int>(i), kActions),
                                 actions_cell(view, page[i], first + i, perms, table_));
            // Header, 54 per row and 4 spare: a header of 30 and 5 rows give 30 + 270 + 4 = 304.
            // The minimum stops at 54 * 12 = 648, so a page of 100 rows does not force the table
            // to its full length.
            const int height = table_->horizontalHeader()->height() + 54 * static_cast<int>(page.size()) + 4;
            table_->setMinimumHeight(std::min(height, 54 * 12));
        }
        frame_.show(table_);
    }

    // What the rows on screen were built from. Anything new that changes a row or its buttons has
    // to be added here, or the table keeps showing the old ones.
    struct Shown {
        std::uint64_t version = 0;
        std::size_t first = 0;
        std::size_t end = 0;
        FinancePermissions perms;
        bool can_export = false;
        bool can_void = false;
        int source = 0;  // 0 the whole list, 1 the glance
        // The defaulted comparison covers fields added later by itself, but needs
        // FinancePermissions to be comparable too.
        bool operator==(const Shown&) const = default;
    };

    ListFrame* filters_ = nullptr;
    std::array<QWidget*, 4> cards_{};
    QToolButton* method_ = nullptr;
    std::vector<QAction*> methods_;
    QPushButton* clear_ = nullptr;
    QTableView* table_ = nullptr;
    CashBookModel* model_ = nullptr;
    QFrame* empty_ = nullptr;
    QFrame* loading_ = nullptr;
    QPushButton* empty_clear_ = nullptr;
    QPushButton* empty_new_ = nullptr;
    // Empty when no rows are laid out, or when they must be built again.
    std::optional<Shown> shown_;
};

}  // namespace

// The page is created with parent as its Qt parent, which deletes it; the caller must not delete
// it as well while that parent owns it.
FinanceTabPage* make_cash_book_page(FinanceView& view, QWidget* parent) { return new CashBookPage(view, parent); }

}  // namespace zarem::ui::finance
