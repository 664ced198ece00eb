/*
 * Checks the asset generators and the committed assets byte by byte and through Qt's decoders.
 * Small parameterised images exercise the 4-bit BMP writer and the ICO writer: header fields at
 * fixed offsets, bottom-up rows with packing and padding, palette order, the AND mask, and
 * decoding back to the expected colours. The committed word mark and icon are then read from the
 * assets directory and checked for size and layout. A fixture that labels each icon pixel by
 * colour then checks the drawn window's shape: one closed outline, a title bar above and a shadow
 * below right.
 */
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "icon.h"
#include "wordmark.h"

namespace {

using torvelin::gen::IconImage;
using torvelin::gen::IndexedImage;
using torvelin::gen::Rgb;
using torvelin::gen::standard_palette;
using Bytes = std::vector<std::uint8_t>;

// Little-endian readers over the byte vector; at() throws on a read past the end, so a short file
// fails the test instead of reading beyond it.
std::uint32_t u16(const Bytes& b, std::size_t at) { return b.at(at) | (static_cast<std::uint32_t>(b.at(at + 1)) << 8); }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }
// The unsigned 32-bit value reinterpreted, for fields such as a height that may be negative.
std::int32_t s32(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(u32(b, at)); }

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, which then fails the size assertions.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QByteArray qbytes(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())}; }

QRgb rgb_of(Rgb c) { return qRgb(c.r, c.g, c.b); }

// A recognisable index pattern: every pixel differs from its neighbours.
IndexedImage pattern(int w, int h, int colours) {
  IndexedImage img{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.index.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + 1) % colours));
  return img;
}

// ---- 4-bit BMP writer ------------------------------------------------------

struct BmpCase {
  int width;
  int height;
  // Row bytes rounded up to a multiple of 4: width 9 at 4 bits needs 5 bytes and is stored in 8.
  std::uint32_t stride;  // stored bytes per row
};

class Bmp4Writer : public ::testing::TestWithParam<BmpCase> {};

TEST_P(Bmp4Writer, WritesTheHeaderFieldsExplicitly) {
  const BmpCase c = GetParam();
  const Bytes b = torvelin::gen::encode_bmp4(pattern(c.width, c.height, 16));
  const std::uint32_t pixels = c.stride * static_cast<std::uint32_t>(c.height);
  // A 14-byte file header, a 40-byte info header and 16 palette entries of 4 bytes, then the rows.
  ASSERT_EQ(b.size(), 14U + 40U + 64U + pixels);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(u32(b, 2), b.size());
  EXPECT_EQ(u32(b, 6), 0U);  // reserved
  // Pixel data offset: 14 + 40 + 64 = 118.
  EXPECT_EQ(u32(b, 10), 118U);
  EXPECT_EQ(u32(b, 14), 40U);
  EXPECT_EQ(s32(b, 18), c.width);
  EXPECT_EQ(s32(b, 22), c.height);  // positive: bottom-up
  EXPECT_EQ(u16(b, 26), 1U);
  EXPECT_EQ(u16(b, 28), 4U);
  EXPECT_EQ(u32(b, 30), 0U);  // BI_RGB
  EXPECT_EQ(u32(b, 34), pixels);
  EXPECT_EQ(s32(b, 38), 3780);
  EXPECT_EQ(s32(b, 42), 3780);
  // Colours used: the full 16-entry palette.
  EXPECT_EQ(u32(b, 46), 16U);
  EXPECT_EQ(u32(b, 50), 0U);
}

TEST_P(Bmp4Writer, StoresRowsBottomUpPackedAndZeroPadded) {
  const BmpCase c = GetParam();
  const IndexedImage img = pattern(c.width, c.height, 16);
  const Bytes b = torvelin::gen::encode_bmp4(img);
  for (int row = 0; row < c.height; ++row) {
    const int y = c.height - 1 - row;  // first stored row is the bottom one
    // Stored row `row` starts after the 118 header and palette bytes, at row × stride.
    const std::size_t base = 118 + static_cast<std::size_t>(row) * c.stride;
    for (int x = 0; x < c.width; ++x) {
      const std::uint8_t byte = b[base + static_cast<std::size_t>(x / 2)];
      const int v = x % 2 == 0 ? byte >> 4 : byte & 0x0F;  // left pixel in the high nibble
      EXPECT_EQ(v, img.at(x, y)) << "x=" << x << " y=" << y;
    }
    // An odd width leaves the last byte's low nibble unused, and it must be 0.
    if (c.width % 2 == 1) {
      EXPECT_EQ(b[base + static_cast<std::size_t>(c.width / 2)] & 0x0F, 0);
    }
    // Bytes past the packed pixels, up to the stride, are padding and must be 0; for width 9 those
    // are bytes 5 to 7 of the row.
    for (std::size_t k = static_cast<std::size_t>((c.width + 1) / 2); k < c.stride; ++k) EXPECT_EQ(b[base + k], 0) << "padding";
  }
}

