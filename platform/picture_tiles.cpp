/*
 * Each tile of an added picture is numbered by the first earlier picture holding the same bytes at
 * that place, so changed() compares tile numbers rather than pixels. add() does all the byte
 * comparisons, once per new picture. changed() turns the unequal numbers of two pictures into a
 * region.
 */
#include "picture_tiles.h"

#include <algorithm>
#include <cstring>

namespace torvelin {

namespace {

bool comparable(const QImage& a, const QImage& b) {
  // Only a's depth is checked; with equal formats, b has the same depth. Tiles are compared as
  // 4-byte pixels, so pictures of other depths never share a tile.
  return a.size() == b.size() && a.format() == b.format() && a.depth() == 32;
}

// Rounds up: a 100 px wide picture has (100 + 31) / 32 = 4 columns, the last one 4 px wide.
int columns(const QImage& picture) { return (picture.width() + PictureTiles::kTile - 1) / PictureTiles::kTile; }
int rows(const QImage& picture) { return (picture.height() + PictureTiles::kTile - 1) / PictureTiles::kTile; }

QRect tileRect(const QImage& picture, int column, int row) {
  const QRect tile(column * PictureTiles::kTile, row * PictureTiles::kTile, PictureTiles::kTile, PictureTiles::kTile);
  // Clipped to the picture, so tiles on the right and bottom edges may be narrower or shorter.
  return tile & picture.rect();
}

}  // namespace

bool PictureTiles::sameTile(const QImage& a, const QImage& b, int column, int row) const {
  const QRect tile = tileRect(a, column, row);
  // 4 bytes a pixel, which comparable() ensures for both pictures before any call.
  const auto bytes = static_cast<std::size_t>(tile.width()) * 4;
  for (int y = tile.top(); y <= tile.bottom(); ++y) {
    if (std::memcmp(a.constScanLine(y) + tile.left() * 4, b.constScanLine(y) + tile.left() * 4, bytes) != 0) {
      return false;
    }
  }
  return true;
}

int PictureTiles::add(const QImage& picture) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // The same image data (an equal cache key) gets its earlier number back without being tiled
    // again.
    if (entries_[i].picture.cacheKey() == picture.cacheKey()) return static_cast<int>(i);
  }
  const auto number = static_cast<std::uint16_t>(entries_.size());
  Entry entry{picture, {}};
  // A picture of another depth gets no tiles, and comparable() keeps it out of every comparison.
  if (picture.depth() == 32) {
    entry.tiles.reserve(static_cast<std::size_t>(columns(picture) * rows(picture)));
    for (int row = 0; row < rows(picture); ++row) {
      for (int column = 0; column < columns(picture); ++column) {
        const std::size_t place = entry.tiles.size();
        std::uint16_t same = number;
        // Only the first picture of each content at a place is compared with.
        for (const Entry& earlier : entries_) {
          if (!comparable(earlier.picture, picture)) continue;
          const std::uint16_t first = earlier.tiles[place];
          // Example: picture 0 has all tiles 0; picture 1 differs at place 5, so its tiles[5] = 1;
          // picture 2 matches picture 1 there and gets 1.
          if (&entries_[first] == &earlier && sameTile(earlier.picture, picture, column, row)) {
            same = first;
            break;
          }
        }
        entry.tiles.push_back(same);
      }
    }
  }
  entries_.push_back(std::move(entry));
  return number;
}

const QRegion& PictureTiles::changed(int from, int to) {
  for (const Change& change : changes_) {
    if (change.from == from && change.to == to) return change.region;
  }
  changes_.push_back({from, to, findChanged(entries_.at(static_cast<std::size_t>(from)),
                                            entries_.at(static_cast<std::size_t>(to)))});
  return changes_.back().region;
}

QRegion PictureTiles::findChanged(const Entry& from, const Entry& to) const {
  if (&from == &to) return {};
  if (!comparable(from.picture, to.picture)) return QRegion(from.picture.rect()) | to.picture.rect();
  // Row by row, runs of changed tiles side by side make one rectangle.
  std::vector<QRect> rects;
  const int across = columns(to.picture);
  for (int row = 0; row < rows(to.picture); ++row) {
    for (int column = 0; column < across; ++column) {
      const auto place = static_cast<std::size_t>(row * across + column);
      if (from.tiles[place] == to.tiles[place]) continue;
      const QRect tile = tileRect(to.picture, column, row);
      // A tile right after the last rectangle in the same row extends it: changed tiles 2 and 3 of
      // row 0 give x 64..127, y 0..31.
      if (!rects.empty() && rects.back().top() == tile.top() && rects.back().right() + 1 == tile.left()) {
        rects.back().setRight(tile.right());
      } else {
        rects.push_back(tile);
      }
    }
  }
  QRegion region;
  region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

}  // namespace torvelin
