/*
 * Tells which picture the program's window shows by exact comparison of grabbed rows with the
 * decoded pictures, and follows changes by sampling over and over. PictureCatalogue keeps the
 * pictures, index 0 the word mark and the rest frames, and identify tries the frames, then the
 * word mark layout, then a single-colour area. ScreenWatch grabs the catalogue's sampled rows on
 * each sample and builds waitFor, nextChange and record on that, passing over kUnknown samples.
 */
#include "screen_watch.h"

#include <cstring>
#include <thread>

#include "platform/frame_set.h"
#include "window/layout/window_description.h"

namespace torvelin::e2e {

namespace {

using std::chrono::milliseconds;

// Between samples, so that the program and the server keep most of the CPU.
constexpr milliseconds kSampleGap{3};

constexpr int kWordMarkWidth = layout::pixels(layout::kWordMarkWidth);
constexpr int kWordMarkHeight = layout::pixels(layout::kWordMarkHeight);
// Every eighth row, full width, tells the frames apart and reads in a few ms;
// the word mark spans eight of them.
constexpr int kSampledRowSpacing = 8;

}  // namespace

int frameAfter(int picture, int delta) {
  // The double modulo keeps the result in 1 to 24 for negative deltas: frameAfter(1, -1) gives (-1
  // % 24 + 24) % 24 = 23, plus 1 is 24; frameAfter(24, 1) gives 1.
  return 1 + ((picture - 1 + delta) % kFrameCount + kFrameCount) % kFrameCount;
}

std::string pictureName(int picture) {
  if (picture == kBlank) return "blank";
  if (picture == kUnknown) return "unknown";
  if (picture == 0) return "word mark";
  return "frame " + std::to_string(picture);
}

PictureCatalogue::PictureCatalogue(int visibleWidth, int visibleHeight)
    : width_(visibleWidth), height_(visibleHeight), pictures_(decodeHolderPictures()) {}

std::vector<int> PictureCatalogue::allRows() const {
  std::vector<int> rows;
  for (int y = 0; y < height_; ++y) rows.push_back(y);
  return rows;
}

std::vector<int> PictureCatalogue::sampledRows() const {
  std::vector<int> rows;
  for (int y = 0; y < height_; y += kSampledRowSpacing) rows.push_back(y);
  // With a height of 548 this gives 0, 8, … 544, then 547, so the bottom row is always included.
  if (rows.back() != height_ - 1) rows.push_back(height_ - 1);
  return rows;
}

bool PictureCatalogue::frameMatches(const QImage& picture, const Grab& grab) const {
  // Only the visible width of each row is compared, so a frame larger than the window still
  // matches what the window shows of it.
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * sizeof(std::uint32_t);
  for (std::size_t i = 0; i < grab.rows.size(); ++i) {
    if (std::memcmp(picture.constScanLine(grab.rows[i]), grab.row(i), rowBytes) != 0) return false;
  }
  return true;
}

bool PictureCatalogue::wordMarkMatches(const Grab& grab) const {
  // The word mark at the top-left corner, the button-face colour elsewhere.
  const QImage& mark = pictures_[0];
  const std::size_t markBytes = static_cast<std::size_t>(mark.width()) * sizeof(std::uint32_t);
  // The face colour is read from the last pixel of the last grabbed row, and every grabbed pixel
  // outside the mark must equal it.
  const std::uint32_t face = grab.row(grab.rows.size() - 1)[width_ - 1];
  for (std::size_t i = 0; i < grab.rows.size(); ++i) {
    const std::uint32_t* pixels = grab.row(i);
    int x = 0;
    // Rows below the mark's height are compared with the face colour across their full width.
    if (grab.rows[i] < mark.height()) {
      if (std::memcmp(mark.constScanLine(grab.rows[i]), pixels, markBytes) != 0) return false;
      x = mark.width();
    }
    for (; x < width_; ++x) {
      if (pixels[x] != face) return false;
    }
  }
  return true;
}

int PictureCatalogue::identify(const Grab& grab) const {
  // Frames are tried before the word mark and before the blank test; a grab of any single colour
  // reads as blank.
  if (grab.width != width_ || grab.rows.empty()) return kUnknown;
  for (std::size_t i = 1; i < pictures_.size(); ++i) {
    if (frameMatches(pictures_[i], grab)) return static_cast<int>(i);
  }
  if (wordMarkMatches(grab)) return 0;
  const std::uint32_t first = grab.pixels.front();
  for (const std::uint32_t pixel : grab.pixels) {
    if (pixel != first) return kUnknown;
  }
  return kBlank;
}

std::string PictureCatalogue::ambiguity() const {
  if (pictures_.size() != static_cast<std::size_t>(layout::kHolderCount)) return "wrong number of pictures";
  for (std::size_t i = 1; i < pictures_.size(); ++i) {
    if (pictures_[i].width() < width_ || pictures_[i].height() < height_) {
      return "frame " + std::to_string(i) + " is smaller than the window";
    }
  }
  if (pictures_[0].width() != kWordMarkWidth || pictures_[0].height() != kWordMarkHeight) {
    return "the word mark is not 223 x 63";
  }
  // Each frame, grabbed as the watch grabs it, must match itself only.
  const std::vector<int> rows = sampledRows();
  // Each frame's own sampled rows must identify as that frame: since identify tries frames in
  // index order, a frame matching an earlier one in those rows, or reading as the word mark or
  // blank, is reported.
  for (std::size_t i = 1; i < pictures_.size(); ++i) {
    Grab grab{width_, rows, {}};
    for (const int y : rows) {
      const auto* line = reinterpret_cast<const std::uint32_t*>(pictures_[i].constScanLine(y));
      grab.pixels.insert(grab.pixels.end(), line, line + width_);
    }
    const int seen = identify(grab);
    if (seen != static_cast<int>(i)) return "frame " + std::to_string(i) + " reads as " + pictureName(seen);
  }
  return {};
}

ScreenWatch::ScreenWatch(XDisplay& display, xcb_window_t window, const PictureCatalogue& catalogue)
    : rows_(catalogue.sampledRows()), display_(display), window_(window), catalogue_(catalogue) {}

int ScreenWatch::wholeAreaPicture() {
  // A whole grab takes long enough to straddle a repaint now and then.
  int picture = kUnknown;
  // Up to three grabs, stopping at the first that is not kUnknown.
  for (int attempt = 0; attempt < 3 && picture == kUnknown; ++attempt) {
    picture = catalogue_.identify(
        display_.grab(window_, layout::pixels(layout::kClientWidth), catalogue_.allRows()));
  }
  return picture;
}

int ScreenWatch::sample() {
  const int picture = catalogue_.identify(display_.grab(window_, layout::pixels(layout::kClientWidth), rows_));
  // Sleeps after the grab, so every sample takes at least 3 ms.
  std::this_thread::sleep_for(kSampleGap);
  return picture;
}

std::optional<ScreenWatch::Shown> ScreenWatch::waitFor(const std::function<bool(int)>& accept,
                                                       milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // A do-while, so one sample is taken even with a zero timeout; the time recorded is taken before
  // the grab.
  do {
    const Clock::time_point at = Clock::now();
    const int picture = sample();
    if (picture != kUnknown && accept(picture)) return Shown{picture, at};
  } while (Clock::now() < deadline);
  return std::nullopt;
}

std::optional<ScreenWatch::Shown> ScreenWatch::nextChange(int from, milliseconds timeout) {
  return waitFor([from](int picture) { return picture != from; }, timeout);
}

ScreenWatch::Recording ScreenWatch::record(milliseconds duration) {
  Recording recording;
  const Clock::time_point end = Clock::now() + duration;
  // Starting at kUnknown makes the first identified picture the first change; kUnknown samples
  // count in samples but never change current.
  int current = kUnknown;
  while (Clock::now() < end) {
    const Clock::time_point at = Clock::now();
    const int picture = sample();
    ++recording.samples;
    if (picture == kUnknown || picture == current) continue;
    current = picture;
    recording.changes.push_back({picture, at});
  }
  return recording;
}

}  // namespace torvelin::e2e
