/*
 * Paints buttons into pictures and compares their pixels, then compares size hints, to show that a
 * style has a visible effect. shown() puts a button on a themed page and returns what it looks
 * like; fill_of() and differing_pixels() turn two such pictures into a colour and a count, both
 * judged by distance(). The tests need a running QApplication, because the theme is applied to it
 * before the buttons are built.
 */
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "ui/common/theme.h"

namespace zarem::ui {
namespace {

// What a button shows on its page: the page's background under it (the
// fills may be translucent), grabbed as one picture.
QImage shown(QAbstractButton& button) {
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette p = page.palette();
    p.setColor(QPalette::Window, current_theme().background.to_qcolor());
    page.setPalette(p);
    page.resize(button.size() + QSize(8, 8));
    QWidget* old_parent = button.parentWidget();
    button.setParent(&page);
    button.move(4, 4);
    page.ensurePolished();
    button.ensurePolished();
    const QImage image = page.grab(QRect(4, 4, button.width(), button.height())).toImage();
    // The page is a local and Qt deletes children with their parent, so the button is only
    // borrowed. Without this step the page would delete it here and its unique_ptr would delete it
    // again.
    button.setParent(old_parent);
    return image;
}

// Sum of the three channel differences, 0 to 765, alpha ignored: (10,20,30) against (20,20,10)
// gives 10 + 0 + 20 = 30.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The fill just inside the left border.
QColor fill_of(const QImage& image) { return image.pixelColor(6, image.height() / 2); }

// Counts pixels more than 30 apart, so a distance of exactly 30 still passes as equal. Only the
// area common to both pictures is read, which keeps unequal sizes within bounds.
int differing_pixels(const QImage& x, const QImage& y) {
    int count = 0;
    for (int row = 0; row < std::min(x.height(), y.height()); ++row)
        for (int col = 0; col < std::min(x.width(), y.width()); ++col)
            if (distance(x.pixelColor(col, row), y.pixelColor(col, row)) > 30) ++count;
    return count;
}

TEST(ButtonLooks, EveryStyleLooksDifferentWhenDisabledInBothThemes) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    for (const bool dark : {false, true}) {
        apply_theme(*app, dark);
        for (const char* variant : {"primary", "danger", "outline", "ghost"}) {
            for (const bool tool : {false, true}) {
                if (tool && (std::string_view(variant) == "primary" || std::string_view(variant) == "danger"))
                    continue;  // the filled styles are push buttons only
                SCOPED_TRACE(std::string(dark ? "dark " : "light ") + variant + (tool ? " tool" : " push"));
                std::unique_ptr<QAbstractButton> enabled, disabled;
                if (tool) {
                    enabled = std::make_unique<QToolButton>();
                    disabled = std::make_unique<QToolButton>();
                } else {
                    enabled = std::make_unique<QPushButton>();
                    disabled = std::make_unique<QPushButton>();
                }
                for (QAbstractButton* b : {enabled.get(), disabled.get()}) {
                    b->setText(QStringLiteral("Chốt Đơn hàng (SO)"));
                    set_button_style(b, variant, "sm");
                    b->resize(160, 30);
                }
                disabled->setEnabled(false);
                const QImage on_image = shown(*enabled), off_image = shown(*disabled);
                const QColor on = fill_of(on_image), off = fill_of(off_image);
                // Filled and outlined styles change their fill; every style changes its text.
                if (std::string_view(variant) != "ghost") {
                    // Grey shifted by 8 in every channel sums to 24 and fails; by 9 it sums to 27
                    // and passes.
                    EXPECT_GT(distance(on, off), 24) << on.name().toStdString() << " vs " << off.name().toStdString();
                }
                EXPECT_GT(differing_pixels(on_image, off_image), 40);
            }
        }
    }
    // The theme belongs to the application, not to this test, so the light one is put back for
    // whatever runs next in the process.
    apply_theme(*app, false);
}

// A smaller size is a smaller button: "xs" row buttons and "sm" chips take
// less room than the plain size, push and tool buttons alike, so a list's
// action column stays narrow.
TEST(ButtonLooks, SmallerSizesTakeLessRoom) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    apply_theme(*app, false);
    for (const bool tool : {false, true}) {
        SCOPED_TRACE(tool ? "tool" : "push");
        QSize hints[3];
        const char* sizes[] = {"md", "sm", "xs"};
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<QAbstractButton> b;
            if (tool) b = std::make_unique<QToolButton>();
            else b = std::make_unique<QPushButton>();
            b->setText(QStringLiteral("Công nợ"));
            set_button_style(b.get(), "outline", sizes[i]);
            // The button is not shown, so it is polished by hand for the hint to reflect the style
            // just set.
            b->ensurePolished();
            hints[i] = b->sizeHint();
        }
        EXPECT_LT(hints[1].width(), hints[0].width()) << "sm is no narrower than md";
        // Width has to shrink strictly at both steps, while height may stay the same.
        EXPECT_LT(hints[2].width(), hints[1].width()) << "xs is no narrower than sm";
        EXPECT_LE(hints[2].height(), hints[1].height());
        EXPECT_LE(hints[1].height(), hints[0].height());
    }
}

}  // namespace
}  // namespace zarem::ui