TEST_P(Bmp4Writer, DecodesToThePaletteColours) {
  const BmpCase c = GetParam();
  const IndexedImage img = pattern(c.width, c.height, 16);
  QImage q;
  // Qt's BMP decoder must read the file and map each index through the palette.
  ASSERT_TRUE(q.loadFromData(qbytes(torvelin::gen::encode_bmp4(img)), "BMP"));
  ASSERT_EQ(q.width(), c.width);
  ASSERT_EQ(q.height(), c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      EXPECT_EQ(q.pixel(x, y), rgb_of(standard_palette()[img.at(x, y)])) << "x=" << x << " y=" << y;
}

// The cases cover even, odd and single-pixel widths, one-row images and a stride over 4 (width 9).
INSTANTIATE_TEST_SUITE_P(TinyImages, Bmp4Writer,
                         ::testing::Values(BmpCase{3, 2, 4}, BmpCase{5, 1, 4}, BmpCase{8, 3, 4}, BmpCase{9, 2, 8},
                                           BmpCase{1, 1, 4}));

TEST(Bmp4Writer, StoresTheStandardPaletteInOrder) {
  const Bytes b = torvelin::gen::encode_bmp4(pattern(2, 2, 16));
  const std::uint8_t expected[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                        {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  // The palette starts right after the two headers, at 14 + 40 = 54.
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t at = 54 + 4 * i;  // B, G, R, reserved
    EXPECT_EQ(b[at + 2], expected[i][0]) << i;
    EXPECT_EQ(b[at + 1], expected[i][1]) << i;
    EXPECT_EQ(b[at + 0], expected[i][2]) << i;
    EXPECT_EQ(b[at + 3], 0) << i;
  }
}

TEST(Bmp4Writer, RejectsIndicesOutsideThePalette) {
  IndexedImage img = pattern(2, 1, 16);
  // 16 is one past the last palette index.
  img.index[1] = 16;
  EXPECT_THROW(torvelin::gen::encode_bmp4(img), std::invalid_argument);
}

// ---- ICO writer ------------------------------------------------------------

struct IcoCase {
  int width;
  int height;
  int bpp;
  std::uint32_t xor_stride;
  std::uint32_t and_stride;
};

IconImage icon_fixture(const IcoCase& c) {
  IconImage im;
  im.bits_per_pixel = c.bpp;
  // Two index values for 1 bit per pixel and sixteen otherwise, so every index fits the depth.
  im.pixels = pattern(c.width, c.height, c.bpp == 1 ? 2 : 16);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) im.transparent.push_back((x + 2 * y) % 3 == 0);
  return im;
}

class IcoWriter : public ::testing::TestWithParam<IcoCase> {};

TEST_P(IcoWriter, WritesDirectoryHeaderBitmapAndMask) {
  const IcoCase c = GetParam();
  const IconImage im = icon_fixture(c);
  const Bytes b = torvelin::gen::encode_ico({im});
  // Palette bytes: 2 entries of 4 for 1 bit per pixel, 16 entries of 4 for 4 bits.
  const std::uint32_t palette = c.bpp == 1 ? 8U : 64U;
  const std::uint32_t xor_bytes = c.xor_stride * static_cast<std::uint32_t>(c.height);
  const std::uint32_t and_bytes = c.and_stride * static_cast<std::uint32_t>(c.height);
  const std::uint32_t body = 40U + palette + xor_bytes + and_bytes;
  // A 6-byte directory header and one 16-byte entry come before the image's info header, palette,
  // colour (XOR) bitmap and mask.
  ASSERT_EQ(b.size(), 6U + 16U + body);
  // Reserved 0, type 1, one image.
  EXPECT_EQ(u16(b, 0), 0U);
  EXPECT_EQ(u16(b, 2), 1U);
  EXPECT_EQ(u16(b, 4), 1U);
  // Entry fields: width, height, colour count, a reserved 0, planes 1, bit count, size of the
  // image data, and its offset 22 = 6 + 16.
  EXPECT_EQ(b[6], c.width);
  EXPECT_EQ(b[7], c.height);
  EXPECT_EQ(b[8], c.bpp == 1 ? 2 : 16);
  EXPECT_EQ(b[9], 0);
  EXPECT_EQ(u16(b, 10), 1U);
  EXPECT_EQ(u16(b, 12), static_cast<std::uint32_t>(c.bpp));
  EXPECT_EQ(u32(b, 14), body);
  EXPECT_EQ(u32(b, 18), 22U);
  EXPECT_EQ(u32(b, 22), 40U);
  EXPECT_EQ(s32(b, 26), c.width);
  EXPECT_EQ(s32(b, 30), 2 * c.height);  // colour bitmap and mask together
  EXPECT_EQ(u16(b, 34), 1U);
  EXPECT_EQ(u16(b, 36), static_cast<std::uint32_t>(c.bpp));
  EXPECT_EQ(u32(b, 38), 0U);
  EXPECT_EQ(u32(b, 42), xor_bytes + and_bytes);
  // The AND mask: bottom-up rows, 1 bit per pixel, set where transparent.
  const std::size_t mask = 22 + 40 + palette + xor_bytes;
  // Mask rows are and_stride bytes long; 33 pixels need 5 bytes and are stored in 8.
  for (int row = 0; row < c.height; ++row) {
    const int y = c.height - 1 - row;
    for (int x = 0; x < c.width; ++x) {
      const std::uint8_t byte = b[mask + static_cast<std::size_t>(row) * c.and_stride + static_cast<std::size_t>(x / 8)];
      // The leftmost pixel of each byte is its most significant bit.
      const bool bit = ((byte >> (7 - x % 8)) & 1) != 0;
      EXPECT_EQ(bit, static_cast<bool>(im.transparent[static_cast<std::size_t>(y * c.width + x)])) << x << "," << y;
    }
  }
}

TEST_P(IcoWriter, DecodesToOpaqueColoursAndTransparentHoles) {
  const IcoCase c = GetParam();
  const IconImage im = icon_fixture(c);
  QByteArray data = qbytes(torvelin::gen::encode_ico({im}));
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "ico");
  QImage q = reader.read();
  ASSERT_FALSE(q.isNull()) << reader.errorString().toStdString();
  ASSERT_EQ(q.width(), c.width);
  ASSERT_EQ(q.height(), c.height);
  // Converted to ARGB32 so that transparency reads as alpha 0 whatever format the decoder returns.
  q = q.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * c.width + x);
      const QRgb p = q.pixel(x, y);
      if (im.transparent[i]) {
        EXPECT_EQ(qAlpha(p), 0) << x << "," << y;
      } else {
        // At 1 bit per pixel the expected colours are black for index 0 and white otherwise, not
        // the 16-colour palette.
        const Rgb want = c.bpp == 1 ? (im.pixels.index[i] != 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0})
                                    : standard_palette()[im.pixels.index[i]];
        EXPECT_EQ(qAlpha(p), 255) << x << "," << y;
        EXPECT_EQ(p & 0xFFFFFFU, rgb_of(want) & 0xFFFFFFU) << x << "," << y;
      }
    }
  }
}

