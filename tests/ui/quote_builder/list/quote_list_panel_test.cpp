/*
 * Drives a QuoteListPanel as a user would: rows go in through set_rows, clicks and typing go to
 * child widgets found by object name, and results are read back from button texts, the paged model
 * and the filtered list. The helper rows() builds data whose alternating statuses and customers
 * explain the expected numbers. Row actions leave the panel through the first callback and arrive
 * only when the event loop runs.
 */
#include "ui/quote_builder/list/quote_list_panel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

// Odd positions are pending and belong to "Hòa Phát", even ones are drafts of "ACME". For n = 45
// that gives 22 pending rows (1, 3, ... 43) and 23 drafts, with ids falling from 45 to 1.
std::vector<Quote> rows(int n) {
    std::vector<Quote> out;
    for (int i = 0; i < n; ++i) {
        Quote q;
        q.id = n - i;
        q.quote_code = "BG-" + std::to_string(i);
        q.customer_name = i % 2 ? "Hòa Phát" : "ACME";
        q.status = i % 2 ? QuoteStatus::PendingApproval : QuoteStatus::Draft;
        q.created_by_id = "u1";
        out.push_back(q);
    }
    return out;
}

TEST(QuoteListPanel, ChipsSearchPagerAndActionsByRole) {
    std::vector<QuoteListAction> sent;
    QuoteListPanel panel({[&](const QuoteListAction& a) { sent.push_back(a); }, {}, {}, [] { return false; }});
    panel.set_user(UserRole::Purchasing, "u9");
    panel.set_rows(rows(45), "2026-03-10");
    EXPECT_EQ(panel.findChild<QPushButton*>("f-all")->text(), QString::fromUtf8("Tất cả (45)"));
    EXPECT_EQ(panel.findChild<QPushButton*>("f-pending")->text(), QString::fromUtf8("Chờ duyệt (22)"));
    EXPECT_EQ(panel.model().rowCount(), 20);
    EXPECT_EQ(panel.findChild<QToolButton*>("q-more-0"), nullptr);
    EXPECT_EQ(panel.findChild<QPushButton*>("open-q-0")->text(), QString::fromUtf8("Xem"));
    panel.findChild<QPushButton*>("sales-quotes-next")->click();
    panel.findChild<QPushButton*>("sales-quotes-next")->click();
    // 45 rows at 20 a page are 20 + 20 + 5, so two steps forward land on the last page.
    EXPECT_EQ(panel.model().rowCount(), 5);
    EXPECT_EQ(panel.findChild<QLabel*>("sales-quotes-range")->text(), QString::fromUtf8("Hiển thị 41–45 / 45 mục"));

    // Typed without accents, the text still finds the 22 "Hòa Phát" rows.
    panel.findChild<QLineEdit*>("quote-search")->setText("hoa phat");
    EXPECT_EQ(panel.filtered().size(), 22u);
    EXPECT_EQ(panel.model().rowCount(), 20) << "a search goes back to the first page";
    panel.findChild<QLineEdit*>("quote-search")->setText("zzz");
    EXPECT_FALSE(panel.findChild<QPushButton*>("empty-reset-filters")->isHidden());
    panel.findChild<QPushButton*>("empty-reset-filters")->click();
    EXPECT_EQ(panel.filtered().size(), 45u);

    panel.set_user(UserRole::Manager, "u1");
    panel.set_preset(2);
    EXPECT_EQ(panel.findChild<QLabel*>("quote-filter-badge")->text(), QString::fromUtf8("Lọc: Đã gửi"));
    panel.findChild<QPushButton*>("f-pending")->click();
    ASSERT_NE(panel.findChild<QPushButton*>("quick-approve-q-0"), nullptr);
    EXPECT_EQ(panel.findChild<QPushButton*>("open-q-0")->text(), QString::fromUtf8("Mở"));
    panel.findChild<QPushButton*>("quick-approve-q-0")->click();
    EXPECT_TRUE(sent.empty()) << "the action arrives once the click has returned";
    // Runs the event loop so the waiting action reaches the callback; without it sent would stay
    // empty.
    QCoreApplication::processEvents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, QuoteListActionKind::Approve);
    // Row 0 of the pending list is position 1 of the data, hence code BG-1 followed by the quote's
    // version.
    EXPECT_EQ(sent[0].label, "BG-1.1");
}

TEST(QuoteListPanel, OnlyTheChosenChipIsMarked) {
    QuoteListPanel panel({{}, {}, {}, [] { return false; }});
    panel.set_user(UserRole::Manager, "u1");
    panel.set_rows(rows(4), "2026-03-10");
    ASSERT_NE(panel.findChild<QLabel*>("quote-list-subtitle"), nullptr);
    auto marked = [&](const char* id) {
        auto* chip = panel.findChild<QPushButton*>(id);
        // A chip carries its state in two properties, and they must agree whether it is chosen or
        // not.
        EXPECT_EQ(chip->property("selected").toBool(), chip->property("variant").toString() == QStringLiteral("primary"))
            << id;
        return chip->property("selected").toBool();
    };
    EXPECT_TRUE(marked("f-all"));
    EXPECT_FALSE(marked("f-pending"));
    panel.findChild<QPushButton*>("f-pending")->click();
    EXPECT_FALSE(marked("f-all"));
    EXPECT_TRUE(marked("f-pending"));
    EXPECT_FALSE(marked("f-mine"));
    panel.findChild<QPushButton*>("f-mine")->click();
    EXPECT_TRUE(marked("f-mine"));
    EXPECT_TRUE(marked("f-pending")) << "the mine-only chip goes with a preset";
}

}  // namespace
}  // namespace zarem::ui::quote_builder
