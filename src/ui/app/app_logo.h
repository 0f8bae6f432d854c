#pragma once
// The program's logo, drawn once per process: the window icon and the
// picture at the top of the sidebar.
#include <QIcon>
#include <QImage>

namespace zarem::app {

// 256 by 256 pixels, built on first use.
const QImage& app_logo_image();
// The same picture smoothly scaled to `pixels` square. The sizes the chooser
// and the sidebar show are scaled once, with the first call (made on a
// worker at start-up); any other size is scaled on each call.
QImage app_logo_image_scaled(int pixels);
// The window icon (scaled from the same picture to each size asked for).
QIcon app_icon();

}  // namespace zarem::app