// Strides: width 3 at 4 bits is 2 bytes, stored in 4; width 9 is 5 bytes, stored in 8, with a
// 2-byte mask row stored in 4; width 33 at 1 bit is 5 bytes for both bitmap and mask, stored in 8.
INSTANTIATE_TEST_SUITE_P(TinyImages, IcoWriter,
                         ::testing::Values(IcoCase{3, 2, 4, 4, 4}, IcoCase{5, 1, 1, 4, 4}, IcoCase{9, 3, 4, 8, 4},
                                           IcoCase{33, 2, 1, 8, 8}));

TEST(IcoWriter, PlacesSeveralImagesOneAfterAnother) {
  const Bytes b = torvelin::gen::encode_ico({icon_fixture({3, 2, 4, 4, 4}), icon_fixture({5, 1, 1, 4, 4})});
  ASSERT_EQ(u16(b, 4), 2U);
  // Entry fields: size in bytes at +8, offset at +12.
  const std::uint32_t first_size = u32(b, 6 + 8);
  // With two entries the first image's data starts at 6 + 2 × 16 = 38 and the second starts right
  // after it; the second must end exactly at the end of the file.
  EXPECT_EQ(u32(b, 6 + 12), 6U + 32U);
  EXPECT_EQ(u32(b, 22 + 12), 6U + 32U + first_size);
  EXPECT_EQ(u32(b, 22 + 12) + u32(b, 22 + 8), b.size());
}

