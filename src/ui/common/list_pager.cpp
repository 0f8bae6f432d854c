/*
 * Draws a list's pager bar in one of two looks and reports clicks through a callback. The
 * constructors name the bar and build its widgets; render() then supplies the page, page size and
 * row count. It stores these three, and the click handlers read the stored values, so a click asks
 * the owner for a page or size and changes nothing in the bar itself. The owner answers with
 * another render(), which rewrites the labels and replaces the page buttons.
 */
#include "ui/common/list_pager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <fmt/format.h>

#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/search.h"
#include "utils/counts.h"

namespace zarem::ui {

namespace {

// Stores the choice as dynamic properties for the style sheet. The old variant is read before it
// is overwritten, so redrawing an unchanged button costs no repolish; a new button, not polished
// yet, is left to its first polish.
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

// The compact look's muted texts.
QLabel* compact_label(const QString& text, QWidget* parent, int weight = 400) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = ui_font(12);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    return label;
}

}  // namespace

// look_ keeps its default, Plain. With `page_buttons` false, page_host_ and page_row_ stay null,
// and render() skips the code that would use them.
ListPagerBar::ListPagerBar(const QString& prefix, std::function<void(std::size_t, std::size_t)> on_change,
                           QWidget* parent, bool page_buttons)
    : QWidget(parent), prefix_(prefix), on_change_(std::move(on_change)), page_buttons_(page_buttons) {
    setObjectName(prefix + QStringLiteral("-pager"));
    build_plain();
}

// ---------------------------------------------------------------------------
// The compact look (the finance lists)

ListPagerBar::ListPagerBar(const QString& prefix, std::function<void(std::size_t, std::size_t)> on_change,
                           QWidget* parent, ListPagerLook look)
    : QWidget(parent), prefix_(prefix), on_change_(std::move(on_change)), page_buttons_(true), look_(look) {
    // The name must be set before building, because build_compact() puts it in its style sheet
    // selector.
    setObjectName(prefix + QStringLiteral("-pager"));
    if (look_ == ListPagerLook::Compact)
        build_compact();
    else
        build_plain();
}

void ListPagerBar::build_compact() {
    const Theme& theme = current_theme();
    // A QWidget subclass paints a style sheet background only with this attribute; the #name
    // selector below keeps the border off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#%1 { border-top: 1px solid %2; background: %3; }")
                      .arg(objectName(), theme.border.css(),
                           theme.muted.alpha_times(theme.dark ? 0.22f : 0.36f).css()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(4);
    range_ = compact_label({}, this, 500);
    range_->setObjectName(prefix_ + QStringLiteral("-range"));
    row->addWidget(range_);
    row->addStretch(1);
    auto small_button = [&](const QString& text, const QString& id) {
        auto* b = new QPushButton(literal_mnemonic_text(text), this);
        b->setObjectName(id);
        set_button_style(b, "ghost", "xs");
        row->addWidget(b);
        return b;
    };
    row->addWidget(compact_label(QStringLiteral("Mỗi trang:"), this));
    for (std::size_t size : {20u, 50u, 100u}) {
        QPushButton* b = small_button(QString::number(size), QStringLiteral("%1-size-%2").arg(prefix_).arg(size));
        connect(b, &QPushButton::clicked, this, [this, size] {
            // Back to page 0, since a page index means other rows under another size: index 2
            // starts at row 41 with 20 a page, but at row 101 with 50. size_ changes when the
            // owner calls render().
            if (size != size_ && on_change_) on_change_(0, size);
        });
        sizes_.push_back(b);
    }
    auto* divider = new QFrame(this);
    divider->setFixedSize(1, 16);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.border.css()));
    row->addWidget(divider);
    prev_ = small_button(QStringLiteral("‹"), prefix_ + QStringLiteral("-prev"));
    prev_->setToolTip(QStringLiteral("Trang trước"));
    page_host_ = new QWidget(this);
    page_row_ = new QHBoxLayout(page_host_);
    page_row_->setContentsMargins(0, 0, 0, 0);
    page_row_->setSpacing(4);
    row->addWidget(page_host_);
    next_ = small_button(QStringLiteral("›"), prefix_ + QStringLiteral("-next"));
    next_->setToolTip(QStringLiteral("Trang sau"));
    pages_ = compact_label({}, this);
    pages_->setObjectName(prefix_ + QStringLiteral("-page-text"));
    row->addWidget(pages_);
    connect_steps();
    // Stays hidden until render() gets a count above zero.
    hide();
}

// Needs prev_ and next_ to exist, so both builders call it after making them. One connection
// serves later renders too, as the handlers read page_, size_ and count_ at click time.
void ListPagerBar::connect_steps() {
    connect(prev_, &QPushButton::clicked, this, [this] {
        // page_ is unsigned: without the test, page 0 would wrap round to a huge index.
        if (page_ > 0 && on_change_) on_change_(page_ - 1, size_);
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        // `number` is one-based while page_ is zero-based: with 45 rows of 20, page_ 2 gives
        // number 3 of 3, and the click is ignored.
        auto [number, total] = page_number_and_count(page_, size_, count_);
        if (number < total && on_change_) on_change_(page_ + 1, size_);
    });
}

