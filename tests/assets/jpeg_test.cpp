/*
 * These tests check the byte layout and decoded content of JPEGs made by the project's writer and
 * of the 24 committed animation frames. `segments` splits a file into marker segments, and
 * `ReferenceTables` reads the JPEG library's own default Huffman tables so the DHT contents can be
 * compared against them. One parameterised suite runs the same layout checks on a freshly encoded
 * 37x21 image and on two committed frames. Further tests decode with Qt to check how close the
 * writer's output is to its input and whether a short pixel buffer is rejected. The last suite
 * checks every frame's file size, its white margins and that it differs from the next frame.
 */
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "jpeg_writer.h"
#include "render.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// The asset root comes from a compile-time definition; every frame path is built by appending to
// it.
const std::string kAssets = TORVELIN_COMMITTED_ASSETS;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // If the file cannot be opened, the stream yields nothing and the result is empty, which
  // `segments` then reports as "no SOI".
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string frame_path(int frame) {
  char name[64];
  // Zero-padded to two digits, so frame 1 gives "/frames/frame01.jpg" and frame 24 gives
  // "/frames/frame24.jpg".
  std::snprintf(name, sizeof name, "/frames/frame%02d.jpg", frame);
  return kAssets + name;
}

struct Segment {
  std::uint8_t marker;
  Bytes body;  // without the length field
};

// Splits a JPEG file into its marker segments; the entropy-coded data after
// SOS is skipped (stuffed 0xFF00 bytes and restart markers belong to it).
std::vector<Segment> segments(const Bytes& b) {
  std::vector<Segment> out;
  std::size_t i = 0;
  // Records a non-fatal failure with the current offset and returns the segments found so far, so
  // a caller's marker-list assertion fails too instead of indexing past the end.
  auto fail = [&](const char* what) {
    ADD_FAILURE() << what << " at byte " << i;
    return out;
  };
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return fail("no SOI");
  out.push_back({0xD8, {}});
  i = 2;
  while (i + 1 < b.size()) {
    if (b[i] != 0xFF) return fail("expected a marker");
    const std::uint8_t m = b[i + 1];
    if (m == 0xD9) {
      out.push_back({m, {}});
      // EOI must be the file's last two bytes.
      if (i + 2 != b.size()) return fail("data after EOI");
      return out;
    }
    // The two big-endian length bytes after the marker must exist.
    if (i + 3 >= b.size()) return fail("truncated segment");
    // The length counts its own two bytes but not the marker: bytes 0x00 0x10 give len 16, a
    // 14-byte body from i+4 to i+18, and the next marker at i+18.
    const std::size_t len = (static_cast<std::size_t>(b[i + 2]) << 8) | b[i + 3];
    if (len < 2 || i + 2 + len > b.size()) return fail("bad segment length");
    out.push_back({m, Bytes(b.begin() + static_cast<std::ptrdiff_t>(i + 4), b.begin() + static_cast<std::ptrdiff_t>(i + 2 + len))});
    i += 2 + len;
    // After the SOS header, scan forward to the next 0xFF that is followed by neither 0x00 (a
    // stuffed byte) nor 0xD0..0xD7 (a restart marker).
    if (m == 0xDA) {
      while (i + 1 < b.size() && !(b[i] == 0xFF && b[i + 1] != 0x00 && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7))) ++i;
    }
  }
  return fail("no EOI");
}

// The typical tables as the JPEG library itself installs them, an
// independent reference for what the writer spells out.
struct ReferenceTables {
  Bytes dc[2];
  Bytes ac[2];
  ReferenceTables() {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    // The library needs `in_color_space` set before `jpeg_set_defaults`, which installs the
    // standard tables into slots 0 and 1 read below.
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    for (int t = 0; t < 2; ++t) {
      dc[t] = flatten(c.dc_huff_tbl_ptrs[t]);
      ac[t] = flatten(c.ac_huff_tbl_ptrs[t]);
    }
    jpeg_destroy_compress(&c);
  }
  // 16 counts followed by the values, as stored in a DHT segment.
  static Bytes flatten(const JHUFF_TBL* t) {
    // `bits[0]` is unused; entries 1..16 count the codes of each length, and their sum n is how
    // many `huffval` entries follow.
    Bytes out(t->bits + 1, t->bits + 17);
    int n = 0;
    for (int k = 1; k <= 16; ++k) n += t->bits[k];
    out.insert(out.end(), t->huffval, t->huffval + n);
    return out;
  }
};