// ---- The committed word mark and icon ---------------------------------------

const std::string kAssets = TORVELIN_COMMITTED_ASSETS;

// 7174 = 118 header and palette bytes + 63 rows × 112 bytes, since 223 pixels at 4 bits need 112
// bytes, already a multiple of 4.
TEST(CommittedWordmark, IsA223By63FourBitBmpOf7174Bytes) {
  const Bytes b = read_file(kAssets + "/frames/wordmark.bmp");
  ASSERT_EQ(b.size(), 7174U);
  EXPECT_EQ(s32(b, 18), 223);
  EXPECT_EQ(s32(b, 22), 63);
  EXPECT_EQ(u16(b, 28), 4U);
  EXPECT_EQ(u32(b, 30), 0U);
  EXPECT_EQ(s32(b, 38), 3780);
  EXPECT_EQ(s32(b, 42), 3780);
  EXPECT_EQ(b, torvelin::gen::encode_bmp4([&] {
              // Re-encoding its own pixels gives the same file: every header
              // field and the palette are the writer's.
              QImage q;
              EXPECT_TRUE(q.loadFromData(qbytes(b), "BMP"));
              IndexedImage img{223, 63, {}};
              for (int y = 0; y < 63; ++y)
                for (int x = 0; x < 223; ++x)
                  img.index.push_back(static_cast<std::uint8_t>(q.pixelIndex(x, y)));
              return img;
            }()));
}

