#include "ui/finance/finance_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/common/flow_layout.h"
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

void FinanceTabPage::select_chip(const ListFrame& bar, std::size_t chip) {
    if (chip == chip_) return;
    chip_ = chip;
    bar.select_chip(chip);
}

}  // namespace zarem::ui::finance
