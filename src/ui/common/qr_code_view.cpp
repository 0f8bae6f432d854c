#include "ui/common/qr_code_view.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace zarem::ui {

namespace {

bool dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// One pixel per module. The first dark pixel on the diagonal is the corner
// of the top-left finder, whose top edge is 7 modules dark: that gives the
// module's size even in a code already stretched by a fraction, and the
// side holds 17 + 4 x version modules plus the 8 of the quiet zone.
QImage one_pixel_per_module(const QImage& code) {
    const int side = std::min(code.width(), code.height());
    int corner = -1;
    for (int i = 0; i < side; ++i)
        if (dark(code, i, i)) {
            corner = i;
            break;
        }
    if (corner < 4) return {};  // no quiet zone, or no code at all
    int run = 0;
    while (corner + run < side && dark(code, corner + run, corner)) ++run;
    const double estimate = run / 7.0;
    int modules = 0;
    double best = 0;
    for (int version = 1; version <= 40; ++version) {
        const int n = 17 + 4 * version + 8;
        const double miss = std::fabs(static_cast<double>(side) / n - estimate);
        if (modules == 0 || miss < best) {
            modules = n;
            best = miss;
        }
    }
    const double module = static_cast<double>(side) / modules;
    if (module < 1.0) return {};
    QImage out(modules, modules, QImage::Format_RGB32);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x) {
            const int sx = std::min(static_cast<int>((x + 0.5) * module), side - 1);
            const int sy = std::min(static_cast<int>((y + 0.5) * module), side - 1);
            out.setPixel(x, y, dark(code, sx, sy) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    return out;
}

}  // namespace

QPixmap qr_code_pixmap(const QImage& code, int max_side) {
    if (code.isNull()) return {};
    const QImage modules = one_pixel_per_module(code.convertToFormat(QImage::Format_RGB32));
    if (modules.isNull()) return QPixmap::fromImage(code);
    const int scale = std::max(kQrMinModulePixels, max_side / modules.width());
    const int side = modules.width() * scale;
    return QPixmap::fromImage(modules.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void show_qr_code(QLabel* label, const QImage& code, int side) {
    if (!label) return;
    const QPixmap pixmap = qr_code_pixmap(code, side);
    // A styled border or padding takes from the label's own size.
    label->ensurePolished();
    const QMargins m = label->contentsMargins();
    const int frame = 2 * label->frameWidth() + std::max(m.left() + m.right(), m.top() + m.bottom());
    const int box = std::max(side, std::max(pixmap.width(), pixmap.height()) + frame);
    label->setFixedSize(box, box);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(pixmap);
}

}  // namespace zarem::ui
