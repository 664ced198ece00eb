// The pointer with real motion and clicks: in speed mode it sets the tick
// interval (1 ms anywhere over the window); after a click each move steps
// one frame, and a second click brings the run back.

#include <gtest/gtest.h>

#include "running_program.h"

namespace torvelin::e2e {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSpan{1000};
// At 500 ms a span shows two or three frames; at 1 ms far more than this.
constexpr std::size_t kFastChanges = 10;
// Hundreds of 1 ms ticks.
constexpr milliseconds kHoldCheck{400};

using Pointer = RunningProgram;

TEST_F(Pointer, MoveOverTheWindowSpeedsTheTicksUp) {
  afterTick();
  EXPECT_LE(watch().record(kSpan).size(), 4u) << "already fast before the pointer came in";
  movePointer(400, 300);
  EXPECT_GE(watch().record(kSpan).size(), kFastChanges);
}

TEST_F(Pointer, ClickScrubsOneFramePerMoveAndASecondClickRunsAgain) {
  afterTick();
  movePointer(400, 300);
  ASSERT_GE(watch().record(milliseconds(500)).size(), kFastChanges / 2) << "speed mode never took hold";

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
  EXPECT_GE(watch().record(kSpan).size(), kFastChanges) << "the run did not come back";
}

}  // namespace
}  // namespace torvelin::e2e
