// The window as the X server sees it, and the start-up run.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/program_icon.h"
#include "running_program.h"
#include "window/layout/window_description.h"

namespace torvelin::e2e {
namespace {

using std::chrono::milliseconds;

constexpr int kClientWidth = layout::pixels(layout::kClientWidth);    // px
constexpr int kClientHeight = layout::pixels(layout::kClientHeight);  // px

using ProgramWindow = RunningProgram;

TEST_F(ProgramWindow, CaptionIsTheWholeTitleText) {
  const std::string caption(layout::kCaption);
  ASSERT_EQ(caption.size(), 155u);
  EXPECT_EQ(x().textProperty(window(), "_NET_WM_NAME"), caption);
  EXPECT_EQ(x().textProperty(window(), "WM_NAME"), caption);
}

// The window carries the icon's colour images, 32 and 16 pixels square, as
// the program reads them from its icon file.
TEST_F(ProgramWindow, CarriesTheIconInBothSizes) {
  std::ifstream file(TORVELIN_ICON_FILE, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::string error;
  const std::vector<QImage> images = decodeIconFile(bytes, error);
  ASSERT_EQ(images.size(), 3u) << error;

  // Width, height, then that many 0xAARRGGBB pixels, once per size.
  const std::vector<std::uint32_t> values = x().cardinalProperty(window(), "_NET_WM_ICON");
  std::map<std::uint32_t, std::vector<std::uint32_t>> shown;  // pixels by side
  for (std::size_t at = 0; at + 2 <= values.size();) {
    const std::size_t count = std::size_t{values[at]} * values[at + 1];
    ASSERT_LE(at + 2 + count, values.size()) << "a malformed _NET_WM_ICON";
    shown[values[at]].assign(values.begin() + static_cast<std::ptrdiff_t>(at + 2),
                             values.begin() + static_cast<std::ptrdiff_t>(at + 2 + count));
    at += 2 + count;
  }
  ASSERT_EQ(shown.size(), 2u);
  for (const QImage& expected : {images[1], images[2]}) {
    const auto side = static_cast<std::uint32_t>(expected.width());
    ASSERT_EQ(shown[side].size(), std::size_t{side} * side) << side << " x " << side;
    for (int y = 0; y < expected.height(); ++y) {
      for (int x = 0; x < expected.width(); ++x) {
        const QRgb e = expected.pixel(x, y);
        const std::uint32_t a = shown[side][static_cast<std::size_t>(y) * side + static_cast<std::size_t>(x)];
        // A transparent pixel's colour shows nowhere.
        if (qAlpha(e) == 0 ? qAlpha(a) != 0 : a != e) {
          FAIL() << side << " x " << side << ": pixel (" << x << ", " << y << ") is " << std::hex << a
                 << ", expected " << e;
        }
      }
    }
  }
}

// The icon is read without the toolkit's image-format plugins, which would
// cost start-up time.
TEST_F(ProgramWindow, LoadsNoImageFormatPlugin) {
  std::ifstream maps("/proc/" + std::to_string(programPid()) + "/maps");
  ASSERT_TRUE(maps) << "cannot read the program's memory map";
  std::string plugins;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/imageformats/") != std::string::npos) plugins += line + "\n";
  }
  EXPECT_EQ(plugins, "");
}

TEST_F(ProgramWindow, ClientAreaIsFixedAt998By548) {
  const XDisplay::Geometry geometry = x().geometry(window());
  EXPECT_EQ(geometry.width, kClientWidth);
  EXPECT_EQ(geometry.height, kClientHeight);

  // Not resizable: the window asks for the same minimum and maximum size.
  const std::optional<SizeHints> hints = x().normalHints(window());
  ASSERT_TRUE(hints.has_value()) << "no WM_NORMAL_HINTS";
  EXPECT_EQ(hints->minWidth, kClientWidth);
  EXPECT_EQ(hints->minHeight, kClientHeight);
  EXPECT_EQ(hints->maxWidth, kClientWidth);
  EXPECT_EQ(hints->maxHeight, kClientHeight);
}

// With no window manager to hold it to its size hints, another client can
// resize the window; it takes its own size back, so that nothing beyond the
// display area ever shows.
TEST_F(ProgramWindow, TakesItsSizeBackWhenAnotherClientResizesIt) {
  afterTick();
  xdotool({"windowsize", std::to_string(window()), "1200", "800"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  XDisplay::Geometry geometry = x().geometry(window());
  while ((geometry.width != kClientWidth || geometry.height != kClientHeight) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
    geometry = x().geometry(window());
  }
  EXPECT_EQ(geometry.width, kClientWidth);
  EXPECT_EQ(geometry.height, kClientHeight);
  EXPECT_GE(watch().wholeAreaPicture(), 1) << "the client area does not show a whole frame";
}

// Under a window manager its word on the size stands: asking for the size
// back would only start a tug of war with it.
TEST_F(ProgramWindow, LeavesItsSizeToAWindowManager) {
  afterTick();
  ASSERT_TRUE(x().becomeWindowManager());
  x().resize(window(), 1200, 800);
  EXPECT_EQ(x().configureRequests(window(), milliseconds(1000)), 0);
}

TEST_F(ProgramWindow, StartUpRunShowsFrameTwoThenOneFrameMorePerTick) {
  // Before the first tick the area is blank; the first tick after the
  // activation shows frame 2, and every tick after it the next frame.
  std::vector<ScreenWatch::Shown> shown = watch().record(milliseconds(3300)).changes;
  std::erase_if(shown, [](const ScreenWatch::Shown& s) { return s.picture == kBlank; });
  ASSERT_GE(shown.size(), 4u) << "the run showed too few frames";
  EXPECT_EQ(shown.front().picture, 2) << "first frame: " << pictureName(shown.front().picture);

  std::vector<double> dwell;  // ms each frame stayed on show
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].picture, frameAfter(shown[i - 1].picture, 1))
        << "after " << pictureName(shown[i - 1].picture) << " came " << pictureName(shown[i].picture);
    dwell.push_back(std::chrono::duration<double, std::milli>(shown[i].since - shown[i - 1].since).count());
  }
  // One frame per 500 ms tick: a frame repeated for a tick would double this.
  // The median rides out a late tick on a loaded machine.
  std::nth_element(dwell.begin(), dwell.begin() + static_cast<long>(dwell.size() / 2), dwell.end());
  const double median = dwell[dwell.size() / 2];
  EXPECT_GT(median, 350.0);
  EXPECT_LT(median, 700.0);

  // The frame on show fills the whole client area, not just the rows the
  // watch samples.
  EXPECT_GE(watch().wholeAreaPicture(), 1);
}

}  // namespace
}  // namespace torvelin::e2e
