// The pointer with real motion and clicks: in speed mode it sets the tick
// interval (1 ms anywhere over the window); after a click each move steps
// one frame, and a second click brings the run back.

#include <gtest/gtest.h>

#include "running_program.h"

namespace torvelin::e2e {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSpan{1000};
// Hundreds of 1 ms ticks.
constexpr milliseconds kHoldCheck{400};

// Frames that change at 1 ms ticks show a new one at nearly every sample, a
// few milliseconds apart; at 500 ms ticks only one sample in a hundred or so
// does, and at 20 ms one in four or fewer.
::testing::AssertionResult runsFast(const ScreenWatch::Recording& recording) {
  const std::size_t changes = recording.changes.size();
  const auto samples = static_cast<std::size_t>(recording.samples);
  if (changes >= 10 && 2 * changes >= samples) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << changes << " new frames in " << samples << " samples over "
                                       << kSpan.count() << " ms";
}

using Pointer = RunningProgram;

TEST_F(Pointer, MoveOverTheWindowSpeedsTheTicksUp) {
  afterTick();
  EXPECT_FALSE(runsFast(watch().record(kSpan))) << "fast before the pointer came in";
  // The far corner, where X × Y / 500 + 1 comes out largest: still 1 ms.
  movePointer(997, 547);
  EXPECT_TRUE(runsFast(watch().record(kSpan)));
}

TEST_F(Pointer, ClickScrubsOneFramePerMoveAndASecondClickRunsAgain) {
  afterTick();
  movePointer(400, 300);
  ASSERT_TRUE(runsFast(watch().record(kSpan))) << "speed mode never took hold";

  xdotool({"click", "1"});
  // The first move in scrub mode stops the fast run on some frame.
  movePointer(420, 320);
  const std::optional<Shown> stopped =
      watch().waitFor([this](int picture) { return picture >= 1 && holds(picture, kHoldCheck); },
                      std::chrono::seconds(5));
  ASSERT_TRUE(stopped.has_value()) << "the frames never stopped after a move in scrub mode";

  // From there, each move steps by one frame: forward while X + Y rises, back
  // when it falls, and holds.
  struct Move {
    int x, y;  // window pixels
    int step;
  };
  int picture = stopped->picture;
  for (const Move move : {Move{440, 340, +1}, Move{470, 350, +1}, Move{450, 345, -1}, Move{400, 300, -1},
                          Move{410, 300, +1}}) {
    movePointer(move.x, move.y);
    const Shown next = nextChange(picture);
    ASSERT_EQ(pictureName(next.picture), pictureName(frameAfter(picture, move.step)))
        << "move to " << move.x << "," << move.y;
    ASSERT_TRUE(holds(next.picture, kHoldCheck)) << "move to " << move.x << "," << move.y;
    picture = next.picture;
  }

  // Scrub clicks are more than a double-click time apart by now.
  xdotool({"click", "1"});
  EXPECT_TRUE(runsFast(watch().record(kSpan))) << "the run did not come back";
}

}  // namespace
}  // namespace torvelin::e2e
