/*
 * Checks the bar that finance_list_pager builds from a row count and a pager holding page and
 * size. Pages count from zero in requests and button ids, but from one in the text shown. Tests
 * find the children by ids made from the prefix, click them and look at the pair the callback
 * recorded; an empty record means the click asked for nothing.
 */
#include "ui/finance/finance_pager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace zarem::ui::finance {
namespace {

struct Bar {
    std::unique_ptr<QWidget> widget;
    std::optional<std::pair<std::size_t, std::size_t>> asked;

    // The callback captures this, so a Bar must stay where it was built. rows must be above zero:
    // for zero rows the function returns null, and the lookups below go through widget.
    Bar(std::size_t rows, FinancePager pager, const char* prefix = "fin-ar") {
        widget.reset(finance_list_pager(QString::fromLatin1(prefix), rows, pager,
                                        [this](std::size_t page, std::size_t size) { asked = {page, size}; }));
    }
    QPushButton* button(const QString& id) const { return widget->findChild<QPushButton*>(id); }
    // A missing label and an empty one both give an empty string.
    QString text(const QString& id) const {
        auto* label = widget->findChild<QLabel*>(id);
        return label ? label->text() : QString();
    }
};

TEST(FinancePagerBar, NothingToPageGivesNoBar) {
    EXPECT_EQ(finance_list_pager(QStringLiteral("fin-ar"), 0, {}, {}), nullptr);
}

TEST(FinancePagerBar, StoredPagePastTheEndShowsTheLastPage) {
    // 45 rows at 20 a page make 3 pages, so stored page 5 is drawn as index 2, rows 41 to 45.
    // Previous counts from the page drawn, not the stored one, and asks for 1 instead of 4.
    Bar bar(45, {5, 20});
    EXPECT_EQ(bar.text("fin-ar-page-text"), QStringLiteral("Trang 3/3"));
    EXPECT_EQ(bar.text("fin-ar-range"), QString::fromUtf8("Hiển thị 41–45 / 45 mục"));
    EXPECT_FALSE(bar.button("fin-ar-next")->isEnabled());
    EXPECT_TRUE(bar.button("fin-ar-prev")->isEnabled());
    EXPECT_EQ(bar.button("fin-ar-prev")->toolTip(), QString::fromUtf8("Trang trước"));
    EXPECT_EQ(bar.button("fin-ar-next")->toolTip(), QString::fromUtf8("Trang sau"));
    bar.button("fin-ar-next")->click();
    EXPECT_FALSE(bar.asked);
    bar.button("fin-ar-prev")->click();
    EXPECT_EQ(bar.asked, (std::pair<std::size_t, std::size_t>{1, 20}));
}

TEST(FinancePagerBar, SizeAndPageClicks) {
    Bar bar(45, {2, 20}, "fin-cashbook");
    ASSERT_NE(bar.button("fin-cashbook-size-20"), nullptr);
    ASSERT_NE(bar.button("fin-cashbook-size-100"), nullptr);
    bar.button("fin-cashbook-size-20")->click();  // the current size
    EXPECT_FALSE(bar.asked);
    bar.button("fin-cashbook-page-2")->click();  // the current page
    EXPECT_FALSE(bar.asked);
    // A new size starts again at page 0, although page 2 was showing.
    bar.button("fin-cashbook-size-50")->click();
    EXPECT_EQ(bar.asked, (std::pair<std::size_t, std::size_t>{0, 50}));
    // The bar does not change itself after a request; it still has size 20, so this click carries
    // 20 and not the 50 asked for just before.
    bar.button("fin-cashbook-page-0")->click();
    EXPECT_EQ(bar.asked, (std::pair<std::size_t, std::size_t>{0, 20}));
    EXPECT_EQ(bar.button("fin-cashbook-page-0")->text(), QStringLiteral("1"));
}

TEST(FinancePagerBar, FirstPageAndGapMarkers) {
    // 140 rows at 20 a page give 7 pages, few enough for a button each and no gap marker.
    Bar seven(140, {0, 20});
    EXPECT_FALSE(seven.button("fin-ar-prev")->isEnabled());
    for (int p = 0; p < 7; ++p) EXPECT_NE(seven.button(QStringLiteral("fin-ar-page-%1").arg(p)), nullptr) << p;
    int gaps = 0;
    for (auto* label : seven.widget->findChildren<QLabel*>()) gaps += label->text() == QStringLiteral("...");
    EXPECT_EQ(gaps, 0);

    // 240 rows give 12 pages. With index 5 current, the first and last buttons (0 and 11) stay,
    // while 8 falls into a gap.
    Bar twelve(240, {5, 20});
    gaps = 0;
    for (auto* label : twelve.widget->findChildren<QLabel*>()) gaps += label->text() == QStringLiteral("...");
    EXPECT_GE(gaps, 1);
    EXPECT_NE(twelve.button("fin-ar-page-0"), nullptr);
    EXPECT_NE(twelve.button("fin-ar-page-11"), nullptr);
    EXPECT_EQ(twelve.button("fin-ar-page-8"), nullptr);
}

TEST(FinancePagerBar, PageSizeZeroCountsAsOne) {
    // With size 0 read as 1, three rows make three pages, and index 1 holds row 2 alone.
    Bar bar(3, {1, 0});
    EXPECT_EQ(bar.text("fin-ar-page-text"), QStringLiteral("Trang 2/3"));
    EXPECT_EQ(bar.text("fin-ar-range"), QString::fromUtf8("Hiển thị 2–2 / 3 mục"));
}

}  // namespace
}  // namespace zarem::ui::finance
