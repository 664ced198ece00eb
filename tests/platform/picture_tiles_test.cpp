// Which parts of one picture differ from another, in whole tiles, exactly.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QImage>
#include <QRegion>

#include "platform/picture_tiles.h"
#include "tests/support/row_name.h"

namespace torvelin {
namespace {

// The rows below rely on a tile size of 32: a 100 × 70 picture is 3 × 32 + 4 wide and 2 × 32 + 6
// tall, which gives 4 × 3 tiles.
constexpr int kTile = PictureTiles::kTile;

// 100 × 70 px: 4 × 3 tiles, the last column and row cut short.
QImage base() {
  QImage picture(100, 70, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    // Each pixel's colour depends on its x, on its y and on x·y, so no two tiles of the base
    // picture share content.
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x, y, (x * y) % 256));
  }
  return picture;
}

QImage withPixels(const std::vector<QPoint>& changed) {
  QImage picture = base();
  // XOR with white inverts the colour channels, so each listed pixel is guaranteed to differ from
  // the base.
  for (const QPoint at : changed) picture.setPixel(at, qRgb(255, 255, 255) ^ picture.pixel(at));
  return picture;
}

QRegion tiles(const std::vector<QRect>& rects) {
  QRegion region;
  for (const QRect& rect : rects) region += rect;
  return region;
}

struct TilesRow {
  const char* name;
  QImage to;
  QRegion changed;
};

class PictureTilesTest : public ::testing::TestWithParam<TilesRow> {};

TEST_P(PictureTilesTest, FindsTheTilesWherePicturesDiffer) {
  const TilesRow& row = GetParam();
  PictureTiles catalogue;
  const QImage from = base();
  // Both pictures go into one catalogue, and changed() is checked in both directions, so the
  // region it returns must be the same either way.
  const int a = catalogue.add(from);
  const int b = catalogue.add(row.to);
  EXPECT_EQ(catalogue.changed(a, b), row.changed);
  EXPECT_EQ(catalogue.changed(b, a), row.changed) << "the other way round";
}

// When sizes differ, the expected region is the union of both pictures' full areas; when only the
// format differs, it is the shared 100 × 70 area.
INSTANTIATE_TEST_SUITE_P(
    Pairs, PictureTilesTest,
    ::testing::Values(
        TilesRow{"same_content", base(), QRegion()},
        TilesRow{"one_pixel_changes_its_tile", withPixels({{40, 5}}), tiles({{kTile, 0, kTile, kTile}})},
        TilesRow{"tile_corners_change_their_tiles",
                 withPixels({{31, 31}, {32, 32}}),
                 tiles({{0, 0, kTile, kTile}, {kTile, kTile, kTile, kTile}})},
        TilesRow{"tiles_cut_short_at_the_edges", withPixels({{99, 69}}), tiles({{3 * kTile, 2 * kTile, 4, 6}})},
        TilesRow{"a_run_of_tiles_in_a_row", withPixels({{0, 40}, {40, 40}, {70, 40}}),
                 tiles({{0, kTile, 3 * kTile, kTile}})},
        TilesRow{"other_size_changes_both_whole", QImage(223, 63, QImage::Format_RGB32),
                 QRegion(0, 0, 100, 70) | QRegion(0, 0, 223, 63)},
        TilesRow{"other_format_changes_both_whole", base().convertToFormat(QImage::Format_RGB16),
                 QRegion(0, 0, 100, 70)}),
    testing::RowName());

// Tiles are numbered by content against the first picture with each content
// at that place; a third picture that matches the second there, but not the
// first, must still count as the same as the second.
TEST(PictureTiles, ContentSharedWithALaterPictureIsRecognised) {
  PictureTiles catalogue;
  const QImage first = base();
  const int a = catalogue.add(first);
  const int b = catalogue.add(withPixels({{5, 5}}));
  const int c = catalogue.add(withPixels({{5, 5}, {40, 40}}));
  // b and c differ only at (40, 40), which lies in the tile at (32, 32); a and c also differ at
  // (5, 5), in tile (0, 0).
  EXPECT_EQ(catalogue.changed(b, c), QRegion(kTile, kTile, kTile, kTile));
  EXPECT_EQ(catalogue.changed(a, c), QRegion(0, 0, kTile, kTile) | QRegion(kTile, kTile, kTile, kTile));
  // Adding the same image again returns its existing number rather than a new one.
  EXPECT_EQ(catalogue.add(first), a) << "the same image added again";
  const int copy = catalogue.add(base());
  EXPECT_EQ(catalogue.changed(a, copy), QRegion()) << "another image with the same content";
  // A copy with equal content must behave exactly like the first picture when compared with
  // another.
  EXPECT_EQ(catalogue.changed(copy, c), catalogue.changed(a, c));
}

}  // namespace
}  // namespace torvelin