// Channel values stay inside 0..255 so the casts never wrap: red runs 40..220, green 200..80 and
// blue 90..222.
torvelin::gen::RgbImage small_image() {
  // Smooth colours, odd size (partial blocks and MCUs at the edges).
  torvelin::gen::RgbImage img;
  img.width = 37;
  img.height = 21;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      img.pixels.push_back(static_cast<std::uint8_t>(40 + 5 * x));
      img.pixels.push_back(static_cast<std::uint8_t>(200 - 6 * y));
      img.pixels.push_back(static_cast<std::uint8_t>(90 + 2 * x + 3 * y));
    }
  }
  return img;
}

struct JpegSource {
  const char* name;
  int width;
  int height;
  // A captureless lambda converts to this plain function pointer.
  Bytes (*load)();
};

class JpegLayout : public ::testing::TestWithParam<JpegSource> {};

TEST_P(JpegLayout, HasExactlyTheStatedSegments) {
  const JpegSource src = GetParam();
  const Bytes file = src.load();
  const std::vector<Segment> seg = segments(file);
  std::vector<int> markers;
  for (const Segment& s : seg) markers.push_back(s.marker);
  // SOI APP0 DQT DQT SOF0 DHT DHT DHT DHT SOS EOI: nothing else.
  ASSERT_EQ(markers, (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));

  // JFIF 1.01, 100 x 100 dots per inch, no thumbnail.
  EXPECT_EQ(seg[1].body, (Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 100, 0, 100, 0, 0}));

  // Two 8-bit tables, 0 and 1, every entry 1.
  for (int t = 0; t < 2; ++t) {
    // Indexing is valid only because the marker assertion above is fatal; bodies 2 and 3 are the
    // two DQT segments.
    const Bytes& q = seg[static_cast<std::size_t>(2 + t)].body;
    ASSERT_EQ(q.size(), 65U);
    EXPECT_EQ(q[0], t);  // precision 0 (8-bit), table t
    for (std::size_t k = 1; k < 65; ++k) EXPECT_EQ(q[k], 1) << "table " << t << " entry " << k;
  }

  // Baseline frame: 8-bit, size, Y 2x2 table 0, Cb and Cr 1x1 table 1.
  const Bytes& f = seg[4].body;
  // Height, then width, as big-endian pairs: 550 becomes 0x02 0x26 and 1000 becomes 0x03 0xE8;
  // 0x22 means 2x2 sampling.
  EXPECT_EQ(f, (Bytes{8, static_cast<std::uint8_t>(src.height >> 8), static_cast<std::uint8_t>(src.height & 0xFF),
                      static_cast<std::uint8_t>(src.width >> 8), static_cast<std::uint8_t>(src.width & 0xFF), 3, 1,
                      0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));

  // Huffman tables: class/id byte, then the library's typical tables.
  const ReferenceTables ref;
  std::vector<Bytes> dht;
  for (std::size_t k = 5; k < 9; ++k) dht.push_back(seg[k].body);
  // The order of the four DHT segments is not checked; each class/id plus table must occur exactly
  // once among them. The high nibble is the class (0 DC, 1 AC) and the low nibble is the table id.
  auto expect_table = [&](std::uint8_t class_id, const Bytes& table) {
    Bytes want{class_id};
    want.insert(want.end(), table.begin(), table.end());
    int found = 0;
    for (const Bytes& d : dht) found += d == want ? 1 : 0;
    EXPECT_EQ(found, 1) << "table class/id " << std::hex << int{class_id};
  };
  expect_table(0x00, ref.dc[0]);
  expect_table(0x10, ref.ac[0]);
  expect_table(0x01, ref.dc[1]);
  expect_table(0x11, ref.ac[1]);

  // One interleaved scan of all three components, full spectral range.
  EXPECT_EQ(seg[9].body, (Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegLayout,
    ::testing::Values(JpegSource{"encoded", 37, 21, [] { return torvelin::gen::encode_jpeg(small_image()); }},
                      JpegSource{"frame01", 1000, 550, [] { return read_file(frame_path(1)); }},
                      JpegSource{"frame24", 1000, 550, [] { return read_file(frame_path(24)); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(JpegWriter, StaysCloseToTheImageItWasGiven) {
  const torvelin::gen::RgbImage img = small_image();
  const Bytes b = torvelin::gen::encode_jpeg(img);
  QImage q;
  // Qt decodes independently of the writer, so a layout that only the writer's own assumptions
  // accept would fail here.
  ASSERT_TRUE(q.loadFromData(QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())), "JPEG"));
  ASSERT_EQ(q.width(), img.width);
  ASSERT_EQ(q.height(), img.height);
  int worst = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const QRgb p = q.pixel(x, y);
      // Row-major, three bytes per pixel: x=2, y=1 gives (37+2)*3 = 117.
      const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 3;
      worst = std::max({worst, std::abs(qRed(p) - img.pixels[o]), std::abs(qGreen(p) - img.pixels[o + 1]),
                        std::abs(qBlue(p) - img.pixels[o + 2])});
    }
  }
  EXPECT_LE(worst, 4);  // quantisation by 1: only rounding and chroma averaging
}

TEST(JpegWriter, RejectsAMismatchedBuffer) {
  torvelin::gen::RgbImage img = small_image();
  // One byte short: 37*21*3-1 = 2330 bytes for a 37x21 image.
  img.pixels.pop_back();
  EXPECT_THROW(torvelin::gen::encode_jpeg(img), std::invalid_argument);
}

// ---- The committed frames ----------------------------------------------------

class CommittedFrame : public ::testing::TestWithParam<int> {};

// Every frame file is 155,951 to 184,212 bytes long.
TEST_P(CommittedFrame, FileSizeIsWithinTheStatedRange) {
  const std::size_t size = read_file(frame_path(GetParam())).size();
  EXPECT_GE(size, 155951U) << "frame " << GetParam();
  EXPECT_LE(size, 184212U) << "frame " << GetParam();
}

TEST_P(CommittedFrame, DecodesWithExactWhiteMarginsAroundTheMechanism) {
  // Converting to RGB32 makes `pixel()` return 0xffRRGGBB, so masking off alpha leaves exact white
  // as 0xFFFFFF.
  const QImage q = QImage(QString::fromStdString(frame_path(GetParam()))).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(q.isNull());
  ASSERT_EQ(q.width(), 1000);
  ASSERT_EQ(q.height(), 550);
  int outside = 0;
  int inside_ink = 0;
  int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
  for (int y = 0; y < 550; ++y) {
    for (int x = 0; x < 1000; ++x) {
      const bool white = (q.pixel(x, y) & 0xFFFFFFU) == 0xFFFFFFU;
      // The margin is columns 0..6 and 994..999, and rows 0..3 and 546..549.
      const bool margin = x < 7 || x > 993 || y < 4 || y > 545;
      if (margin && !white) ++outside;
      if (white) continue;
      ++inside_ink;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  EXPECT_EQ(outside, 0) << "non-white pixels outside columns 7..993, rows 4..545";
  // The mechanism fills most of the picture rather than a corner of it.
  EXPECT_GT(inside_ink, 1000 * 550 / 4);
  EXPECT_LT(x0, 60);
  EXPECT_GT(x1, 940);
  EXPECT_LT(y0, 80);
  EXPECT_GT(y1, 470);
}

TEST_P(CommittedFrame, DiffersFromTheNextFrame) {
  const int f = GetParam();
  const QImage a(QString::fromStdString(frame_path(f)));
  // Wraps around, so frame 24 is compared with frame 1 and frame 5 with frame 6.
  const QImage b(QString::fromStdString(frame_path(f % 24 + 1)));
  ASSERT_FALSE(a.isNull());
  ASSERT_FALSE(b.isNull());
  int changed = 0;
  for (int y = 0; y < 550; ++y)
    for (int x = 0; x < 1000; ++x) changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  EXPECT_GT(changed, 2000) << "frame " << f << " to the next";
}

// The end of the range is exclusive, so this runs frames 1 through 24.
INSTANTIATE_TEST_SUITE_P(AllFrames, CommittedFrame, ::testing::Range(1, 25));

}  // namespace
