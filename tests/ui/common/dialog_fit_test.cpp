#include "ui/common/dialog_fit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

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

// A framed window put inside a screen's area: the frame's title bar and
// edges inside it, the client shrunk only by what the frame takes.
TEST(DialogFit, AFramedWindowIsShrunkAndMovedInsideTheArea) {
    struct Case {
        const char* name;
        QRect client;
        QMargins frame;
        QRect area;
        FrameFit expected;
    };
    const QMargins openbox(1, 20, 1, 5);
    const Case cases[] = {
        {"no frame, fits", QRect(0, 0, 1280, 820), QMargins(), QRect(0, 0, 1280, 820), {QSize(1280, 820), QPoint(0, 0)}},
        {"whole screen with a title bar above it", QRect(0, 0, 1280, 820), openbox, QRect(0, 0, 1280, 820),
         {QSize(1278, 795), QPoint(0, 0)}},
        {"small enough, only moved in", QRect(700, 300, 1000, 600), openbox, QRect(0, 0, 1280, 820),
         {QSize(1000, 600), QPoint(278, 195)}},
        {"a panel on top", QRect(0, 0, 1280, 820), openbox, QRect(0, 28, 1366, 740), {QSize(1280, 715), QPoint(0, 28)}},
        {"a screen smaller than the frame", QRect(0, 0, 1080, 680), openbox, QRect(0, 0, 20, 10),
         {QSize(18, 1), QPoint(0, 0)}},
        {"no area: left as it is", QRect(5, 30, 400, 300), openbox, QRect(), {QSize(400, 300), QPoint(4, 10)}},
    };
    for (const Case& c : cases) {
        const FrameFit got = fit_frame_into(c.client, c.frame, c.area);
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.client.width() << "x" << got.client.height() << " at "
                                   << got.frame_at.x() << "," << got.frame_at.y();
    }
}

// The room of a dialog over a window larger than the screen, or partly off
// it, is what of the window shows on the screen.
TEST(DialogFit, TheRoomIsTheWindowCutToTheScreen) {
    QWidget window;
    const QRect area = screen_area_of(window);
    ASSERT_TRUE(area.isValid());
    window.setGeometry(QRect(area.topLeft() - QPoint(300, 200), area.size() + QSize(900, 700)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog probe(&window);
    const QRect expected = (window.frameGeometry() & area)
                               .adjusted(kDialogRoomMargin, kDialogRoomMargin, -kDialogRoomMargin, -kDialogRoomMargin);
    EXPECT_EQ(dialog_room(probe), expected);
    EXPECT_TRUE(area.contains(dialog_room(probe)));
}

// A refusal shown in a band above a scrolling form brings the field at
// fault wholly into view, wherever the body was scrolled: a line input whose
// cursor shows while its lower or upper edge is cut is no exception.
TEST(DialogFit, ARefusalBringsTheWholeFieldIntoView) {
    struct Case {
        const char* name;
        int offset;  // where the field's top lies in the view before, in px
    } const cases[] = {
        {"lower edge cut by 2 px", 0},  // set below from the view's height
        {"upper edge cut by 2 px", -2},
        {"wholly below", 2000},
        {"wholly above", -600},
    };
    QWidget window;
    window.setGeometry(0, 0, 1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog(&window);
        auto* layout = new QVBoxLayout(&dialog);
        auto* band = new QLabel(QStringLiteral("Số lượng tồn kho không hợp lệ."), &dialog);
        layout->addWidget(band);
        auto* body = new QScrollArea(&dialog);
        body->setWidgetResizable(true);
        auto* content = new QWidget();
        auto* col = new QVBoxLayout(content);
        auto* above = new QLabel(QStringLiteral("trên"));
        above->setFixedHeight(900);
        auto* field = new QLineEdit(QStringLiteral("abc"));
        auto* below = new QLabel(QStringLiteral("dưới"));
        below->setFixedHeight(900);
        col->addWidget(above);
        col->addWidget(field);
        col->addWidget(below);
        body->setWidget(content);
        layout->addWidget(body, 1);
        dialog.resize(600, 400);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        settle();
        const int view = body->viewport()->height();
        const int offset = c.offset == 0 ? view - field->height() + 2 : c.offset;
        body->verticalScrollBar()->setValue(field->mapTo(content, QPoint(0, 0)).y() - offset);
        settle();
        reveal_dialog_error(band, field);
        settle();
        const QRect at(field->mapTo(body->viewport(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(body->viewport()->rect().contains(at))
            << "field at " << at.top() << ".." << at.bottom() << ", view 0.." << view - 1;
        EXPECT_EQ(dialog.focusWidget(), field);
        EXPECT_EQ(field->selectedText(), field->text());
    }
}

}  // namespace
}  // namespace zarem::ui
