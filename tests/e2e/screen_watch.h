#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "x_display.h"

namespace torvelin::e2e {

// What the window shows: a picture number 0 to 24 as the program numbers
// them (0 the word mark, 1 to 24 the frames), or one of these.
inline constexpr int kBlank = -1;    // the button-face colour only
inline constexpr int kUnknown = -2;  // nothing the program ever shows

inline constexpr int kFrameCount = 24;
// The frame `delta` frames on from frame `picture` (1 to 24), wrapping round.
int frameAfter(int picture, int delta);
std::string pictureName(int picture);

// Tells which picture a grab of the window shows, by exact comparison of the
// grabbed rows with the same rows of the pictures the program embeds, decoded
// here in the same way.
class PictureCatalogue {
 public:
  PictureCatalogue(int visibleWidth, int visibleHeight);
  int identify(const Grab& grab) const;

  // Every row of the visible part, and the spread of rows the watch samples.
  std::vector<int> allRows() const;
  std::vector<int> sampledRows() const;

  // Two pictures alike in the sampled rows would make `identify` ambiguous;
  // empty when all differ.
  std::string ambiguity() const;

 private:
  bool frameMatches(const QImage& picture, const Grab& grab) const;
  bool wordMarkMatches(const Grab& grab) const;

  int width_;
  int height_;
  std::vector<QImage> pictures_;
};

// Follows what the window shows by grabbing a spread of its rows over and
// over: a few milliseconds a sample, so a 500 ms tick leaves well over a
// hundred samples per frame. Torn or half-drawn grabs identify as kUnknown and
// are passed over.
class ScreenWatch {
 public:
  using Clock = std::chrono::steady_clock;
  struct Shown {
    int picture;
    Clock::time_point since;  // when a sample first showed it
  };

  ScreenWatch(XDisplay& display, xcb_window_t window, const PictureCatalogue& catalogue);

  // Samples until the window shows a picture `accept` takes; nullopt if none
  // comes within `timeout`.
  std::optional<Shown> waitFor(const std::function<bool(int)>& accept, std::chrono::milliseconds timeout);
  // The first picture other than `from` to show up.
  std::optional<Shown> nextChange(int from, std::chrono::milliseconds timeout);
  // Every change of picture within `duration`, starting from what shows now.
  struct Recording {
    std::vector<Shown> changes;
    int samples = 0;
  };
  Recording record(std::chrono::milliseconds duration);
  // What the window shows now, compared over its whole visible part.
  int wholeAreaPicture();

 private:
  int sample();

  std::vector<int> rows_;
  XDisplay& display_;
  xcb_window_t window_;
  const PictureCatalogue& catalogue_;
};

}  // namespace torvelin::e2e
