/*
 * Decides from the connection setup alone whether the screen's pixel layout is one of two it can
 * write, then keeps each shown picture as a server pixmap found by the image's cache key. show
 * chooses the region to repaint; paint copies the picture's part of it from the pixmap and fills
 * the rest with the background. Requests go out with a flush, and no reply is awaited. The
 * graphics context is made on the first paint, and its foreground changes only when the background
 * pixel differs.
 */
#include "x11_picture_painter.h"

#include <xcb/xcb.h>

#include <algorithm>

#include <QGuiApplication>

#include "platform/x11_connection.h"

namespace torvelin {

namespace {

struct PixelLayout {
  std::uint8_t depth;
  std::uint8_t bitsPerPixel;
  std::uint32_t red, green, blue;  // channel masks of the visual
  QImage::Format format;
};

// Each entry pairs a depth and bits per pixel with the visual's three masks; only an exact match
// on all five selects the image format used for upload.
constexpr PixelLayout kLayouts[] = {
    {24, 32, 0xFF0000u, 0x00FF00u, 0x0000FFu, QImage::Format_RGB32},
    {16, 16, 0xF800u, 0x07E0u, 0x001Fu, QImage::Format_RGB16},
};

// Bytes of one request's header for PutImage.
constexpr std::uint32_t kPutImageHeaderBytes = 24;

}  // namespace

std::unique_ptr<X11PicturePainter> X11PicturePainter::forToolkitDisplay() {
  xcb_connection_t* connection = toolkitX11Connection();
  if (connection == nullptr) return nullptr;
  // The toolkit's windows use the screen's own visual; its layout comes with
  // the connection setup, with no request to the server.
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return nullptr;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  const xcb_visualtype_t* visual = rootVisual(*screen).type;
  if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return nullptr;
  std::uint8_t bitsPerPixel = 0;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem != 0; xcb_format_next(&formats)) {
    // If several formats match the root depth with 32-bit scanline padding, the last one listed
    // wins; if none match, 0 is left, and that matches no layout.
    if (formats.data->depth == screen->root_depth && formats.data->scanline_pad == 32) {
      bitsPerPixel = formats.data->bits_per_pixel;
    }
  }
  for (const PixelLayout& layout : kLayouts) {
    if (layout.depth == screen->root_depth && layout.bitsPerPixel == bitsPerPixel &&
        layout.red == visual->red_mask && layout.green == visual->green_mask && layout.blue == visual->blue_mask) {
      return std::unique_ptr<X11PicturePainter>(new X11PicturePainter(connection, layout.depth, layout.format));
    }
  }
  return nullptr;
}

X11PicturePainter::X11PicturePainter(xcb_connection_t* connection, std::uint8_t depth, QImage::Format format)
    : connection_(connection), depth_(depth), format_(format) {}

X11PicturePainter::~X11PicturePainter() {
  // The toolkit's connection is gone once the application is; the server
  // then frees everything itself.
  if (qGuiApp == nullptr) return;
  for (const auto& [key, pixmap] : pixmaps_) xcb_free_pixmap(connection_, pixmap);
  if (gc_ != 0) xcb_free_gc(connection_, gc_);
  xcb_flush(connection_);
}

std::uint32_t X11PicturePainter::pixelOf(const QColor& colour) const {
  QImage pixel(1, 1, format_);
  pixel.fill(colour);
  // For RGB32 the unused top byte is masked off, so the value compares equal to foreground_
  // whatever the toolkit leaves there.
  return format_ == QImage::Format_RGB16 ? *reinterpret_cast<const std::uint16_t*>(pixel.constBits())
                                         : *reinterpret_cast<const std::uint32_t*>(pixel.constBits()) & 0xFFFFFFu;
}

