// Palette BMP and ICO writers. Every header field is written explicitly,
// little-endian, byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace torvelin::gen {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard 16-colour palette, in its usual order.
const std::array<Rgb, 16>& standard_palette();
enum PaletteIndex : std::uint8_t {
  kBlack = 0, kMaroon, kGreen, kOlive, kNavy, kPurple, kTeal, kGrey,
  kSilver, kRed, kLime, kYellow, kBlue, kFuchsia, kAqua, kWhite
};

// An image of palette indices, row-major, top row first.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> index;

  std::uint8_t at(int x, int y) const {
    return index[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  void set(int x, int y, std::uint8_t v) {
    index[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = v;
  }
};

// Uncompressed 4-bit BMP (BITMAPFILEHEADER + BITMAPINFOHEADER, BI_RGB) with
// the standard palette, rows bottom-up and padded to 4 bytes, 3780 pixels per
// metre. biClrUsed = 16 (the full palette is stored), biClrImportant = 0.
std::vector<std::uint8_t> encode_bmp4(const IndexedImage& image);

// One image of an icon: palette indices plus a transparency mask.
struct IconImage {
  IndexedImage pixels;
  std::vector<bool> transparent;  // same layout as pixels.index
  int bits_per_pixel = 4;          // 1 (black/white palette) or 4 (standard palette)
};

// .ico with one BMP-style entry per image (BITMAPINFOHEADER with doubled
// height, palette, XOR bitmap, AND mask), in the order given.
std::vector<std::uint8_t> encode_ico(const std::vector<IconImage>& images);

}  // namespace torvelin::gen
