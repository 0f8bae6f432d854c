#include "ui/app/app_logo.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace zarem::app {
namespace {

// The kept sizes and the others are the picture scaled on the spot, pixel
// for pixel, by way of an image (the chooser) or of a pixmap (the sidebar).
TEST(AppLogo, ScaledPicturesAreTheWholePictureScaled) {
    for (int px : {30, 32, 52, 16, 72}) {
        SCOPED_TRACE(px);
        const QImage by_image = app_logo_image().scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QImage by_pixmap = QPixmap::fromImage(app_logo_image())
                                     .scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                     .toImage();
        for (int round = 0; round < 2; ++round) {
            const QImage kept = app_logo_image_scaled(px);
            EXPECT_EQ(kept.size(), QSize(px, px));
            EXPECT_EQ(kept, by_image);
            EXPECT_EQ(QPixmap::fromImage(kept).toImage(), by_pixmap);
        }
    }
}

}  // namespace
}  // namespace zarem::app
