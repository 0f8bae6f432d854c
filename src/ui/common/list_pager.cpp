#include "ui/common/list_pager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <fmt/format.h>

#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/search.h"

namespace zarem::ui {

namespace {

void set_selected(QPushButton* b, bool selected) {
    const QString variant = selected ? QStringLiteral("primary") : QStringLiteral("ghost");
    const bool changed = b->property("variant").toString() != variant;
    b->setProperty("variant", variant);
    b->setProperty("selected", selected);
    // A bar drawn again once shown (a list built once) takes the new look at
    // once: the style sheet reads the property only when it polishes.
    if (changed && b->testAttribute(Qt::WA_WState_Polished)) {
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

}  // namespace

ListPagerBar::ListPagerBar(const QString& prefix, std::function<void(std::size_t, std::size_t)> on_change,
                           QWidget* parent, bool page_buttons)
    : QWidget(parent), prefix_(prefix), on_change_(std::move(on_change)), page_buttons_(page_buttons) {
    setObjectName(prefix + QStringLiteral("-pager"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    range_ = new QLabel(this);
    range_->setObjectName(prefix + QStringLiteral("-range"));
    row->addWidget(range_);
    row->addStretch(1);
    prev_ = new QPushButton(QStringLiteral("Trang trước"), this);
    prev_->setObjectName(prefix + QStringLiteral("-prev"));
    row->addWidget(prev_);
    if (page_buttons_) {
        page_host_ = new QWidget(this);
        page_row_ = new QHBoxLayout(page_host_);
        page_row_->setContentsMargins(0, 0, 0, 0);
        page_row_->setSpacing(2);
        row->addWidget(page_host_);
    }
    next_ = new QPushButton(QStringLiteral("Trang sau"), this);
    next_->setObjectName(prefix + QStringLiteral("-next"));
    row->addWidget(next_);
    row->addWidget(new QLabel(QStringLiteral("Mỗi trang:"), this));
    for (std::size_t size : {20u, 50u, 100u}) {
        auto* b = new QPushButton(literal_mnemonic_text(QString::number(size)), this);
        b->setObjectName(QStringLiteral("%1-size-%2").arg(prefix).arg(size));
        connect(b, &QPushButton::clicked, this, [this, size] {
            if (size != size_ && on_change_) on_change_(0, size);
        });
        sizes_.push_back(b);
        row->addWidget(b);
    }
    pages_ = new QLabel(this);
    pages_->setObjectName(prefix + QStringLiteral("-pages"));
    row->addWidget(pages_);
    connect(prev_, &QPushButton::clicked, this, [this] {
        if (page_ > 0 && on_change_) on_change_(page_ - 1, size_);
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        auto [number, total] = page_number_and_count(page_, size_, count_);
        if (number < total && on_change_) on_change_(page_ + 1, size_);
    });
}

void ListPagerBar::render(std::size_t page, std::size_t page_size, std::size_t count) {
    page_ = page;
    size_ = page_size;
    count_ = count;
    auto [first, end] = page_row_range(page, page_size, count);
    auto [number, total] = page_number_and_count(page, page_size, count);
    range_->setText(QString::fromStdString(fmt::format("Hiển thị {}–{} / {} mục", count ? first + 1 : 0, end, count)));
    pages_->setText(QString::fromStdString(fmt::format("Trang {}/{}", number, total)));
    prev_->setEnabled(page > 0);
    next_->setEnabled(number < total);
    const std::size_t sizes[] = {20, 50, 100};
    for (std::size_t i = 0; i < sizes_.size(); ++i) set_selected(sizes_[i], sizes[i] == page_size);
    if (page_buttons_) render_page_buttons(number - 1, total);
}

void ListPagerBar::render_page_buttons(std::size_t current, std::size_t page_count) {
    // The clicked page button may be the one being replaced: the old ones
    // lose their ids at once and go at the next event-loop turn.
    for (const QPointer<QWidget>& w : page_widgets_) {
        if (!w) continue;
        w->setObjectName(QString());
        w->hide();
        page_row_->removeWidget(w);
        w->deleteLater();
    }
    page_widgets_.clear();
    for (const PagerItem& item : pager_page_items(current, page_count)) {
        if (item.kind == PagerItem::Kind::Gap) {
            auto* gap = new QLabel(QStringLiteral("..."), page_host_);
            gap->setObjectName(prefix_ + QStringLiteral("-gap"));
            page_row_->addWidget(gap);
            page_widgets_.emplace_back(gap);
            continue;
        }
        auto* b = new QPushButton(literal_mnemonic_text(QString::number(item.page + 1)), page_host_);
        b->setObjectName(QStringLiteral("%1-page-%2").arg(prefix_).arg(item.page));
        set_selected(b, item.page == current);
        const std::size_t target = item.page;
        connect(b, &QPushButton::clicked, this, [this, target] {
            if (target != page_ && on_change_) on_change_(target, size_);
        });
        page_row_->addWidget(b);
        page_widgets_.emplace_back(b);
    }
}

}  // namespace zarem::ui
