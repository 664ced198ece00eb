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

}  // namespace

int frameAfter(int picture, int delta) {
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

bool PictureCatalogue::frameMatches(const QImage& picture, const Grab& grab) const {
  if (picture.width() < width_ || picture.height() < height_) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * sizeof(std::uint32_t);
  for (int y = 0; y < height_; ++y) {
    if (std::memcmp(picture.constScanLine(y), &grab.pixels[static_cast<std::size_t>(y * grab.width)], rowBytes) != 0) {
      return false;
    }
  }
  return true;
}

bool PictureCatalogue::wordMarkMatches(const Grab& grab) const {
  // The word mark at the top-left corner, the button-face colour elsewhere.
  const QImage& mark = pictures_[0];
  const std::size_t markBytes = static_cast<std::size_t>(mark.width()) * sizeof(std::uint32_t);
  const std::uint32_t face = grab.at(width_ - 1, height_ - 1);
  for (int y = 0; y < height_; ++y) {
    int x = 0;
    if (y < mark.height()) {
      if (std::memcmp(mark.constScanLine(y), &grab.pixels[static_cast<std::size_t>(y * grab.width)], markBytes) != 0) {
        return false;
      }
      x = mark.width();
    }
    for (; x < width_; ++x) {
      if (grab.at(x, y) != face) return false;
    }
  }
  return true;
}

bool PictureCatalogue::sameVisiblePart(const QImage& a, const QImage& b) const {
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * sizeof(std::uint32_t);
  for (int y = 0; y < height_; ++y) {
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0) return false;
  }
  return true;
}

int PictureCatalogue::identify(const Grab& grab) const {
  if (grab.width < width_ || grab.height < height_) return kUnknown;
  for (std::size_t i = 1; i < pictures_.size(); ++i) {
    if (frameMatches(pictures_[i], grab)) return static_cast<int>(i);
  }
  if (wordMarkMatches(grab)) return 0;
  const std::uint32_t first = grab.at(0, 0);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (grab.at(x, y) != first) return kUnknown;
    }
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
  for (std::size_t i = 1; i < pictures_.size(); ++i) {
    for (std::size_t j = i + 1; j < pictures_.size(); ++j) {
      if (sameVisiblePart(pictures_[i], pictures_[j])) {
        return "frames " + std::to_string(i) + " and " + std::to_string(j) + " look the same";
      }
    }
  }
  return {};
}

ScreenWatch::ScreenWatch(XDisplay& display, xcb_window_t window, const PictureCatalogue& catalogue)
    : display_(display), window_(window), catalogue_(catalogue) {}

int ScreenWatch::sample() {
  const int picture = catalogue_.identify(display_.grab(window_, layout::pixels(layout::kClientWidth),
                                                        layout::pixels(layout::kClientHeight)));
  std::this_thread::sleep_for(kSampleGap);
  return picture;
}

std::optional<ScreenWatch::Shown> ScreenWatch::waitFor(const std::function<bool(int)>& accept,
                                                       milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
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

std::vector<ScreenWatch::Shown> ScreenWatch::record(milliseconds duration) {
  std::vector<Shown> changes;
  const Clock::time_point end = Clock::now() + duration;
  int current = kUnknown;
  while (Clock::now() < end) {
    const Clock::time_point at = Clock::now();
    const int picture = sample();
    if (picture == kUnknown || picture == current) continue;
    current = picture;
    changes.push_back({picture, at});
  }
  return changes;
}

}  // namespace torvelin::e2e
