#include "device_pixels.h"

#include <QByteArray>
#include <QtGlobal>

namespace torvelin {

void useDevicePixels() {
  // Turns off the scale the toolkit takes from the screen's DPI; the scale
  // factors a user may have set for all programs go too, or they would
  // still apply on top of it.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

}  // namespace torvelin
