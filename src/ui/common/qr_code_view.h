#pragma once
// QR codes on screen. A code is read from the screen by a phone only when
// every module is the same whole number of pixels, the symbol is square and
// its white quiet zone is kept; smoothing or stretching a code to fit a box
// (a 184 x 144 label) makes it unreadable.
#include <QImage>
#include <QPixmap>

class QLabel;

namespace zarem::ui {

// Fewest pixels per module drawn on screen: below it a phone camera misses
// modules.
inline constexpr int kQrMinModulePixels = 3;

// The code (an image of the symbol with its 4-module quiet zone, at any whole
// or scaled module size) redrawn at the largest whole number of pixels per
// module that fits `max_side`, never fewer than kQrMinModulePixels; square,
// nearest neighbour. A null image gives a null pixmap.
QPixmap qr_code_pixmap(const QImage& code, int max_side);

// Shows the code in `label`: the pixmap above, the label made square and at
// least as large as the pixmap (never cropping the quiet zone), centred.
void show_qr_code(QLabel* label, const QImage& code, int side);

}  // namespace zarem::ui
