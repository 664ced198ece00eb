#include "program_icon.h"

#include <cstdint>

#include <QPixmap>
#include <QResource>

#include "platform/dib.h"
#include "platform/embedded_files.h"
#include "window/layout/window_description.h"

namespace torvelin {

namespace {

using dib::readLittleEndian;

constexpr std::size_t kDirectoryHeader = 6;  // bytes: reserved, type, count
constexpr std::size_t kDirectoryEntry = 16;  // bytes
constexpr std::uint32_t kIconType = 1;       // a cursor file has 2
constexpr std::int32_t kMaxSide = 256;       // px, the largest an icon file can describe

// One image: a palette bitmap of doubled height, the colours over the mask,
// each stored bottom-up. Null, with `error` set, when it cannot be read.
QImage decodeIconImage(std::span<const unsigned char> image, std::string& error) {
  if (image.size() < dib::kInfoHeaderBytes) {
    error = "it is cut short in its header";
    return {};
  }
  const auto [infoSize, width, doubledHeight, bitsPerPixel, compression, coloursUsed] =
      dib::readInfoHeader(image, 0);
  if (infoSize < dib::kInfoHeaderBytes || compression != 0 ||
      (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) || coloursUsed > (1u << bitsPerPixel)) {
    error = "only uncompressed palette images with 1, 4 or 8 bits a pixel are supported";
    return {};
  }
  if (width <= 0 || width > kMaxSide || doubledHeight <= 0 || doubledHeight > 2 * kMaxSide ||
      doubledHeight % 2 != 0) {
    error = "it is " + std::to_string(width) + " x " + std::to_string(doubledHeight) + " / 2 pixels";
    return {};
  }
  const auto columns = static_cast<std::size_t>(width);
  const auto rows = static_cast<std::size_t>(doubledHeight / 2);
  const std::size_t colours = coloursUsed == 0 ? std::size_t{1} << bitsPerPixel : coloursUsed;
  const std::size_t paletteAt = infoSize;
  const std::size_t colourAt = paletteAt + colours * dib::kPaletteEntryBytes;
  const std::size_t maskAt = colourAt + dib::rowBytes(columns, bitsPerPixel) * rows;
  if (maskAt + dib::rowBytes(columns, 1) * rows > image.size()) {
    error = "it is cut short";
    return {};
  }
  std::uint32_t palette[256];
  dib::readPalette(image, paletteAt, colours, palette);

  QImage result(width, doubledHeight / 2, QImage::Format_ARGB32);
  if (result.isNull()) {
    error = "no memory for its pixels";
    return {};
  }
  auto* pixels = reinterpret_cast<std::uint32_t*>(result.bits());
  const auto stride = static_cast<std::size_t>(result.bytesPerLine()) / sizeof(std::uint32_t);
  error = dib::readPaletteRows({.first = image.data() + colourAt, .width = columns, .height = rows,
                                .bitsPerPixel = bitsPerPixel},
                               palette, colours, pixels, stride);
  if (!error.empty()) return {};
  // The mask read as a palette image of its own: a set bit keeps nothing of
  // the pixel, a clear one all of it.
  const std::uint32_t maskPalette[2] = {0xffffffffu, 0x00000000u};
  std::vector<std::uint32_t> mask(columns * rows);
  dib::readPaletteRows({.first = image.data() + maskAt, .width = columns, .height = rows, .bitsPerPixel = 1},
                       maskPalette, 2, mask.data(), columns);
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < columns; ++x) pixels[y * stride + x] &= mask[y * columns + x];
  }
  return result;
}

}  // namespace

std::vector<QImage> decodeIconFile(std::span<const unsigned char> file, std::string& error) {
  if (file.size() < kDirectoryHeader || readLittleEndian(file, 0, 2) != 0 ||
      readLittleEndian(file, 2, 2) != kIconType) {
    error = "it is not an icon file";
    return {};
  }
  const std::size_t count = readLittleEndian(file, 4, 2);
  if (count == 0) {
    error = "it holds no image";
    return {};
  }
  if (file.size() < kDirectoryHeader + count * kDirectoryEntry) {
    error = "it is cut short in its list of images";
    return {};
  }
  std::vector<QImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kDirectoryHeader + i * kDirectoryEntry;
    const std::size_t size = readLittleEndian(file, entry + 8, 4);
    const std::size_t at = readLittleEndian(file, entry + 12, 4);
    const std::string which = "image " + std::to_string(i + 1) + ": ";
    if (at > file.size() || file.size() - at < size) {
      error = which + "it lies beyond the end of the file";
      return {};
    }
    images.push_back(decodeIconImage(file.subspan(at, size), error));
    if (images.back().isNull()) {
      error = which + error;
      return {};
    }
  }
  return images;
}

QIcon programIcon() {
  const QByteArray bytes = QResource(embeddedPath(layout::kIcon)).uncompressedData();
  std::string error;
  const std::vector<QImage> images = decodeIconFile(bytesOf(bytes), error);
  // The icon is built in and fixed, so this does not happen; were it ever
  // unreadable, a window without its icon serves the user better than a
  // program that does not start, and the window system shows its default.
  QIcon icon;
  // Of two images of one size the later one is kept, as the toolkit's own
  // reading of an icon file does: the colour image over the black and white.
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

}  // namespace torvelin
