#include "ui/common/dialog_fit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The rows of `content` a scrolling view ending at `fold` cuts through,
// as a user reads them: each row of a column, neither a list nor taller
// than a third of the view.
std::vector<std::string> rows_cut_at(const QWidget& content, int fold) {
    std::vector<std::string> cut;
    for (const QWidget* w : content.findChildren<QWidget*>()) {
        auto* column = w->parentWidget() ? qobject_cast<QVBoxLayout*>(w->parentWidget()->layout()) : nullptr;
        if (!column || column->indexOf(const_cast<QWidget*>(w)) < 0 || !w->isVisibleTo(&content)) continue;
        if (qobject_cast<const QAbstractScrollArea*>(w) || w->height() > fold / 3) continue;
        const int top = w->mapTo(&content, QPoint(0, 0)).y();
        if (top < fold && top + w->height() > fold + 1)
            cut.push_back(w->objectName().toStdString() + " " + std::to_string(top) + ".." +
                          std::to_string(top + w->height()));
    }
    return cut;
}

// A dialog's body held on whole rows ends below a row at whatever height
// the dialog is given afterwards (a window manager sizing it, the user
// dragging its edge), and again once its rows move; the band it leaves is
// less than a row, and the button row under it stays at the bottom.
TEST(DialogFit, ABodyHeldOnWholeRowsEndsBelowARowAtEveryHeight) {
    QWidget window;
    window.setGeometry(0, 0, 1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog dialog(&window);
    auto* layout = new QVBoxLayout(&dialog);
    auto* body = new QScrollArea();
    body->setWidgetResizable(true);
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setSpacing(6);
    // Rows of unlike heights, so that every fold falls somewhere else in a row.
    for (int i = 0; i < 40; ++i) {
        auto* row = new QLabel(QStringLiteral("Dòng %1").arg(i));
        row->setObjectName(QStringLiteral("row-%1").arg(i));
        row->setFixedHeight(24 + (i % 4) * 9);
        col->addWidget(row);
    }
    body->setWidget(content);
    layout->addWidget(hold_body_on_whole_rows(*body, &dialog), 1);
    auto* button = new QPushButton(QStringLiteral("Xác nhận"), &dialog);
    layout->addWidget(button);
    dialog.resize(600, 500);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int tallest_row = 24 + 3 * 9 + col->spacing();
    auto check = [&](const std::string& what) {
        settle();
        const int fold = body->viewport()->height();
        for (const std::string& row : rows_cut_at(*content, fold))
            ADD_FAILURE() << what << ": the fold at " << fold << " px cuts " << row;
        EXPECT_LT(body->parentWidget()->height() - body->height(), tallest_row) << what << ": the band under the body";
        EXPECT_EQ(body->width(), body->parentWidget()->width()) << what;
        EXPECT_GE(button->geometry().top(), body->parentWidget()->geometry().bottom()) << what;
    };
    for (const int height : {500, 333, 401, 457, 289, 640, 517}) {
        dialog.resize(600, height);
        check("at " + std::to_string(height) + " px");
    }
    // A reload that makes the rows above the fold taller moves the fold's place.
    for (QLabel* l : content->findChildren<QLabel*>()) l->setFixedHeight(l->height() + 5);
    check("after the rows grew");
    // Scrolled to the end, the last row shows whole, and stays there when
    // the content is laid out again without its rows moving (a text redrawn).
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    settle();
    auto* last = content->findChild<QLabel*>(QStringLiteral("row-39"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(body->viewport()->rect().contains(QRect(last->mapTo(body->viewport(), QPoint(0, 0)), last->size())));
    const int scrolled = body->verticalScrollBar()->value();
    last->setText(QStringLiteral("Dòng cuối"));
    content->layout()->invalidate();
    settle();
    EXPECT_EQ(body->verticalScrollBar()->value(), scrolled);
}

// A short list capped at its height: with fewer rows than the cap holds it
// is as tall as they are, with more it ends below its last whole row.
TEST(DialogFit, AListFitsFewRowsAndEndsBelowAWholeRowOfMany) {
    struct Case {
        const char* name;
        int rows;
        bool fit_fewer;
        int expected;  // the list's height; -1 where it is the last whole row under the cap
    } const cases[] = {
        {"one row, fitted", 1, true, 30},
        {"three rows, fitted", 3, true, 3 * 30 + 2 * 4},
        {"many rows, fitted", 12, true, -1},
        {"many rows at the cap", 12, false, -1},
        {"one row at the cap", 1, false, 164},
    };
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    auto* col = new QVBoxLayout(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = new QScrollArea(&window);
        list->setFrameShape(QFrame::NoFrame);
        list->setWidgetResizable(true);
        auto* rows = new QWidget();
        auto* rc = new QVBoxLayout(rows);
        rc->setContentsMargins(0, 0, 0, 0);
        rc->setSpacing(4);
        for (int i = 0; i < c.rows; ++i) {
            auto* row = new QLabel(QStringLiteral("SO-%1").arg(i));
            row->setFixedHeight(30);
            rc->addWidget(row);
        }
        list->setWidget(rows);
        end_on_whole_rows(*list, 164, c.fit_fewer);
        col->addWidget(list);
        settle();
        if (c.expected >= 0) EXPECT_EQ(list->height(), c.expected);
        else EXPECT_EQ(list->height(), 4 * 30 + 4 * 4) << "down to the fifth row, which would end past the cap";
        EXPECT_TRUE(rows_cut_at(*rows, list->viewport()->height()).empty());
        delete list;
    }
}

}  // namespace
}  // namespace zarem::ui
