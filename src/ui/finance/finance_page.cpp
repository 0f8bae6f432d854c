#include "ui/finance/finance_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/common/flow_layout.h"
#include "ui/common/theme.h"
#include "ui/finance/cash_book_tab.h"

namespace zarem::ui::finance {

FinanceTabPage::FinanceTabPage(const QString& id, QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), frame_(this, column_) {
    setObjectName(id);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
}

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

ListFrame& FinanceTabPage::add_filter_bar(const QString& id) {
    auto* bar = new QWidget(this);
    bar->setObjectName(id);
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(0, 0, 0, 0);
    filter_bar_ = std::make_unique<ListFrame>(bar, col);
    column_->addWidget(bar);
    return *filter_bar_;
}

void FinanceTabPage::place_input(ListFrame& bar, QLineEdit* input, int width, bool fixed) {
    input->setParent(bar.host());
    if (fixed) {
        input->setMinimumWidth(0);
        input->setFixedWidth(width);
    } else {
        input->setMinimumWidth(width);
    }
    input->show();
    bar.bar()->addWidget(input);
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

void FinanceTabPage::select_chip(const ListFrame& bar, std::size_t chip) {
    if (chip == chip_) return;
    chip_ = chip;
    bar.select_chip(chip);
}

}  // namespace zarem::ui::finance
