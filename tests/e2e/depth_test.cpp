// The program on a 16-bit display: the pictures reach the screen converted
// to its pixel format, pixel for pixel, the frames and the word mark alike.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "platform/frame_set.h"
#include "tests/support/x/child_process.h"
#include "tests/support/x/xvfb_server.h"
#include "window/layout/window_description.h"
#include "x_display.h"

namespace torvelin::e2e {
namespace {

using std::chrono::milliseconds;
using torvelin::testing::ChildProcess;
using torvelin::testing::XSession;

// The client area size, which both the grab and the comparisons use.
constexpr int kWidth = layout::pixels(layout::kClientWidth);    // px
constexpr int kHeight = layout::pixels(layout::kClientHeight);  // px
constexpr int kRowBytes = kWidth * 2;                           // 16 bits a pixel; a multiple of 4, so unpadded

// The window's client area as 16-bit pixels, row after row.
std::vector<std::uint16_t> grab16(xcb_connection_t* connection, xcb_window_t window) {
  // The all-ones plane mask asks for every plane; a failed request gives a null reply.
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, kWidth, kHeight, ~0u), nullptr);
  std::vector<std::uint16_t> pixels;
  // Anything but a 16-bit image of exactly kRowBytes × kHeight bytes gives an empty vector, which
  // identify reports as -1.
  if (image != nullptr && image->depth == 16 && xcb_get_image_data_length(image) == kRowBytes * kHeight) {
    pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
    std::memcpy(pixels.data(), xcb_get_image_data(image), pixels.size() * 2);
  }
  std::free(image);
  return pixels;
}

// Byte comparison of the first `width` pixels of row y; `picture` must be RGB16 with at least y +
// 1 rows.
bool rowIs(const std::vector<std::uint16_t>& pixels, int y, const QImage& picture, int width) {
  return std::memcmp(&pixels[static_cast<std::size_t>(y) * kWidth], picture.constScanLine(y),
                     static_cast<std::size_t>(width) * 2) == 0;
}

// The frame (1 to 24) shown exactly, 0 for the word mark alone over one
// colour, -1 for anything else.
int identify(const std::vector<std::uint16_t>& pixels, const std::vector<QImage>& pictures) {
  if (pixels.empty()) return -1;
  // Index 0 is the word mark, so frames start at 1; the first frame that matches every row is
  // returned.
  for (std::size_t i = 1; i < pictures.size(); ++i) {
    bool all = true;
    for (int y = 0; y < kHeight && all; ++y) all = rowIs(pixels, y, pictures[i], kWidth);
    if (all) return static_cast<int>(i);
  }
  const QImage& mark = pictures[0];
  // The one colour around the mark is read from the bottom-right pixel.
  const std::uint16_t face = pixels.back();
  for (int y = 0; y < kHeight; ++y) {
    int x = 0;
    // For a 100 × 20 mark, rows 0 to 19 match the mark over x 0 to 99 and the face colour from x
    // 100; rows from 20 on must be all face colour.
    if (y < mark.height()) {
      if (!rowIs(pixels, y, mark, mark.width())) return -1;
      x = mark.width();
    }
    for (; x < kWidth; ++x) {
      if (pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] != face) return -1;
    }
  }
  return 0;
}

TEST(SixteenBitDisplay, ShowsTheFramesAndTheWordMarkPixelForPixel) {
  std::vector<QImage> pictures = decodeHolderPictures();
  // Converting to RGB16 puts the expected pixels in the grab's format, so equality is a byte
  // comparison.
  for (QImage& picture : pictures) picture = picture.convertToFormat(QImage::Format_RGB16);

  const XSession session(1280, 800, "torvelin-e2e", {.depth = 16});
  XDisplay display(session.display());
  ChildProcess program({TORVELIN_PROGRAM}, ChildProcess::Options{.environment = session.environment()});
  const std::optional<xcb_window_t> window = display.waitForWindow(program.pid(), std::chrono::seconds(30));
  ASSERT_TRUE(window.has_value()) << "the program's window did not map";
  xcb_connection_t* connection = xcb_connect(session.display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
  // Disconnects on every return, including a failed ASSERT below.
  const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> closer(connection, xcb_disconnect);

  // Grabs every 20 ms until accept holds or ten seconds pass, and returns the last result, so a
  // failure reports what was on screen at the end.
  const auto waitFor = [&](auto accept) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int seen = -1;
    while (std::chrono::steady_clock::now() < deadline) {
      seen = identify(grab16(connection, *window), pictures);
      if (accept(seen)) break;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return seen;
  };
  EXPECT_GE(waitFor([](int seen) { return seen >= 1; }), 1) << "no frame showed exactly";

  ASSERT_TRUE(display.waitForFocus(*window, std::chrono::seconds(10))) << "the window never took the keyboard focus";
  // Typed only after the focus check, so that the key reaches the program's window.
  const torvelin::testing::CommandResult typed =
      torvelin::testing::runCommand({TORVELIN_XDOTOOL, "key", "exclam"}, session.environment());
  ASSERT_TRUE(typed.status.ok()) << typed.standardError;
  EXPECT_EQ(waitFor([](int seen) { return seen == 0; }), 0) << "the word mark did not show exactly";
}

}  // namespace
}  // namespace torvelin::e2e
