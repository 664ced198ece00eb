#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QRegion>

namespace torvelin {

// Tells which parts of one picture differ from another, exactly and without
// comparing the two again: each picture, when first added, is cut into
// square tiles, and each tile is numbered by its content among the tiles at
// the same place in the pictures added before. Frames of one animation share
// most of their tiles, so a change from one to another is a small region.
class PictureTiles {
 public:
  static constexpr int kTile = 32;  // px, the side of a tile

  // The number of `picture` among those added, adding it if it is new.
  int add(const QImage& picture);

  // Where picture `to` differs from picture `from`: whole tiles, within the
  // larger of the two; both whole when their sizes or formats differ. Found
  // once for each pair.
  const QRegion& changed(int from, int to);

 private:
  struct Entry {
    QImage picture;
    std::vector<std::uint16_t> tiles;  // per tile place, row by row: the first picture with that content there
  };
  bool sameTile(const QImage& a, const QImage& b, int column, int row) const;

  QRegion findChanged(const Entry& from, const Entry& to) const;

  std::vector<Entry> entries_;
  struct Change {
    int from, to;
    QRegion region;
  };
  std::vector<Change> changes_;
};

}  // namespace torvelin