TEST(CommittedWordmark, LettersFillExactlyTheirBoxInFourGreys) {
  QImage q(QString::fromStdString(kAssets + "/frames/wordmark.bmp"));
  ASSERT_FALSE(q.isNull());
  ASSERT_EQ(q.size(), QSize(223, 63));
  // Sentinels beyond any coordinate of the 223 × 63 image, so the first non-white pixel sets the
  // box.
  int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
  int counts[4] = {0, 0, 0, 0};  // white, silver, grey, black
  for (int y = 0; y < q.height(); ++y) {
    for (int x = 0; x < q.width(); ++x) {
      const QRgb p = q.pixel(x, y) & 0xFFFFFFU;
      // White is the ground: it is counted but left out of the letters' bounding box.
      if (p == 0xFFFFFFU) {
        ++counts[0];
        continue;
      }
      if (p == 0xC0C0C0U)
        ++counts[1];
      else if (p == 0x808080U)
        ++counts[2];
      else if (p == 0x000000U)
        ++counts[3];
      else
        ADD_FAILURE() << "unexpected colour " << std::hex << p << " at " << std::dec << x << "," << y;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  EXPECT_EQ(x0, 5);
  EXPECT_EQ(x1, 214);
  EXPECT_EQ(y0, 6);
  EXPECT_EQ(y1, 55);
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[2], 0);
  // Mostly solid black letters, edged in the greys.
  EXPECT_GT(counts[3], counts[1] + counts[2]);
}

TEST(CommittedIcon, HoldsTheThreeImagesInOrder) {
  const Bytes b = read_file(kAssets + "/icon/torvelin2.ico");
  // Enough room at least for the 6-byte header and three 16-byte directory entries.
  ASSERT_GE(b.size(), 6U + 48U);
  ASSERT_EQ(u16(b, 4), 3U);
  const int sizes[3] = {32, 32, 16};
  const int depth[3] = {1, 4, 4};
  for (std::size_t i = 0; i < 3; ++i) {
    // Entry i starts at 6 + 16 i; its bit count is at +6 and its data offset at +12.
    const std::size_t e = 6 + 16 * i;
    EXPECT_EQ(b[e], sizes[i]);
    EXPECT_EQ(b[e + 1], sizes[i]);
    EXPECT_EQ(u16(b, e + 6), static_cast<std::uint32_t>(depth[i]));
    // In the image's info header, the height at +8 counts the colour bitmap and the mask together,
    // and the bit count is at +14.
    const std::size_t h = u32(b, e + 12);
    EXPECT_EQ(s32(b, h + 8), 2 * sizes[i]);
    EXPECT_EQ(u16(b, h + 14), static_cast<std::uint32_t>(depth[i]));
  }
}

TEST(CommittedIcon, ShowsAWindowOnATransparentGround) {
  QImageReader reader(QString::fromStdString(kAssets + "/icon/torvelin2.ico"), "ico");
  ASSERT_EQ(reader.imageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage q = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(q.isNull());
    int transparent = 0, white = 0, black = 0, aqua = 0, grey = 0, other = 0;
    for (int y = 0; y < q.height(); ++y) {
      for (int x = 0; x < q.width(); ++x) {
        const QRgb p = q.pixel(x, y);
        if (qAlpha(p) == 0) {
          ++transparent;
          continue;
        }
        switch (p & 0xFFFFFFU) {
          case 0xFFFFFFU: ++white; break;
          case 0x000000U: ++black; break;
          case 0x00FFFFU: ++aqua; break;
          case 0x808080U: ++grey; break;
          default: ++other;
        }
      }
    }
    const int area = q.width() * q.height();
    // Both top corners must be transparent; transparency must cover more than an eighth of the
    // area, and white more than a tenth.
    EXPECT_EQ(qAlpha(q.pixel(0, 0)), 0) << "image " << i;
    EXPECT_EQ(qAlpha(q.pixel(q.width() - 1, 0)), 0) << "image " << i;
    EXPECT_GT(transparent, area / 8) << "image " << i;
    EXPECT_GT(white, area / 10) << "image " << i;
    EXPECT_GT(black, 0) << "image " << i;
    EXPECT_EQ(other, 0) << "image " << i;
    // The first image is the 1-bit one, so only black and white may appear besides transparency.
    if (i == 0) {
      EXPECT_EQ(aqua + grey, 0) << "two colours only";
    } else {
      EXPECT_GT(aqua, 0) << "title bar, image " << i;
      EXPECT_GT(grey, 0) << "shadow, image " << i;
    }
  }
}

// What each pixel of a committed icon image is, by its colour. In the
// two-colour image the title bar and shadow are black too, so there every
// black pixel counts as outline.
enum class Part { Clear, Outline, Title, Window, Shadow, Other };

struct IconPicture {
  const char* name;
  int image;  // index in the .ico
};

class CommittedIconPicture : public ::testing::TestWithParam<IconPicture> {
 protected:
  // Before each test, labels each pixel of the chosen image by colour, row by row.
  void SetUp() override {
    QImageReader reader(QString::fromStdString(kAssets + "/icon/torvelin2.ico"), "ico");
    ASSERT_TRUE(reader.jumpToImage(GetParam().image));
    const QImage q = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(q.isNull());
    w_ = q.width();
    h_ = q.height();
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const QRgb p = q.pixel(x, y);
        Part part = Part::Other;
        if (qAlpha(p) == 0) {
          part = Part::Clear;
        } else {
          switch (p & 0xFFFFFFU) {
            case 0x000000U: part = Part::Outline; break;
            case 0x00FFFFU: part = Part::Title; break;
            case 0xFFFFFFU: part = Part::Window; break;
            case 0x808080U: part = Part::Shadow; break;
            default: break;
          }
        }
        parts_.push_back(part);
      }
    }
  }

  // Outside the image counts as transparent.
  Part at(int x, int y) const {
    // Because outside counts as clear, a window pixel on the image's edge counts as open to the
    // ground.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return Part::Clear;
    return parts_[static_cast<std::size_t>(y * w_ + x)];
  }
  // The title bar and the window face are the interior that the outline must close in.
  static bool inside(Part p) { return p == Part::Title || p == Part::Window; }

  // Number of 4-connected pieces formed by the pixels for which `in` holds.
  template <typename Pred>
  int pieces(Pred in) const {
    // Flood fill with an explicit stack; a pixel is marked seen when it is pushed, so none is
    // pushed twice.
    std::vector<bool> seen(parts_.size(), false);
    int count = 0;
    for (int y0 = 0; y0 < h_; ++y0) {
      for (int x0 = 0; x0 < w_; ++x0) {
        if (!in(at(x0, y0)) || seen[static_cast<std::size_t>(y0 * w_ + x0)]) continue;
        ++count;
        std::vector<std::pair<int, int>> todo{{x0, y0}};
        seen[static_cast<std::size_t>(y0 * w_ + x0)] = true;
        while (!todo.empty()) {
          const auto [x, y] = todo.back();
          todo.pop_back();
          for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_ || !in(at(nx, ny))) continue;
            if (seen[static_cast<std::size_t>(ny * w_ + nx)]) continue;
            seen[static_cast<std::size_t>(ny * w_ + nx)] = true;
            todo.emplace_back(nx, ny);
          }
        }
      }
    }
    return count;
  }

  // Mean column and row of the pixels for which `in` holds.
  template <typename Pred>
  std::pair<double, double> centre(Pred in) const {
    double sx = 0.0, sy = 0.0;
    int n = 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (in(at(x, y))) {
          sx += x;
          sy += y;
          ++n;
        }
    return {sx / n, sy / n};
  }

  int w_ = 0;
  int h_ = 0;
  std::vector<Part> parts_;
};

