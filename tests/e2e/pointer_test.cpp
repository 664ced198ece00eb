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

// Frames advanced per second of the recording, from the frames seen in a
// row: each change of picture on screen advances by its distance in the cycle
// of 24. The screen shows at most one picture per refresh, so at 1 ms ticks a
// change advances about 16 frames at 60 Hz; a 500 ms tick advances one frame
// per change. A distance of 24 or more reads short, so this never overstates.
double framesPerSecond(const ScreenWatch::Recording& recording) {
  int advanced = 0;
  for (std::size_t i = 1; i < recording.changes.size(); ++i) {
    const int from = recording.changes[i - 1].picture;
    const int to = recording.changes[i].picture;
    if (from < 1 || to < 1) continue;  // only frames count, not the blank area or the word mark
    advanced += (to - from + kFrameCount) % kFrameCount;
  }
  return advanced / std::chrono::duration<double>(kSpan).count();
}

// 1 ms ticks advance close to 1000 frames a second; 5 ms ticks would still
// pass, but 20 ms ticks make at most 50 and 500 ms ticks 2.
constexpr double kFastFramesPerSecond = 200;

::testing::AssertionResult runsFast(const ScreenWatch::Recording& recording) {
  const double rate = framesPerSecond(recording);
  if (rate >= kFastFramesPerSecond) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << rate << " frames a second, from " << recording.changes.size()
                                       << " changes in " << recording.samples << " samples over "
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

// The screen shows at most one picture per refresh, yet none is lost: when a
// fast run stops on a hold, the held frame shows within a refresh (Xvfb runs
// at 60 Hz) plus slack for a loaded machine, and stays. That it is really the
// frame the program holds shows in the step from it, which lands on the next.
TEST_F(Pointer, AFastRunThatStopsOnAHoldShowsTheHeldFrameWithinARefresh) {
  constexpr milliseconds kRefreshPeriod{17};
  constexpr milliseconds kSlack{250};
  ASSERT_TRUE(x().waitForFocus(window(), std::chrono::seconds(10))) << "the window never took the keyboard focus";
  afterTick();
  movePointer(400, 300);
  ASSERT_TRUE(runsFast(watch().record(kSpan))) << "speed mode never took hold";

  pressKeys({"period"});
  const Clock::time_point pressed = Clock::now();
  const std::optional<Shown> held =
      watch().waitFor([this](int picture) { return picture >= 1 && holds(picture, kHoldCheck); },
                      std::chrono::seconds(5));
  ASSERT_TRUE(held.has_value()) << "the frames never stopped after the step key";
  EXPECT_LE(held->since - pressed, kRefreshPeriod + kSlack)
      << pictureName(held->picture) << " showed "
      << std::chrono::duration_cast<milliseconds>(held->since - pressed).count() << " ms after the key";

  pressKeys({"period"});
  const Shown next = nextChange(held->picture);
  EXPECT_EQ(pictureName(next.picture), pictureName(frameAfter(held->picture, 1)))
      << "the step did not start from the frame on show";
  EXPECT_TRUE(holds(next.picture, kHoldCheck));
}

}  // namespace
}  // namespace torvelin::e2e
