/*
 * Encodes palette-index images as a 4-bit BMP file or as an ICO holding several BMP-style bodies.
 * The little-endian helpers feed a shared info-header writer and a pixel packer, which both
 * encoders use. encode_ico builds every body first, so that the directory can be written with each
 * body's size and file offset before the bodies themselves are appended.
 */
#include "bmp_writer.h"

#include <stdexcept>

namespace torvelin::gen {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFFU));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFFU));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFFU);
  put16(out, v >> 16);
}

// The signed value is written as its two's-complement bit pattern, so a negative height would
// still be stored in four bytes.
void put32s(std::vector<std::uint8_t>& out, std::int32_t v) { put32(out, static_cast<std::uint32_t>(v)); }

// Bytes per stored row of `width` pixels at `bpp` bits, padded to 4 bytes.
std::uint32_t row_bytes(int width, int bpp) {
  const auto bits = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bpp);
  // Rounds bits up to whole 32-bit words: 5 pixels at 4 bits is 20 bits, giving (20+31)/32 = 1
  // word, which is 4 bytes; 16 pixels at 4 bits is 64 bits, which is 8 bytes.
  return ((bits + 31U) / 32U) * 4U;
}

void put_palette_entry(std::vector<std::uint8_t>& out, Rgb c) {
  out.push_back(c.b);
  out.push_back(c.g);
  out.push_back(c.r);
  // Palette entries are stored blue, green, red, then a reserved zero byte.
  out.push_back(0);
}

// Bottom-up rows of packed indices (1 or 4 bits each, leftmost pixel in the
// high bits), each padded with zero bytes.
void put_pixels(std::vector<std::uint8_t>& out, const IndexedImage& img, int bpp) {
  const std::uint32_t stride = row_bytes(img.width, bpp);
  const int per_byte = 8 / bpp;
  for (int y = img.height - 1; y >= 0; --y) {
    // Starting each row at zero keeps the padding bytes zero and lets the loop OR indices into
    // place.
    std::vector<std::uint8_t> row(stride, 0);
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t v = img.at(x, y);
      // An index that does not fit in bpp bits throws, for example 2 in a 1-bit image.
      if (v >= (1U << bpp)) throw std::invalid_argument("palette index out of range");
      // For 4 bits, x=0 shifts by 4 into the high nibble and x=1 shifts by 0; for 1 bit, x=0
      // shifts by 7.
      const int shift = 8 - bpp * (x % per_byte + 1);
      row[static_cast<std::size_t>(x / per_byte)] |= static_cast<std::uint8_t>(v << shift);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

void put_info_header(std::vector<std::uint8_t>& out, int width, int height, int bpp,
                     std::uint32_t image_bytes, std::int32_t ppm, std::uint32_t colours_used) {
  put32(out, 40);  // biSize
  put32s(out, width);
  put32s(out, height);
  put16(out, 1);  // biPlanes
  put16(out, static_cast<std::uint32_t>(bpp));
  put32(out, 0);  // biCompression = BI_RGB
  put32(out, image_bytes);
  // The same pixels-per-metre value is written for both the horizontal and the vertical
  // resolution.
  put32s(out, ppm);
  put32s(out, ppm);
  put32(out, colours_used);
  put32(out, 0);  // biClrImportant: all colours
}

void check(const IndexedImage& img) {
  // This also guarantees that every at(x, y) in put_pixels stays inside index.
  if (img.width <= 0 || img.height <= 0 ||
      img.index.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height))
    throw std::invalid_argument("bad indexed image");
}

}  // namespace

const std::array<Rgb, 16>& standard_palette() {
  static const std::array<Rgb, 16> p{{{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                      {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                      {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};
  return p;
}

std::vector<std::uint8_t> encode_bmp4(const IndexedImage& img) {
  check(img);
  const std::uint32_t pixel_bytes = row_bytes(img.width, 4) * static_cast<std::uint32_t>(img.height);
  // The pixel data starts after 14 bytes of file header, 40 of info header and 16 four-byte
  // palette entries, which is 118 bytes.
  const std::uint32_t offset = 14 + 40 + 16 * 4;
  std::vector<std::uint8_t> out;
  out.reserve(offset + pixel_bytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + pixel_bytes);  // bfSize
  put16(out, 0);                     // bfReserved1
  put16(out, 0);                     // bfReserved2
  put32(out, offset);                // bfOffBits
  put_info_header(out, img.width, img.height, 4, pixel_bytes, 3780, 16);
  for (const Rgb c : standard_palette()) put_palette_entry(out, c);
  put_pixels(out, img, 4);
  return out;
}

std::vector<std::uint8_t> encode_ico(const std::vector<IconImage>& images) {
  std::vector<std::vector<std::uint8_t>> bodies;
  for (const IconImage& im : images) {
    check(im.pixels);
    if (im.bits_per_pixel != 1 && im.bits_per_pixel != 4) throw std::invalid_argument("icon: 1 or 4 bits per pixel");
    // The limit is 256 because the directory stores each dimension in one byte.
    if (im.pixels.width > 256 || im.pixels.height > 256) throw std::invalid_argument("icon too large");
    // Each pixel must have exactly one mask flag, because the mask is packed as a second image of
    // the same dimensions.
    if (im.transparent.size() != im.pixels.index.size()) throw std::invalid_argument("icon mask size");
    const int bpp = im.bits_per_pixel;
    const std::uint32_t xor_bytes = row_bytes(im.pixels.width, bpp) * static_cast<std::uint32_t>(im.pixels.height);
    const std::uint32_t and_bytes = row_bytes(im.pixels.width, 1) * static_cast<std::uint32_t>(im.pixels.height);
    std::vector<std::uint8_t> body;
    // The height covers the colour bitmap and the mask stacked together.
    put_info_header(body, im.pixels.width, 2 * im.pixels.height, bpp, xor_bytes + and_bytes, 0, 0);
    if (bpp == 1) {
      put_palette_entry(body, {0, 0, 0});
      put_palette_entry(body, {255, 255, 255});
    } else {
      for (const Rgb c : standard_palette()) put_palette_entry(body, c);
    }
    put_pixels(body, im.pixels, bpp);
    IndexedImage mask{im.pixels.width, im.pixels.height, {}};
    // A transparent pixel becomes bit 1 in the AND mask.
    for (const bool t : im.transparent) mask.index.push_back(t ? 1 : 0);
    put_pixels(body, mask, 1);
    bodies.push_back(std::move(body));
  }
  std::vector<std::uint8_t> out;
  put16(out, 0);  // reserved
  put16(out, 1);  // type: icon
  put16(out, static_cast<std::uint32_t>(images.size()));
  // The first body starts after the 6-byte header and one 16-byte directory entry per image, so
  // with three images it is at 54.
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const IconImage& im = images[i];
    out.push_back(static_cast<std::uint8_t>(im.pixels.width & 0xFF));   // 256 is stored as 0
    out.push_back(static_cast<std::uint8_t>(im.pixels.height & 0xFF));
    out.push_back(static_cast<std::uint8_t>(im.bits_per_pixel == 1 ? 2 : 16));  // colour count
    out.push_back(0);  // reserved
    put16(out, 1);     // planes
    put16(out, static_cast<std::uint32_t>(im.bits_per_pixel));
    put32(out, static_cast<std::uint32_t>(bodies[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  // Bodies are appended in the same order as the directory entries, which keeps the offsets
  // computed above correct.
  for (const auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace torvelin::gen
