#include "ui/app/app_logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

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

QIcon app_icon() {
    // One picture is enough: the icon engine scales it to each size asked for,
    // and only when it is asked.
    return QIcon(QPixmap::fromImage(app_logo_image()));
}

}  // namespace zarem::app
