#include "icon.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace torvelin::gen {
namespace {

// The window in its own units (32-pixel design): u to the right along the
// title bar, v down; tilted by kTilt and scaled to the icon size.
constexpr double kWidth = 22.0;
constexpr double kHeight = 17.0;
constexpr double kTitle = 5.0;
constexpr double kTilt = -0.2;  // radians; the window leans up to the right
constexpr double kShadow = 2.0;  // shadow offset, down and to the right

struct Placement {
  double scale;
  double cx;
  double cy;

  // Pixel centre -> window coordinates.
  void to_window(double px, double py, double& u, double& v) const {
    const double x = (px - cx) / scale;
    const double y = (py - cy) / scale;
    const double c = std::cos(kTilt);
    const double s = std::sin(kTilt);
    u = c * x + s * y + 0.5 * kWidth;
    v = -s * x + c * y + 0.5 * kHeight;
  }
  bool inside(double px, double py) const {
    double u = 0.0;
    double v = 0.0;
    to_window(px, py, u, v);
    return u >= 0.0 && u < kWidth && v >= 0.0 && v < kHeight;
  }
};

// At 16 pixels the design above no longer survives sampling: its slanted
// one-pixel edges break into stray steps. So the small image is drawn by hand,
// the same picture at half size: the window leans up to the right by one
// step, its title bar two pixels deep, its shadow one pixel down and right.
// '.' transparent, '#' outline, 'T' title bar, 'W' window, 'S' shadow.
constexpr std::array<std::string_view, 16> kSmall{
    "................",
    "................",
    "................",
    ".......#####....",
    "..#####TTTT#S...",
    "..#TTTTTTTT#S...",
    "..#TTTT#####S...",
    "..#####WWWW#S...",
    "..#WWWWWWWW#S...",
    "...#WWWWWWWW#S..",
    "...#WWWWWWWW#S..",
    "...#WWWW#####S..",
    "...#####SSSSSS..",
    "....SSSSS.......",
    "................",
    "................",
};

}  // namespace

IconImage draw_icon(int size, int bpp) {
  if (bpp != 1 && bpp != 4) throw std::invalid_argument("icon: 1 or 4 bits per pixel");
  const double scale = static_cast<double>(size) / 32.0;
  // Centre of the window, leaving room for the shadow.
  const Placement win{scale, 0.5 * static_cast<double>(size) - scale, 0.5 * static_cast<double>(size) - scale};
  const Placement shadow{scale, win.cx + kShadow * scale, win.cy + kShadow * scale};
  const std::uint8_t black = 0;
  const std::uint8_t white = bpp == 1 ? std::uint8_t{1} : std::uint8_t{kWhite};
  const std::uint8_t title = bpp == 1 ? black : std::uint8_t{kAqua};
  const std::uint8_t shade = bpp == 1 ? black : std::uint8_t{kGrey};

  IconImage icon;
  icon.bits_per_pixel = bpp;
  icon.pixels = {size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), 0)};
  icon.transparent.assign(static_cast<std::size_t>(size * size), true);
  if (size == static_cast<int>(kSmall.size())) {
    for (int y = 0; y < size; ++y) {
      const std::string_view row = kSmall[static_cast<std::size_t>(y)];
      for (int x = 0; x < size; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * size + x);
        const char c = row[static_cast<std::size_t>(x)];
        if (c == '.') continue;
        icon.pixels.index[i] = c == '#' ? black : c == 'T' ? title : c == 'W' ? white : shade;
        icon.transparent[i] = false;
      }
    }
    return icon;
  }
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      const std::size_t i = static_cast<std::size_t>(y * size + x);
      if (win.inside(px, py)) {
        double u = 0.0;
        double v = 0.0;
        win.to_window(px, py, u, v);
        // One pixel of outline, measured across the window's own edges.
        const double t = 1.0 / scale;
        const bool edge = u < t || v < t || u >= kWidth - t || v >= kHeight - t;
        std::uint8_t c = white;
        if (edge)
          c = black;
        else if (v < kTitle)
          c = title;
        else if (v < kTitle + 1.0 / scale)
          c = black;  // line under the title bar, one pixel at any size
        icon.pixels.index[i] = c;
        icon.transparent[i] = false;
      } else if (shadow.inside(px, py)) {
        icon.pixels.index[i] = shade;
        icon.transparent[i] = false;
      }
    }
  }
  return icon;
}

std::vector<std::uint8_t> make_icon_file() {
  return encode_ico({draw_icon(32, 1), draw_icon(32, 4), draw_icon(16, 4)});
}

}  // namespace torvelin::gen
