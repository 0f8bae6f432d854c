#include "ui/common/dialog_fit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zarem::ui {
namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A dialog asking for more than its window leaves is clamped and moved
// inside it; a banner that comes and goes never shrinks it.
TEST(DialogFit, ClampedIntoItsWindowAndNeverShrunkByABanner) {
    QWidget window;
    window.setGeometry(0, 0, 1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog probe(&window);
    const QRect room = dialog_room(probe);
    EXPECT_EQ(room, window.frameGeometry().adjusted(kDialogRoomMargin, kDialogRoomMargin, -kDialogRoomMargin,
                                                    -kDialogRoomMargin));

    QDialog dialog(&window);
    dialog.setFixedWidth(760);
    auto* layout = new QVBoxLayout(&dialog);
    auto* body = new QScrollArea(&dialog);
    auto* tall = new QLabel(QStringLiteral("nội dung"));
    tall->setMinimumHeight(1400);
    body->setWidget(tall);
    layout->addWidget(body, 1);
    auto* banner = new QLabel(QStringLiteral("Vui lòng nhập số tiền > 0 VNĐ."), &dialog);
    banner->setMinimumHeight(40);
    banner->hide();
    layout->addWidget(banner);
    dialog.resize(760, 1238);
    dialog.move(500, 600);
    keep_dialog_in_room(dialog);
    dialog.show();
    settle();
    EXPECT_TRUE(room.contains(dialog.frameGeometry())) << dialog.frameGeometry().y() << "+" << dialog.height();

    const int opened = dialog.height();
    banner->show();
    settle();
    banner->hide();
    dialog.adjustSize();  // what a redraw may do
    settle();
    EXPECT_GE(dialog.height(), opened);
    EXPECT_TRUE(room.contains(dialog.frameGeometry()));
}

}  // namespace
}  // namespace zarem::ui
