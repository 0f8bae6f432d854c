#include "ui/common/qr_code_view.h"

#include <QLabel>

#include <gtest/gtest.h>

#include "utils/bank_qr_image.h"

namespace zarem::ui {
namespace {

constexpr int kQuiet = 4;

QImage one_pixel_code(const QrMatrix& m) {
    QImage image(m.size + 2 * kQuiet, m.size + 2 * kQuiet, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            if (m.is_dark(x, y)) image.setPixel(x + kQuiet, y + kQuiet, qRgb(0, 0, 0));
    return image;
}

// Whatever size the code comes in (whole modules, or already squeezed to a
// box by a smooth or stretched scaling), the screen gets whole pixels per
// module, a square and the white quiet zone, every module where it belongs.
TEST(QrCodeView, WholePixelsPerModuleSquareWithItsQuietZone) {
    const auto matrix = encode_qr_code_matrix("00020101021238570010A00000072701270006970436011301234567890208QRIBFTTA53037045405200000");
    ASSERT_TRUE(matrix);
    const QImage base = one_pixel_code(*matrix);
    const int modules = base.width();
    struct Case {
        const char* name;
        QImage code;
        int max_side;
        int expected_module_px;
    };
    const Case cases[] = {
        {"one pixel per module, a 220 box", base, 220, 220 / modules},
        {"five pixels per module, a 142 box", base.scaled(modules * 5, modules * 5), 142, std::max(3, 142 / modules)},
        {"a small box never goes below three pixels", base, 88, 3},
        {"stretched to 88 px first (no whole module size)",
         base.scaled(88, 88, Qt::IgnoreAspectRatio, Qt::FastTransformation), 220, 220 / modules},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage shown = qr_code_pixmap(c.code, c.max_side).toImage();
        const int k = c.expected_module_px;
        ASSERT_EQ(shown.width(), modules * k);
        ASSERT_EQ(shown.height(), shown.width());
        int wrong = 0;
        for (int y = 0; y < modules; ++y)
            for (int x = 0; x < modules; ++x) {
                const bool want = qGray(base.pixel(x, y)) < 128;
                for (int dy = 0; dy < k; ++dy)
                    for (int dx = 0; dx < k; ++dx)
                        if ((qGray(shown.pixel(x * k + dx, y * k + dy)) < 128) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(qr_code_pixmap(QImage(), 100).isNull());
}

// The label is square and never smaller than the code plus its border.
TEST(QrCodeView, TheLabelHoldsTheWholeCode) {
    const auto matrix = encode_qr_code_matrix("TT CONG NO 0312345678");
    ASSERT_TRUE(matrix);
    const QImage code = one_pixel_code(*matrix);
    QLabel label;
    label.setStyleSheet(QStringLiteral("border: 1px solid #ccc; padding: 2px;"));
    label.setFixedSize(40, 30);
    show_qr_code(&label, code, 60);
    const QPixmap shown = label.pixmap();
    EXPECT_EQ(label.width(), label.height());
    EXPECT_GE(label.contentsRect().width(), shown.width());
    EXPECT_GE(label.contentsRect().height(), shown.height());
}

}  // namespace
}  // namespace zarem::ui