TEST_P(CommittedIconPicture, IsOneWindowClosedByItsOutline) {
  const IconPicture pic = GetParam();
  // One piece: no mark stands apart from the picture.
  EXPECT_EQ(pieces([](Part p) { return p != Part::Clear; }), 1) << pic.name;
  // The outline is closed: nothing inside the window touches the ground or
  // the shadow, not even through a gap one pixel wide.
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      if (!inside(at(x, y))) continue;
      for (const Part n : {at(x + 1, y), at(x - 1, y), at(x, y + 1), at(x, y - 1)})
        EXPECT_TRUE(n == Part::Outline || inside(n)) << pic.name << ": open outline at " << x << "," << y;
    }
  }
  // The window face itself is one piece: no outline stroke cuts it in two.
  EXPECT_EQ(pieces([](Part p) { return p == Part::Window; }), 1) << pic.name;
}

// The colour images also show the title bar and shadow in colours of their own.
class CommittedColourIconPicture : public CommittedIconPicture {};

TEST_P(CommittedColourIconPicture, KeepsItsBlackToTheWindowsOutline) {
  // Every black pixel borders the window or its title bar, at least corner
  // to corner: no stray stroke, no doubled edge.
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      if (at(x, y) != Part::Outline) continue;
      bool borders = false;
      // The full 3 × 3 neighbourhood, diagonals included, so an outline pixel that touches the
      // interior only at a corner still counts.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) borders = borders || inside(at(x + dx, y + dy));
      EXPECT_TRUE(borders) << GetParam().name << ": black pixel away from the window at " << x << "," << y;
    }
  }
}

TEST_P(CommittedColourIconPicture, HasItsTitleBarOnTopAndItsShadowBelowRight) {
  const IconPicture pic = GetParam();
  // The title bar: one cyan band, kept from the window by the line under it,
  // and above it.
  EXPECT_EQ(pieces([](Part p) { return p == Part::Title; }), 1) << pic.name;
  // Two interior pieces, one of them the title bar, leave the window face as the other, kept apart
  // by outline.
  EXPECT_EQ(pieces([](Part p) { return inside(p); }), 2) << pic.name << ": title bar and window must not touch";
  const auto title = centre([](Part p) { return p == Part::Title; });
  const auto window = centre([](Part p) { return p == Part::Window; });
  // A smaller row is higher in the image.
  EXPECT_LT(title.second, window.second) << pic.name;
  // The shadow falls below and to the right of the window.
  const auto shadow = centre([](Part p) { return p == Part::Shadow; });
  // The body is every drawn pixel except the shadow, so the outline and the title bar count
  // towards its centre.
  const auto body = centre([](Part p) { return p != Part::Clear && p != Part::Shadow; });
  EXPECT_GT(shadow.first, body.first) << pic.name;
  EXPECT_GT(shadow.second, body.second) << pic.name;
}

// Makes gtest print the parameter by its name in failure messages.
void PrintTo(const IconPicture& p, std::ostream* os) { *os << p.name; }
// Test names end in the image's name, such as colour16.
const auto icon_picture_name = [](const auto& p) { return std::string(p.param.name); };

INSTANTIATE_TEST_SUITE_P(Images, CommittedIconPicture,
                         ::testing::Values(IconPicture{"mono32", 0}, IconPicture{"colour32", 1},
                                           IconPicture{"colour16", 2}),
                         icon_picture_name);
// Only images 1 and 2 have title bar and shadow colours, so the colour tests leave out the 1-bit
// image.
INSTANTIATE_TEST_SUITE_P(Images, CommittedColourIconPicture,
                         ::testing::Values(IconPicture{"colour32", 1}, IconPicture{"colour16", 2}),
                         icon_picture_name);

}  // namespace
