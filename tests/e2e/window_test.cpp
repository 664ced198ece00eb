// The window as the X server sees it, and the start-up run.

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
