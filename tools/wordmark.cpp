/*
 * Renders a word with FreeType into a four-level coverage grid, then fits it to the word-mark
 * pixel box in two searches. Font owns the FreeType library and face. Its set method lays out each
 * character on a fixed canvas, keeps the darker of any overlapping pixels, quantises coverage to
 * four levels and records the ink bounding box. make_wordmark steps the size until the ink height
 * matches and takes the middle matching size. It then steps the horizontal scale at that size
 * until the width matches and copies the ink box into a white image at the box's top-left.
 */
#include "wordmark.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace torvelin::gen {
namespace {

struct Coverage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> level;  // 0 white, 1 silver, 2 grey, 3 black
  // While x1 is still below x0 no ink has been seen, and ink_width gives -1 - 0 + 1 = 0.
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive bounding box of ink

  int ink_width() const { return x1 - x0 + 1; }
  int ink_height() const { return y1 - y0 + 1; }
};

class Font {
 public:
  explicit Font(const std::string& path) {
    if (FT_Init_FreeType(&lib_) != 0) throw std::runtime_error("FreeType: init failed");
    if (FT_New_Face(lib_, path.c_str(), 0, &face_) != 0) {
      // A constructor that throws runs no destructor, so the library is released here by hand.
      FT_Done_FreeType(lib_);
      throw std::runtime_error("FreeType: cannot open font " + path);
    }
  }
  ~Font() {
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Sets `word` at `size` (1/64 pixel) with a horizontal scale of
  // `xscale` (16.16 fixed point) on a generous canvas.
  Coverage set(const std::string& word, FT_F26Dot6 size, FT_Fixed xscale) {
    // At 72 dpi a point equals a pixel, so `size` is the pixel height in 1/64 steps.
    if (FT_Set_Char_Size(face_, 0, size, 72, 72) != 0) throw std::runtime_error("FreeType: bad size");
    Coverage c;
    c.width = 800;
    c.height = 240;
    c.level.assign(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), 0);
    std::vector<std::uint8_t> cover(c.level.size(), 0);
    const int baseline = 180;
    FT_Pos pen = 40 * 64;  // 26.6
    for (const char ch : word) {
      FT_Matrix m{xscale, 0, 0, 0x10000};
      // The transform carries only the pen's 1/64 fraction, so each glyph renders at its subpixel
      // position; the whole pixels are added when placing the bitmap.
      FT_Vector delta{pen & 63, 0};
      FT_Set_Transform(face_, &m, &delta);
      // Each byte is looked up on its own as an unsigned code from 0 to 255.
      const FT_UInt glyph = FT_Get_Char_Index(face_, static_cast<FT_ULong>(static_cast<unsigned char>(ch)));
      if (FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
        throw std::runtime_error("FreeType: cannot render glyph");
      const FT_GlyphSlot slot = face_->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      const int left = static_cast<int>(pen >> 6) + slot->bitmap_left;
      const int top = baseline - slot->bitmap_top;
      for (unsigned int row = 0; row < bm.rows; ++row) {
        for (unsigned int col = 0; col < bm.width; ++col) {
          const int x = left + static_cast<int>(col);
          const int y = top + static_cast<int>(row);
          // Ink falling off the canvas throws rather than being clipped, so the bounding box never
          // loses pixels.
          if (x < 0 || y < 0 || x >= c.width || y >= c.height) throw std::runtime_error("word mark canvas too small");
          const std::uint8_t v = bm.buffer[static_cast<std::ptrdiff_t>(row) * bm.pitch + static_cast<int>(col)];
          std::uint8_t& dst = cover[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)];
          dst = std::max(dst, v);  // overlapping italic letters: keep the darker
        }
      }
      pen += slot->advance.x;
    }
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x);
        // Four even steps of coverage.
        const auto lv = static_cast<std::uint8_t>((static_cast<unsigned int>(cover[i]) * 3U + 127U) / 255U);
        c.level[i] = lv;
        if (lv == 0) continue;
        // The first inked pixel seeds all four box edges.
        if (c.x1 < c.x0) {
          c.x0 = c.x1 = x;
          c.y0 = c.y1 = y;
        }
        c.x0 = std::min(c.x0, x);
        c.x1 = std::max(c.x1, x);
        c.y0 = std::min(c.y0, y);
        c.y1 = std::max(c.y1, y);
      }
    }
    return c;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

template <typename T>
T middle(const std::vector<T>& v) {
  // Takes the upper of the two middles for an even count, for example index 2 of 4. An empty
  // vector must not reach it.
  return v[v.size() / 2];
}

}  // namespace

IndexedImage make_wordmark(const std::string& font_path, const std::string& word) {
  Font font(font_path);
  // With the header's box this is 210 by 50 pixels.
  const int want_w = kWordmarkRight - kWordmarkLeft + 1;
  const int want_h = kWordmarkBottom - kWordmarkTop + 1;
  // The height depends on the size alone: find the sizes (1/16 pixel steps)
  // that give exactly the wanted height, and take the middle one.
  std::vector<FT_F26Dot6> sizes;
  // Sizes run from 40 to 110 pixels in 1/16-pixel steps. The search stops at the first size whose
  // ink is taller than wanted.
  for (FT_F26Dot6 s = 40 * 64; s <= 110 * 64; s += 4) {
    const Coverage c = font.set(word, s, 0x10000);
    if (c.ink_height() == want_h) sizes.push_back(s);
    if (c.ink_height() > want_h) break;
  }
  if (sizes.empty()) throw std::runtime_error("word mark: no size gives the wanted height");
  const FT_F26Dot6 size = middle(sizes);
  // Then squeeze or stretch horizontally to the wanted width.
  std::vector<FT_Fixed> scales;
  // Scales run from 0.5 to 1.5 in steps of 16/65536. The height is checked again because the scale
  // enters the glyph transform.
  for (FT_Fixed sx = 0x10000 / 2; sx <= 0x10000 * 3 / 2; sx += 16) {
    const Coverage c = font.set(word, size, sx);
    if (c.ink_width() == want_w && c.ink_height() == want_h) scales.push_back(sx);
    if (c.ink_width() > want_w) break;
  }
  if (scales.empty()) throw std::runtime_error("word mark: no scale gives the wanted width");
  // Renders once more at the chosen size and scale to get the final levels.
  const Coverage c = font.set(word, size, middle(scales));

  static constexpr std::uint8_t kLevelColour[4] = {kWhite, kSilver, kGrey, kBlack};
  IndexedImage img{kWordmarkWidth, kWordmarkHeight,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(kWordmarkWidth * kWordmarkHeight), kWhite)};
  // Only the ink box is copied; every other pixel stays white. The ink matches the wanted size, so
  // it fills the box exactly.
  for (int y = c.y0; y <= c.y1; ++y) {
    for (int x = c.x0; x <= c.x1; ++x) {
      const std::uint8_t lv = c.level[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)];
      // Levels are always 0 to 3, so they index kLevelColour directly.
      img.set(kWordmarkLeft + x - c.x0, kWordmarkTop + y - c.y0, kLevelColour[lv]);
    }
  }
  return img;
}

}  // namespace torvelin::gen
