// Displays of other colour depths. Where the toolkit can draw the pictures
// (15 and 16 bits of true colour) the window shows them; where it cannot
// (8 bits, or a default visual other than TrueColor) the program says so in
// one line and ends with status 1, instead of a black window and warnings at
// every repaint, or the toolkit's abort.

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "platform/frame_set.h"
#include "tests/support/row_name.h"
#include "tests/support/x/child_process.h"
#include "tests/support/x/private_runtime.h"
#include "tests/support/x/xvfb_server.h"
#include "window/layout/window_description.h"
#include "x_display.h"

namespace torvelin::e2e {
namespace {

using namespace std::chrono_literals;
using torvelin::testing::ChildProcess;
using torvelin::testing::ExitStatus;
using torvelin::testing::TempDir;
using torvelin::testing::XvfbColour;
using torvelin::testing::XvfbServer;
using torvelin::testing::PrintTo;

// The program on the default X11 platform of `display`.
ChildProcess::Options programOptions(const TempDir& dir, const std::string& display) {
  return {.environment = torvelin::testing::defaultPlatform(dir.path(), display),
          .captureOutput = true,
          .captureError = true};
}

struct UnsupportedRow {
  const char* name;
  XvfbColour colour;
  const char* shows;  // as the message names the default visual
};

class UnsupportedDisplay : public ::testing::TestWithParam<UnsupportedRow> {};

TEST_P(UnsupportedDisplay, SaysSoInOneLineAndExitsWithStatusOne) {
  const UnsupportedRow& row = GetParam();
  TempDir dir("torvelin-depth");
  const XvfbServer server(1280, 1024, torvelin::testing::privateRuntime(dir.path()), row.colour);

  ChildProcess program({TORVELIN_PROGRAM}, programOptions(dir, server.display()));
  const std::optional<ExitStatus> status = program.waitForExit(60s);
  ASSERT_TRUE(status) << "still running a minute later";
  EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
  EXPECT_EQ(program.standardError(), "Torvelin2: the display '" + server.display() + "' shows " + row.shows +
                                         ", which is not supported: it needs TrueColor of 15 bits or more\n");
  EXPECT_EQ(program.standardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Depths, UnsupportedDisplay,
    ::testing::Values(UnsupportedRow{"EightBitPseudoColor", {.depth = 8}, "8-bit PseudoColor"},
                      // Deep enough, but the toolkit cannot draw in it either.
                      UnsupportedRow{"EightBitTrueColor", {.depth = 8, .visualClass = 4}, "8-bit TrueColor"},
                      // True colour's depth, but the toolkit does not start on it.
                      UnsupportedRow{"DirectColor", {.depth = 24, .visualClass = 5}, "24-bit DirectColor"}),
    torvelin::testing::RowName());

// Per channel, after widening to 8 bits: what 5 bits a channel lose, with room
// for rounding either way.
constexpr int kChannelTolerance = 12;

// The largest difference of one channel between the window's pixels and the
// same pixels of `picture`.
int largestDifference(const Grab& grab, const QImage& picture) {
  int largest = 0;
  const int height = std::min(static_cast<int>(grab.rows.size()), picture.height());
  const int width = std::min(grab.width, picture.width());
  for (int y = 0; y < height && largest <= kChannelTolerance; ++y) {
    const auto* expected = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    const std::uint32_t* shown = grab.row(static_cast<std::size_t>(y));
    for (int x = 0; x < width; ++x) {
      largest = std::max({largest, std::abs(qRed(expected[x]) - qRed(shown[x])),
                          std::abs(qGreen(expected[x]) - qGreen(shown[x])),
                          std::abs(qBlue(expected[x]) - qBlue(shown[x]))});
    }
  }
  return largest;
}

struct SupportedRow {
  const char* name;
  int depth;
};

class SupportedDisplay : public ::testing::TestWithParam<SupportedRow> {};

TEST_P(SupportedDisplay, WindowShowsTheFramesWithoutWarnings) {
  TempDir dir("torvelin-depth");
  const XvfbServer server(1280, 1024, torvelin::testing::privateRuntime(dir.path()), {.depth = GetParam().depth});
  std::vector<QImage> frames = decodeHolderPictures();
  frames.erase(frames.begin());  // the word mark
  for (QImage& frame : frames) frame = frame.convertToFormat(QImage::Format_RGB32);

  ChildProcess program({TORVELIN_PROGRAM}, programOptions(dir, server.display()));
  XDisplay x(server.display());
  const std::optional<xcb_window_t> window = x.waitForWindow(program.pid(), 30s);
  ASSERT_TRUE(window) << "no window: " << program.standardError();

  // Blank until the first tick, then a frame at every tick.
  int closest = 256;
  for (const auto deadline = std::chrono::steady_clock::now() + 30s;
       closest > kChannelTolerance && std::chrono::steady_clock::now() < deadline;) {
    const Grab grab = x.grabAnyDepth(*window, layout::pixels(layout::kClientWidth),
                                     layout::pixels(layout::kClientHeight));
    for (const QImage& frame : frames) closest = std::min(closest, largestDifference(grab, frame));
    if (closest > kChannelTolerance) std::this_thread::sleep_for(20ms);
  }
  EXPECT_LE(closest, kChannelTolerance) << "no frame on show; the closest differs by " << closest
                                        << " in a channel";
  EXPECT_FALSE(program.waitForExit(0ms)) << "ended: " << program.standardError();
  EXPECT_EQ(program.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, SupportedDisplay,
                         ::testing::Values(SupportedRow{"FifteenBit", 15}, SupportedRow{"SixteenBit", 16}),
                         torvelin::testing::RowName());

}  // namespace
}  // namespace torvelin::e2e
