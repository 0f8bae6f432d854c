/*
 * Builds the parts shared by the finance tab pages: key-figure cards, filter bar, table and empty
 * state. Cards and filter bar are stacked in column_ in the order they are added, while tables and
 * empty states are handed to frame_ as states of its body. add_filter_bar() creates the layouts
 * that add_filter_line() and filter_line() rely on, so it has to run before them.
 */
#include "ui/finance/finance_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/common/flow_layout.h"
#include "ui/common/form_labels.h"
#include "ui/common/theme.h"
#include "ui/finance/cash_book_tab.h"

namespace zarem::ui::finance {

// frame_ is built from column_, so column_ has to stay declared before it in the class: members
// are initialised in the order of declaration.
FinanceTabPage::FinanceTabPage(const QString& id, QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), frame_(this, column_) {
    setObjectName(id);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
}

// The cards start with empty figures and come back in the order of the titles, so titles[2]
// belongs to cards[2].
std::array<QWidget*, 4> FinanceTabPage::add_kpi_cards(const std::array<QString, 4>& titles, const QString& row_id,
                                                      bool stretch) {
    auto* row = new QWidget(this);
    if (!row_id.isEmpty()) row->setObjectName(row_id);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    std::array<QWidget*, 4> cards{};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        cards[i] = render_finance_kpi_card(titles[i], QString(), QString(), std::nullopt, row);
        l->addWidget(cards[i], stretch ? 1 : 0);
    }
    column_->addWidget(row);
    return cards;
}

// Call it once for a page. A second call would destroy the first ListFrame, and the reference
// returned for it would dangle.
ListFrame& FinanceTabPage::add_filter_bar(const QString& id) {
    filter_host_ = new QWidget(this);
    filter_host_->setObjectName(id);
    filter_column_ = new QVBoxLayout(filter_host_);
    filter_column_->setContentsMargins(0, 0, 0, 0);
    filter_column_->setSpacing(8);
    filter_line_ = new QHBoxLayout();
    filter_line_->setSpacing(8);
    filter_column_->addLayout(filter_line_);
    // The chips take the line's spare width, so what follows them on the
    // line sits at its right end, and they wrap only when the line is full.
    auto* chips = new QWidget(filter_host_);
    auto* chips_column = new QVBoxLayout(chips);
    chips_column->setContentsMargins(0, 0, 0, 0);
    filter_line_->addWidget(chips, 1);
    filter_bar_ = std::make_unique<ListFrame>(chips, chips_column);
    column_->addWidget(filter_host_);
    return *filter_bar_;
}

// The new line is put into filter_column_ at once; place_input() finds the widget that owns a line
// through its layout and would get null from a loose one.
QHBoxLayout* FinanceTabPage::add_filter_line() {
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    filter_column_->addLayout(line);
    return line;
}


// The input belongs to the view and is moved into this page, not created here. With `fixed`, a
// width of 110 and a placeholder needing 140 give 140; without it the width is only the minimum
// and the input stretches.
void FinanceTabPage::place_input(QHBoxLayout* line, QLineEdit* input, int width, bool fixed) {
    input->setParent(line->parentWidget());
    if (fixed) {
        input->setMinimumWidth(0);
        // Never narrower than its placeholder: a date input reads what it asks for.
        input->setFixedWidth(std::max(width, placeholder_width(*input)));
    } else {
        input->setMinimumWidth(width);
    }
    // setParent() leaves a widget hidden, so it has to be shown again after the move.
    input->show();
    line->addWidget(input, fixed ? 0 : 1);
}

QTableView* FinanceTabPage::add_table(const QString& id, QAbstractItemModel* model, int min_width, int row_height) {
    auto* table = new QTableView(this);
    table->setObjectName(id);
    table->setFont(ui_font(12));
    table->setMinimumWidth(min_width);
    table->setModel(model);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(row_height);
    table->setWordWrap(true);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    frame_.add_state(table);
    return table;
}

QFrame* FinanceTabPage::add_empty_state(const QString& id, const QString& text) {
    auto* box = new QFrame(this);
    box->setObjectName(id);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(24, 32, 24, 32);
    auto* line = new QLabel(text, box);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    col->addWidget(line);
    frame_.add_state(box);
    return box;
}

// One choice is remembered for the whole page, whichever bar is passed. It starts at SIZE_MAX,
// which no real chip has, so the first call always styles the chips.
void FinanceTabPage::select_chip(const ListFrame& bar, std::size_t chip) {
    if (chip == chip_) return;
    chip_ = chip;
    bar.select_chip(chip);
}

}  // namespace zarem::ui::finance
