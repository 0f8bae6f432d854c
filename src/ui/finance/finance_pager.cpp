#include "ui/finance/finance_pager.h"

#include <algorithm>
#include <memory>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/search.h"

namespace zarem::ui::finance {
namespace {

QLabel* muted_label(const QString& text, QWidget* parent, int weight = 400) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = ui_font(12);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    return label;
}

}  // namespace

QWidget* finance_list_pager(const QString& id_prefix, std::size_t row_count, const FinancePager& pager,
                            FinancePagerHandler on_change, QWidget* parent) {
    if (row_count == 0) return nullptr;
    const Theme& theme = current_theme();
    const std::size_t size = std::max<std::size_t>(pager.page_size, 1);
    const std::size_t last = (row_count + size - 1) / size - 1;
    const std::size_t current = std::min(pager.page_index, last);
    const auto [page_number, page_count] = page_number_and_count(current, size, row_count);
    const auto [first_row, end_row] = page_row_range(current, size, row_count);

    auto* bar = new QFrame(parent);
    bar->setObjectName(id_prefix + QStringLiteral("-pager"));
    bar->setStyleSheet(QStringLiteral("QFrame#%1 { border-top: 1px solid %2; background: %3; }")
                           .arg(bar->objectName(), theme.border.css(),
                                theme.muted.alpha_times(theme.dark ? 0.22f : 0.36f).css()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(4);

    auto* range = muted_label(QStringLiteral("Hiển thị %1–%2 / %3 mục")
                                  .arg(first_row + 1)
                                  .arg(end_row)
                                  .arg(row_count),
                              bar, 500);
    range->setObjectName(id_prefix + QStringLiteral("-range"));
    row->addWidget(range);
    row->addStretch(1);

    auto handler = std::make_shared<FinancePagerHandler>(std::move(on_change));
    auto ask = [handler](std::size_t index, std::size_t page_size) {
        if (*handler) (*handler)(index, page_size);
    };
    auto small_button = [&](const QString& text, const QString& id, bool highlighted) {
        auto* b = new QPushButton(literal_mnemonic_text(text), bar);
        b->setObjectName(id);
        set_button_style(b, highlighted ? "primary" : "ghost", "xs");
        row->addWidget(b);
        return b;
    };

    row->addWidget(muted_label(QStringLiteral("Mỗi trang:"), bar));
    for (std::size_t choice : kFinancePageSizes) {
        const bool is_current = choice == pager.page_size;
        auto* b = small_button(QString::number(choice), QStringLiteral("%1-size-%2").arg(id_prefix).arg(choice),
                               is_current);
        QObject::connect(b, &QPushButton::clicked, b, [ask, choice, is_current] {
            if (!is_current) ask(0, choice);
        });
    }

    auto* divider = new QFrame(bar);
    divider->setFixedSize(1, 16);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.border.css()));
    row->addWidget(divider);

    auto* prev = small_button(QStringLiteral("‹"), id_prefix + QStringLiteral("-prev"), false);
    prev->setToolTip(QStringLiteral("Trang trước"));
    prev->setEnabled(current > 0);
    QObject::connect(prev, &QPushButton::clicked, prev, [ask, current, size] {
        if (current > 0) ask(current - 1, size);
    });

    for (const PagerItem& item : pager_page_items(current, page_count)) {
        if (item.kind == PagerItem::Kind::Gap) {
            row->addWidget(muted_label(QStringLiteral("..."), bar));
            continue;
        }
        const std::size_t p = item.page;
        auto* b = small_button(QString::number(p + 1), QStringLiteral("%1-page-%2").arg(id_prefix).arg(p),
                               p == current);
        QObject::connect(b, &QPushButton::clicked, b, [ask, p, current, size] {
            if (p != current) ask(p, size);
        });
    }

    auto* next = small_button(QStringLiteral("›"), id_prefix + QStringLiteral("-next"), false);
    next->setToolTip(QStringLiteral("Trang sau"));
    next->setEnabled(current + 1 < page_count);
    QObject::connect(next, &QPushButton::clicked, next, [ask, current, size, page_count] {
        if (current + 1 < page_count) ask(current + 1, size);
    });

    auto* page_text = muted_label(QStringLiteral("Trang %1/%2").arg(page_number).arg(page_count), bar);
    page_text->setObjectName(id_prefix + QStringLiteral("-page-text"));
    row->addWidget(page_text);
    return bar;
}

}  // namespace zarem::ui::finance
