// Command keys typed with real key events, seen through what the next ticks
// show. Every key goes in right after a tick, so the tick after it acts on it.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "running_program.h"
#include "tests/support/row_name.h"

namespace torvelin::e2e {
namespace {

using std::chrono::milliseconds;

// Long enough for two ticks at 500 ms to pass showing nothing new.
constexpr milliseconds kHoldCheck{1300};

struct KeyRow {
  const char* name;
  std::vector<std::string> before;  // keys typed first, one a tick, each after its own tick
  std::vector<std::string> keys;    // the keys under test, typed between two ticks
  std::vector<int> steps;           // frames moved by each of the ticks after it
  bool thenHolds;                   // after those, the frame stays on show
};
void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }

class KeyCommands : public RunningProgram, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(KeyCommands, MoveTheFramesOverTheNextTicks) {
  const KeyRow& row = GetParam();
  ASSERT_TRUE(x().waitForFocus(window(), std::chrono::seconds(10))) << "the window never took the keyboard focus";

  Shown shown = afterTick();
  for (const std::string& key : row.before) {
    pressKeys({key});
    shown = nextChange(shown.picture);
  }
  pressKeys(row.keys);

  for (std::size_t i = 0; i < row.steps.size(); ++i) {
    const Shown next = nextChange(shown.picture);
    ASSERT_EQ(pictureName(next.picture), pictureName(frameAfter(shown.picture, row.steps[i])))
        << "tick " << i + 1 << " after the key, from " << pictureName(shown.picture);
    shown = next;
  }
  if (row.thenHolds) {
    EXPECT_TRUE(holds(shown.picture, kHoldCheck));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCommands,
    ::testing::Values(
        // Start forward: two frames on at once, then one a tick.
        KeyRow{"comma_starts_forward", {}, {"comma"}, {+2, +1, +1}, false},
        KeyRow{"plus_starts_forward", {}, {"plus"}, {+2, +1, +1}, false},
        // Start backward: two back at once, then one back a tick.
        KeyRow{"minus_starts_backward", {}, {"minus"}, {-2, -1, -1}, false},
        KeyRow{"minus_reverses_a_forward_run", {"comma"}, {"minus"}, {-2, -1}, false},
        // Steps from the start-up run: one frame, then a hold.
        KeyRow{"period_steps_forward_from_the_run", {}, {"period"}, {+1}, true},
        KeyRow{"asterisk_steps_forward_from_the_run", {}, {"asterisk"}, {+1}, true},
        KeyRow{"slash_steps_back_from_the_run", {}, {"slash"}, {-1}, true},
        // Steps from a hold: one frame, then a hold again.
        KeyRow{"period_steps_forward_from_a_hold", {"period"}, {"period"}, {+1}, true},
        KeyRow{"slash_steps_back_from_a_hold", {"period"}, {"slash"}, {-1}, true},
        // A step while running after a start command holds the frame on show.
        KeyRow{"period_holds_a_forward_run", {"comma"}, {"period"}, {}, true},
        KeyRow{"asterisk_holds_a_backward_run", {"minus"}, {"asterisk"}, {}, true},
        KeyRow{"slash_holds_a_forward_run", {"comma"}, {"slash"}, {}, true},
        KeyRow{"slash_holds_a_backward_run", {"minus"}, {"slash"}, {}, true},
        // A hold resumes with a start.
        KeyRow{"comma_starts_forward_from_a_hold", {"period"}, {"comma"}, {+2, +1}, false},
        // Keys that are no command leave the run alone.
        KeyRow{"letter_changes_nothing", {}, {"x"}, {+1, +1, +1}, false},
        KeyRow{"space_changes_nothing", {}, {"space"}, {+1, +1}, false},
        // Of two keys between ticks only the last one acts.
        KeyRow{"last_key_before_a_tick_wins", {}, {"minus", "period"}, {+1}, true}),
    testing::RowName());

using WordMarkKey = RunningProgram;

TEST_F(WordMarkKey, ShowsTheWordMarkAtEveryTickThenAStartGoesOnFromTheFrameBefore) {
  ASSERT_TRUE(x().waitForFocus(window(), std::chrono::seconds(10))) << "the window never took the keyboard focus";
  const Shown before = afterTick();
  pressKeys({"exclam"});
  const Shown mark = nextChange(before.picture);
  ASSERT_EQ(pictureName(mark.picture), pictureName(0));
  EXPECT_TRUE(holds(0, kHoldCheck));
  EXPECT_EQ(pictureName(watch().wholeAreaPicture()), pictureName(0)) << "over the whole client area";

  // The cursor did not move while the word mark showed.
  pressKeys({"comma"});
  const Shown resumed = nextChange(0);
  EXPECT_EQ(pictureName(resumed.picture), pictureName(frameAfter(before.picture, 2)));
  EXPECT_EQ(pictureName(nextChange(resumed.picture).picture), pictureName(frameAfter(before.picture, 3)));
}

}  // namespace
}  // namespace torvelin::e2e
