#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRegion>

#include "platform/picture_tiles.h"

struct xcb_connection_t;

namespace torvelin {

// Shows pictures in an X11 window from copies kept in the X server: each
// picture goes up once, as a pixmap in the window's pixel format, the first
// time it is shown, and every later showing is one CopyArea inside the
// server. Only the parts that differ from the picture on show are copied:
// consecutive frames differ in a small part of their area. Nothing is copied
// in this process and nothing waits for the server. Pictures are drawn one
// image pixel to one device pixel.
class X11PicturePainter {
 public:
  // A painter for windows of the toolkit's X11 connection, if the screen's
  // pixel format is one it can write (depth 24 at 32 bits a pixel, or depth
  // 16, least significant byte first); nullptr on any other platform or format.
  static std::unique_ptr<X11PicturePainter> forToolkitDisplay();

  ~X11PicturePainter();  // frees the pixmaps in the server
  X11PicturePainter(const X11PicturePainter&) = delete;
  X11PicturePainter& operator=(const X11PicturePainter&) = delete;

  // Makes `window`, whose whole rectangle is `area`, show `picture` at its
  // top-left corner (none: nothing) and `background` wherever the picture
  // does not reach: paints `exposed` in full, and elsewhere what differs
  // from the picture shown before.
  void show(std::uint32_t window, const QImage* picture, const QRect& area, const QRegion& exposed,
            const QColor& background);

 private:
  void paint(std::uint32_t window, const QImage* picture, const QRegion& region, const QColor& background);
  X11PicturePainter(xcb_connection_t* connection, std::uint8_t depth, QImage::Format format);
  std::uint32_t pixmapFor(std::uint32_t window, const QImage& picture);
  std::uint32_t pixelOf(const QColor& colour) const;

  xcb_connection_t* connection_;
  std::uint8_t depth_;
  QImage::Format format_;  // the server's pixel layout, as a toolkit image format
  std::uint32_t gc_ = 0;
  std::uint32_t foreground_ = 0;
  std::vector<std::pair<qint64, std::uint32_t>> pixmaps_;  // picture's cache key, its pixmap
  // What the window shows everywhere: `shown_` once `known_`, blank if null.
  bool known_ = false;
  QImage shown_;
  PictureTiles tiles_;
};

}  // namespace torvelin
