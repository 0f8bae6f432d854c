/*
 * Checks that text with ampersands shows as written on Qt widgets, and that ElidedLabel cuts a
 * text that is too wide and offers the whole of it as tooltip. set_literal_text doubles the
 * ampersands and shown_button_text turns a widget's text back into what the user sees. The label
 * tests follow its width from creation through show and resize, because the cut depends on the
 * size and font at that time. They create widgets, so a QApplication must exist before they run.
 */
#include "ui/common/widget_text.h"

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/common/elided_label.h"

namespace zarem::ui {
namespace {

TEST(WidgetText, AmpersandsAreShownNotTakenAsMnemonics) {
    // Covers an ampersand between blanks, between letters, alone, and a text without one, which
    // must pass through unchanged.
    for (const char* text : {"Lưu & Chọn khách hàng", "Lưu & Gửi khách", "Bỏ thay đổi & Chuyển chế độ", "A&B & C",
                             "Không có ký hiệu", "&"}) {
        SCOPED_TRACE(text);
        const QString shown = QString::fromUtf8(text);
        QPushButton button;
        set_literal_text(&button, shown);
        QCheckBox box;
        set_literal_text(&box, shown);
        QAction action;
        set_literal_text(&action, shown);
        for (const QString& set : {button.text(), box.text(), action.text()}) {
            // No mnemonic is left, and taking the doubling back gives the text itself.
            EXPECT_TRUE(QKeySequence::mnemonic(set).isEmpty()) << set.toStdString();
            EXPECT_EQ(QString(set).replace(QStringLiteral("&&"), QStringLiteral("&")), shown);
            EXPECT_EQ(shown_button_text(set), shown);
        }
    }
}

// A single mark disappears and a pair shows as one ampersand, read from left to right: in "A&&&B"
// the first two give "&" and the third is dropped as B's mark, so "A&B" is left. Dropping a mark
// before a blank leaves both blanks, hence the two in the first result.
TEST(WidgetText, ShownTextDropsAMnemonicMarkAsQtDoes) {
    struct Case {
        const char* set;
        const char* shown;
    };
    for (const Case& c : {Case{"Thêm & Hỏi giá", "Thêm  Hỏi giá"}, Case{"Thêm && Hỏi giá", "Thêm & Hỏi giá"},
                          Case{"&Lưu", "Lưu"}, Case{"A&&&B", "A&B"}, Case{"Cuối &", "Cuối "}}) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(shown_button_text(QString::fromUtf8(c.set)), QString::fromUtf8(c.shown));
    }
}

TEST(ElidedLabel, CutWithAnEllipsisAndTheWholeTextAsTooltip) {
    const QString full = QString::fromUtf8("Phiếu xuất & Bàn giao (DN)");
    ElidedLabel label(full);
    label.show();  // a hidden label is told its size only when shown
    // Taken while the whole text is shown; the widths below are derived from it, so they hold with
    // whatever font the machine has.
    const int whole = label.sizeHint().width();
    struct Case {
        int width;
        bool cut;
    };
    // A width of exactly the size hint must not cut, or a label laid out at its preferred size
    // would lose its end.
    for (const Case& c : {Case{whole + 20, false}, Case{whole, false}, Case{whole / 2, true}, Case{40, true}}) {
        SCOPED_TRACE(c.width);
        label.resize(c.width, 20);
        EXPECT_EQ(label.elided(), c.cut);
        if (c.cut) {
            EXPECT_TRUE(label.text().endsWith(QStringLiteral("…"))) << label.text().toStdString();
            // The ellipsis is one character, so chopping one leaves the kept start of the text.
            EXPECT_TRUE(full.startsWith(label.text().chopped(1)));
            EXPECT_EQ(label.toolTip(), full);
            EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), c.width);
        } else {
            EXPECT_EQ(label.text(), full);
            EXPECT_TRUE(label.toolTip().isEmpty());
        }
    }
    EXPECT_LT(label.minimumSizeHint().width(), whole / 2) << "the layout may narrow it";
}

// Text set while hidden: whole until shown, then cut to the size the label
// was given (before or at its show) with the font it has then.
TEST(ElidedLabel, TextSetBeforeTheFirstShowIsCutWhenShown) {
    const QString full = QString::fromUtf8("Sổ cái Xuất – Nhập – Tồn kho vật tư");
    QWidget parent;
    // The parent owns the label and deletes it at the end of the test.
    auto* label = new ElidedLabel(QStringLiteral("ngắn"), &parent);
    label->set_full_text(full);
    EXPECT_EQ(label->text(), full);
    EXPECT_TRUE(label->toolTip().isEmpty());
    // Font and size are both set after the text, so a cut worked out when the text was set would
    // use the wrong ones.
    QFont font = label->font();
    font.setPixelSize(17);
    label->setFont(font);
    label->setGeometry(0, 0, 60, 20);
    parent.show();
    EXPECT_TRUE(label->elided());
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("…"))) << label->text().toStdString();
    // The expected text comes from Qt's own elision at 60 pixels, which keeps the check
    // independent of the installed fonts.
    EXPECT_EQ(label->text(), QFontMetrics(font).elidedText(full, Qt::ElideRight, 60));
    EXPECT_EQ(label->toolTip(), full);
    // Shown: a new text is cut at once.
    label->set_full_text(full + QStringLiteral(" mới"));
    EXPECT_EQ(label->text(), QFontMetrics(font).elidedText(full + QStringLiteral(" mới"), Qt::ElideRight, 60));
    label->hide();  // hidden after a show: still measured at once
    label->set_full_text(full);
    EXPECT_EQ(label->text(), QFontMetrics(font).elidedText(full, Qt::ElideRight, 60));
}

}  // namespace
}  // namespace zarem::ui
