/*
 * Lays six buttons out in a flow layout at three widths and checks their sizes, their right edges,
 * the number of lines and the height reported for each width. The host is never shown, so each
 * case applies the layout's rectangle by hand before it reads any position.
 */
#include "ui/common/flow_layout.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace zarem::ui {
namespace {

// Chips keep their whole size and wrap when the row is narrower than them;
// the row's height grows with the lines.
TEST(FlowLayout, ChipsWrapWholeAndTheHeightFollowsTheWidth) {
    QWidget host;
    auto* flow = new FlowLayout(&host, 6);
    std::vector<QPushButton*> chips;
    for (const char* text : {"Tất cả", "Nháp", "Chờ duyệt", "Đang chào giá", "Đã duyệt", "Đã đóng"}) {
        auto* b = new QPushButton(QString::fromUtf8(text), &host);
        flow->addWidget(b);
        chips.push_back(b);
    }
    const int one_line = flow->sizeHint().width();
    const int line_height = chips[0]->sizeHint().height();
    struct Case {
        const char* name;
        int width;
        bool wraps;
    };
    const Case cases[] = {{"wide", one_line + 40, false}, {"half", one_line / 2, true}, {"narrow", 1, true}};
    for (const Case& c : cases) {
        host.resize(c.width, flow->heightForWidth(c.width));
        flow->setGeometry(QRect(0, 0, c.width, flow->heightForWidth(c.width)));
        int lines = 1;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const QPushButton* b = chips[i];
            // At width 1 the expected size is the hint cut to 1 px wide, while QWIDGETSIZE_MAX
            // leaves its height uncut.
            EXPECT_EQ(b->size(), b->sizeHint().boundedTo(QSize(c.width, QWIDGETSIZE_MAX))) << c.name << " chip " << i;
            if (c.width >= b->sizeHint().width()) {
                // QRect::right() is x + width - 1, so a chip that ends flush in a 100 px row has
                // right() 99.
                EXPECT_LE(b->geometry().right(), c.width - 1) << c.name << " chip " << i << " runs past the row";
            }
            // A chip set lower than the one before it begins a new line.
            if (i > 0 && b->y() > chips[i - 1]->y()) ++lines;
        }
        EXPECT_EQ(lines > 1, c.wraps) << c.name;
        EXPECT_GE(flow->heightForWidth(c.width), lines * line_height) << c.name;
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_GE(flow->minimumSize().width(), chips[3]->sizeHint().width());
}

}  // namespace
}  // namespace zarem::ui
