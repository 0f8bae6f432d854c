/*
 * Paints the logo in code once and derives its other forms from that picture: the scaled copies
 * and the icon both start from the image app_logo_image keeps. Function-local statics hold the
 * results, so the first caller pays for the drawing and later ones read the kept pixels.
 */
#include "ui/app/app_logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstddef>

namespace zarem::app {

const QImage& app_logo_image() {
    static const QImage image = [] {
        QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(8, 8, 240, 240), 56, 56);
        QLinearGradient fill(0, 0, 256, 256);
        fill.setColorAt(0, QColor(37, 99, 235));
        fill.setColorAt(1, QColor(14, 116, 144));
        p.fillPath(tile, fill);
        // The "Z": two bars joined by a diagonal, drawn as one polygon.
        QPolygonF z;
        // The points run clockwise from the top left: the upper bar spans y 60 to 92, the lower
        // one y 164 to 196.
        z << QPointF(64, 60) << QPointF(192, 60) << QPointF(192, 92) << QPointF(108, 164)
          << QPointF(192, 164) << QPointF(192, 196) << QPointF(64, 196) << QPointF(64, 164)
          << QPointF(148, 92) << QPointF(64, 92);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.drawPolygon(z);
        p.end();
        return img;
    }();
    return image;
}

QImage app_logo_image_scaled(int pixels) {
    static constexpr std::array<int, 3> kShownSizes{30, 32, 52};
    // A static's initialiser runs once even when two threads arrive together, so the set is not
    // built twice.
    static const std::array<QImage, 3> shown = [] {
        std::array<QImage, 3> images;
        for (std::size_t i = 0; i < kShownSizes.size(); ++i)
            images[i] = app_logo_image().scaled(kShownSizes[i], kShownSizes[i], Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation);
        return images;
    }();
    // A size of 32 returns its kept copy; 40 matches none and is scaled afresh.
    for (std::size_t i = 0; i < kShownSizes.size(); ++i)
        if (kShownSizes[i] == pixels) return shown[i];
    return app_logo_image().scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon app_icon() {
    // One picture is enough: the icon engine scales it to each size asked for,
    // and only when it is asked.
    return QIcon(QPixmap::fromImage(app_logo_image()));
}

}  // namespace zarem::app