void ListPagerBar::style_choice(QPushButton* b, bool selected) const {
    if (look_ == ListPagerLook::Compact)
        set_button_style(b, selected ? "primary" : "ghost", "xs");
    else
        set_selected(b, selected);
}

void ListPagerBar::build_plain() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    range_ = new QLabel(this);
    range_->setObjectName(prefix_ + QStringLiteral("-range"));
    row->addWidget(range_);
    row->addStretch(1);
    prev_ = new QPushButton(QStringLiteral("Trang trước"), this);
    prev_->setObjectName(prefix_ + QStringLiteral("-prev"));
    row->addWidget(prev_);
    if (page_buttons_) {
        page_host_ = new QWidget(this);
        page_row_ = new QHBoxLayout(page_host_);
        page_row_->setContentsMargins(0, 0, 0, 0);
        page_row_->setSpacing(2);
        row->addWidget(page_host_);
    }
    next_ = new QPushButton(QStringLiteral("Trang sau"), this);
    next_->setObjectName(prefix_ + QStringLiteral("-next"));
    row->addWidget(next_);
    row->addWidget(new QLabel(QStringLiteral("Mỗi trang:"), this));
    for (std::size_t size : {20u, 50u, 100u}) {
        auto* b = new QPushButton(literal_mnemonic_text(QString::number(size)), this);
        b->setObjectName(QStringLiteral("%1-size-%2").arg(prefix_).arg(size));
        connect(b, &QPushButton::clicked, this, [this, size] {
            if (size != size_ && on_change_) on_change_(0, size);
        });
        sizes_.push_back(b);
        row->addWidget(b);
    }
    pages_ = new QLabel(this);
    pages_->setObjectName(prefix_ + QStringLiteral("-pages"));
    row->addWidget(pages_);
    connect_steps();
}

void ListPagerBar::render(std::size_t page, std::size_t page_size, std::size_t count) {
    // The compact look is redrawn with its list: unchanged, its buttons stay.
    if (look_ == ListPagerLook::Compact && rendered_ && page == page_ && page_size == size_ && count == count_) return;
    // A first render of page 0, size 20 and count 0 equals the fields' initial values; this flag
    // keeps the test above from taking it for a repeat.
    rendered_ = true;
    page_ = page;
    size_ = page_size;
    count_ = count;
    // Zero-based, with `end` one past the last row: page 2 of 45 rows by 20 gives 40 and 45, shown
    // as 41–45. An empty list shows 0 as its first row.
    auto [first, end] = page_row_range(page, page_size, count);
    auto [number, total] = page_number_and_count(page, page_size, count);
    range_->setText(QString::fromStdString(fmt::format("Hiển thị {}–{} / {} mục", format_count(count ? first + 1 : 0), format_count(end), format_count(count))));
    pages_->setText(QString::fromStdString(fmt::format("Trang {}/{}", number, format_count(total))));
    prev_->setEnabled(page > 0);
    next_->setEnabled(number < total);
    // Pairs by index with sizes_, so both builders must add their buttons in this order and no
    // more than three, or the loop reads past the array. A page size outside the three leaves none
    // marked.
    const std::size_t sizes[] = {20, 50, 100};
    for (std::size_t i = 0; i < sizes_.size(); ++i) style_choice(sizes_[i], sizes[i] == page_size);
    if (page_buttons_) render_page_buttons(number - 1, total);
    if (look_ == ListPagerLook::Compact) setVisible(count > 0);
}

void ListPagerBar::render_page_buttons(std::size_t current, std::size_t page_count) {
    // The clicked page button may be the one being replaced: the old ones
    // lose their ids at once and go at the next event-loop turn.
    for (const QPointer<QWidget>& w : page_widgets_) {
        if (!w) continue;
        w->setObjectName(QString());
        w->hide();
        page_row_->removeWidget(w);
        // Deleting at once would destroy a button whose clicked signal is still being delivered,
        // when the owner renders from the callback.
        w->deleteLater();
    }
    page_widgets_.clear();
    for (const PagerItem& item : pager_page_items(current, page_count)) {
        if (item.kind == PagerItem::Kind::Gap) {
            QLabel* gap = look_ == ListPagerLook::Compact ? compact_label(QStringLiteral("..."), page_host_)
                                                          : new QLabel(QStringLiteral("..."), page_host_);
            gap->setObjectName(prefix_ + QStringLiteral("-gap"));
            page_row_->addWidget(gap);
            page_widgets_.emplace_back(gap);
            continue;
        }
        auto* b = new QPushButton(literal_mnemonic_text(QString::number(item.page + 1)), page_host_);
        b->setObjectName(QStringLiteral("%1-page-%2").arg(prefix_).arg(item.page));
        style_choice(b, item.page == current);
        const std::size_t target = item.page;
        // `target` is a copy, since the loop's item is gone by the time of a click; page_ and
        // size_ are read then.
        connect(b, &QPushButton::clicked, this, [this, target] {
            if (target != page_ && on_change_) on_change_(target, size_);
        });
        page_row_->addWidget(b);
        page_widgets_.emplace_back(b);
    }
}

}  // namespace zarem::ui
