// A desktop set to a larger scale, through the X resources that desktops set
// for every program or through the toolkit's own scale variables: the window
// keeps its size in screen pixels and shows its pictures one to one.

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "running_program.h"
#include "tests/support/row_name.h"
#include "tests/support/x/private_runtime.h"
#include "window/layout/window_description.h"

namespace torvelin::e2e {
namespace {

using torvelin::testing::Environment;
using torvelin::testing::XSession;
// Rows print by name in failure messages.
using torvelin::testing::PrintTo;

constexpr int kClientWidth = layout::pixels(layout::kClientWidth);    // px
constexpr int kClientHeight = layout::pixels(layout::kClientHeight);  // px

struct ScaleRow {
  const char* name;
  const char* resources;  // merged into the server's X resources; nullptr for none
  Environment environment;
};

class ScaledDesktop : public RunningProgram, public ::testing::WithParamInterface<ScaleRow> {
 protected:
  void prepare(const XSession& session, Environment& environment) override {
    const ScaleRow& row = GetParam();
    for (const auto& [name, value] : row.environment) environment[name] = value;
    if (row.resources == nullptr) return;
    torvelin::testing::TempDir dir("torvelin-xrdb");
    const std::string file = (dir.path() / "resources").string();
    std::ofstream(file) << row.resources << "\n";
    const torvelin::testing::CommandResult merged =
        torvelin::testing::runCommand({TORVELIN_XRDB, "-merge", file}, session.environment());
    ASSERT_TRUE(merged.status.ok()) << "xrdb: " << describe(merged.status) << "\n" << merged.standardError;
  }
};

TEST_P(ScaledDesktop, WindowKeepsItsPixelSizeAndShowsFramesOneToOne) {
  const XDisplay::Geometry geometry = x().geometry(window());
  EXPECT_EQ(geometry.width, kClientWidth);
  EXPECT_EQ(geometry.height, kClientHeight);
  const std::optional<SizeHints> hints = x().normalHints(window());
  ASSERT_TRUE(hints.has_value()) << "no WM_NORMAL_HINTS";
  EXPECT_EQ(hints->maxWidth, kClientWidth);
  EXPECT_EQ(hints->maxHeight, kClientHeight);

  // A frame's top-left 998 × 548 pixels, exactly, over the whole window.
  afterTick();
  EXPECT_GE(watch().wholeAreaPicture(), 1) << "the window does not show a frame pixel for pixel";
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ScaledDesktop,
    ::testing::Values(ScaleRow{"XftDpi144", "Xft.dpi: 144", {}},
                      ScaleRow{"XftDpi192WithScalingAskedFor", "Xft.dpi: 192",
                               {{"QT_ENABLE_HIGHDPI_SCALING", "1"}}},
                      ScaleRow{"ScaleFactor", nullptr, {{"QT_SCALE_FACTOR", "1.5"}}},
                      ScaleRow{"ScreenScaleFactors", nullptr, {{"QT_SCREEN_SCALE_FACTORS", "2"}}}),
    torvelin::testing::RowName());

}  // namespace
}  // namespace torvelin::e2e