std::uint32_t X11PicturePainter::pixmapFor(std::uint32_t window, const QImage& picture) {
  // Lookup is a linear scan; pixmaps are kept until the painter is destroyed.
  const qint64 key = picture.cacheKey();
  for (const auto& [known, pixmap] : pixmaps_) {
    if (known == key) return pixmap;
  }
  const QImage pixels = picture.convertToFormat(format_);
  const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, depth_, pixmap, window, static_cast<std::uint16_t>(pixels.width()),
                    static_cast<std::uint16_t>(pixels.height()));
  // In as many requests as the server's request size asks for.
  const std::uint32_t maxBytes = xcb_get_maximum_request_length(connection_) * 4;
  const auto stride = static_cast<std::uint32_t>(pixels.bytesPerLine());
  // Example: a maximum request of 65535 four-byte units is 262140 bytes, or 262116 less the
  // 24-byte header; at a stride of 2400 bytes (600 pixels of 4 bytes) that is 109 rows per
  // PutImage. If one row alone exceeds the limit, the quotient is 0 and one row per request is
  // used.
  const int rowsPerRequest = static_cast<int>(std::max<std::uint32_t>(1, (maxBytes - kPutImageHeaderBytes) / stride));
  for (int y = 0; y < pixels.height(); y += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, pixels.height() - y);
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc_, static_cast<std::uint16_t>(pixels.width()),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, depth_,
                  stride * static_cast<std::uint32_t>(rows), pixels.constScanLine(y));
  }
  pixmaps_.emplace_back(key, pixmap);
  return pixmap;
}

void X11PicturePainter::show(std::uint32_t window, const QImage* picture, const QRect& area,
                             const QRegion& exposed, const QColor& background) {
  QRegion region = exposed;
  const QImage next = picture != nullptr ? *picture : QImage();
  // The first show, or a change between a picture and none, repaints the whole area, since nothing
  // known about the window can be reused.
  if (!known_ || shown_.isNull() != next.isNull()) {
    region = area;
  } else if (!next.isNull() && shown_.cacheKey() != next.cacheKey()) {
    // Otherwise the tiles that differ between the old and new picture are added, clipped to the
    // window; an unchanged cache key adds nothing beyond the exposure.
    region += tiles_.changed(tiles_.add(shown_), tiles_.add(next)) & area;
  }
  paint(window, picture, region, background);
  known_ = true;
  shown_ = next;
}

void X11PicturePainter::paint(std::uint32_t window, const QImage* picture, const QRegion& region,
                              const QColor& background) {
  if (gc_ == 0) {
    gc_ = xcb_generate_id(connection_);
    // No GraphicsExpose or NoExpose event for every copy.
    const std::uint32_t values[] = {0};
    xcb_create_gc(connection_, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, values);
  }
  QRegion rest = region;
  if (picture != nullptr && !picture->isNull()) {
    const xcb_pixmap_t pixmap = pixmapFor(window, *picture);
    const QRect shown(QPoint(0, 0), picture->size());
    // Only the part of the region inside the picture's own rectangle at the origin is copied, to
    // the same coordinates.
    for (const QRect& rect : region & shown) {
      xcb_copy_area(connection_, pixmap, window, gc_, static_cast<std::int16_t>(rect.x()),
                    static_cast<std::int16_t>(rect.y()), static_cast<std::int16_t>(rect.x()),
                    static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(rect.width()),
                    static_cast<std::uint16_t>(rect.height()));
    }
    rest -= shown;
  }
  if (!rest.isEmpty()) {
    const std::uint32_t pixel = pixelOf(background);
    // Skips a ChangeGC when the background pixel has not changed since the last fill.
    if (pixel != foreground_) {
      xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &pixel);
      foreground_ = pixel;
    }
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : rest) {
      rectangles.push_back({static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
                            static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height())});
    }
    xcb_poly_fill_rectangle(connection_, window, gc_, static_cast<std::uint32_t>(rectangles.size()),
                            rectangles.data());
  }
  // Sends the requests to the server now without waiting for any reply.
  xcb_flush(connection_);
}

}  // namespace torvelin
