/*
 * Checks what Timer1_Timer does to the frame cursor l, the command n and the direction flags m and
 * mm, and which picture each tick shows. A tick moves l modulo 24 and then shows pic(l + 1), so
 * pictures 1 to 24 cycle and pic(0) appears only for the word mark. A start moves two frames and
 * sets a running direction. A step moves one frame from a hold or from the start-up run, but none
 * while running, and then holds. The run moves one frame per tick: backward for m = 1, mm = 0, and
 * forward for m = 0, mm = 1 or when both are unset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_platform.h"
#include "tests/support/row_name.h"
#include "tests/support/window_fixture.h"

namespace torvelin::testing {
namespace {

class Tick : public ActivatedWindow {
 protected:
  // Held at frame cursor `cursor`, after a step.
  void hold(int cursor) {
    window.n = command::kHold;
    window.m = int16_t{0};
    window.mm = int16_t{0};
    window.l = static_cast<std::int16_t>(cursor);
  }
};

// One row of the tick's effect table: command code and direction flags at the
// start of a tick, and what the tick leaves.
struct EffectRow {
  const char* name;
  Int16 n, m, mm;
  int move;  // frames, modulo 24
  Int16 nAfter, mAfter, mmAfter;
};

class TickEffect : public Tick, public ::testing::WithParamInterface<EffectRow> {};

TEST_P(TickEffect, MovesTheCursorAndLeavesTheState) {
  const EffectRow& row = GetParam();
  // Starts 0 and 23 make ±1 and ±2 moves wrap both ways; the double modulo maps a negative move
  // back into 0..23.
  for (const int start : {0, 5, 23}) {
    window.n = row.n;
    window.m = row.m;
    window.mm = row.mm;
    window.l = static_cast<std::int16_t>(start);
    window.Timer1_Timer();
    const int expected = ((start + row.move) % 24 + 24) % 24;
    EXPECT_EQ(window.l, expected) << "from l = " << start;
    EXPECT_EQ(platform.shown(), 1 + expected) << "from l = " << start;
    EXPECT_EQ(window.n, row.nAfter);
    EXPECT_EQ(window.m, row.mAfter);
    EXPECT_EQ(window.mm, row.mmAfter);
  }
}

constexpr Int16 unset = std::nullopt;
constexpr Int16 v(std::int16_t value) { return value; }

INSTANTIATE_TEST_SUITE_P(
    Table, TickEffect,
    ::testing::Values(
        EffectRow{"HoldStays", v(0), v(0), v(0), 0, v(0), v(0), v(0)},
        EffectRow{"UnsetCommandStays", unset, unset, unset, 0, unset, unset, unset},
        EffectRow{"StartUpRunForward", v(1), unset, unset, 1, v(1), unset, unset},
        EffectRow{"RunBackward", v(1), v(1), v(0), -1, v(1), v(1), v(0)},
        EffectRow{"RunForward", v(1), v(0), v(1), 1, v(1), v(0), v(1)},
        EffectRow{"StartForwardFromHold", v(3), v(0), v(0), 2, v(1), v(0), v(1)},
        EffectRow{"StartForwardWhileBackward", v(3), v(1), v(0), 2, v(1), v(0), v(1)},
        EffectRow{"StartForwardWhileForward", v(3), v(0), v(1), 2, v(1), v(0), v(1)},
        EffectRow{"StartBackwardFromHold", v(-1), v(0), v(0), -2, v(1), v(1), v(0)},
        EffectRow{"StartBackwardWhileBackward", v(-1), v(1), v(0), -2, v(1), v(1), v(0)},
        EffectRow{"StartBackwardWhileForward", v(-1), v(0), v(1), -2, v(1), v(1), v(0)},
        EffectRow{"StepForwardFromHold", v(2), v(0), v(0), 1, v(0), v(0), v(0)},
        EffectRow{"StepForwardDuringStartUpRun", v(2), unset, unset, 1, v(0), v(0), v(0)},
        EffectRow{"StepForwardWhileBackward", v(2), v(1), v(0), 0, v(0), v(0), v(0)},
        EffectRow{"StepForwardWhileForward", v(2), v(0), v(1), 0, v(0), v(0), v(0)},
        EffectRow{"StepBackwardFromHold", v(-2), v(0), v(0), -1, v(0), v(0), v(0)},
        EffectRow{"StepBackwardWhileBackward", v(-2), v(1), v(0), 0, v(0), v(0), v(0)},
        EffectRow{"StepBackwardWhileForward", v(-2), v(0), v(1), 0, v(0), v(0), v(0)}),
    RowName());

// The flags stay as they were, even when unset, and n stays -3, so the word mark repeats until
// another command arrives.
TEST_F(Tick, WordMarkShowsPictureZeroAndKeepsEverything) {
  for (const auto& [m, mm] : {std::pair{v(0), v(0)}, {v(1), v(0)}, {v(0), v(1)}, {unset, unset}}) {
    window.n = command::kShowWordMark;
    window.m = m;
    window.mm = mm;
    window.l = int16_t{5};
    EXPECT_EQ(show(3), (Shown{0, 0, 0}));
    EXPECT_EQ(window.l, 5);
    EXPECT_EQ(window.m, m);
    EXPECT_EQ(window.mm, mm);
    EXPECT_EQ(window.n, command::kShowWordMark);
  }
}

TEST_F(Tick, EveryTickSetsThePictureEvenWhenNothingMoves) {
  hold(5);
  show(4);
  EXPECT_EQ(platform.pictureSets, 4);
}

// From l = 22 the start-up run gives 23, 0, 1, and from l = 1 a backward run gives 0, 23, 22. A
// start forward from 23 lands on (23 + 2) mod 24 = 1. A start backward from 0 or 1 lands on 22 or
// 23.
TEST_F(Tick, WrapsAtBothEnds) {
  window.l = int16_t{22};
  EXPECT_EQ(show(3), (Shown{24, 1, 2}));  // start-up run: 23, 0, 1

  window.n = command::kRun;
  window.m = int16_t{1};
  window.mm = int16_t{0};
  window.l = int16_t{1};
  EXPECT_EQ(show(3), (Shown{1, 24, 23}));

  hold(23);
  window.n = command::kStartForward;
  EXPECT_EQ(show(1), (Shown{2}));
  for (const auto& [start, expected] : {std::pair{0, 23}, {1, 24}}) {
    hold(start);
    window.n = command::kStartBackward;
    EXPECT_EQ(show(1), (Shown{expected})) << "start backward at l = " << start;
  }
}

// From the unset cursor the first tick reaches l = 1 and the 24th reaches l = 0, showing pic(1).
// The flags stay unset throughout.
TEST_F(Tick, StartUpRunShowsPictureTwoFirstAndOneAtTheTwentyFourthTick) {
  const Shown shown = show(25);
  EXPECT_EQ(shown.front(), 2);
  EXPECT_EQ(shown[22], 24);
  EXPECT_EQ(shown[23], 1);
  EXPECT_EQ(shown[24], 2);
  EXPECT_FALSE(window.m.has_value());
  EXPECT_FALSE(window.mm.has_value());
}

// From l = 5 the start jumps to 7 (pic 8), then runs one frame a tick.
TEST_F(Tick, StartForwardFromHold) {
  hold(5);
  type(window, u',');
  EXPECT_EQ(show(3), (Shown{8, 9, 10}));
}

TEST_F(Tick, StartBackwardFromHold) {
  hold(5);
  type(window, u'-');
  EXPECT_EQ(show(6), (Shown{4, 3, 2, 1, 24, 23}));
}

// After the start's tick the flags mark a running direction, so the step moves nothing and holds
// at the forced l = 5. The next step, now from a hold, moves one frame either way.
TEST_F(Tick, StepWhileRunningAfterAStartHoldsTheFrameOnShow) {
  for (const char16_t start : {u',', u'-'}) {
    for (const char16_t step : {u'.', u'/'}) {
      hold(4);
      type(window, start);
      window.Timer1_Timer();
      window.l = int16_t{5};  // the last tick showed pic(6)
      type(window, step);
      EXPECT_EQ(show(3), (Shown{6, 6, 6}));
      // The next step then moves one frame.
      type(window, step);
      EXPECT_EQ(show(1), (Shown{step == u'.' ? 7 : 5}));
    }
  }
}

TEST_F(Tick, StepWhileHeldMovesOneFrameEachTime) {
  hold(5);
  type(window, u'.');
  EXPECT_EQ(show(2), (Shown{7, 7}));
  type(window, u'.');
  EXPECT_EQ(show(1), (Shown{8}));
  hold(5);
  type(window, u'/');
  EXPECT_EQ(show(2), (Shown{5, 5}));
}

TEST_F(Tick, StepDuringTheStartUpRunMovesOneFrameAndHolds) {
  show(5);  // pic(6) on show, l = 5
  type(window, u'.');
  EXPECT_EQ(show(2), (Shown{7, 7}));
  FakePlatform other;
  Torvelin second(other);
  second.Form_Activate();
  ticks(second, 5);
  type(second, u'/');
  second.Timer1_Timer();
  EXPECT_EQ(other.shown(), 5);
}

// The word mark keeps l and the forward flags, so ',' moves 5 + 2 = 7 (pic 8). A '.' after the
// mark still finds the flags running and moves nothing.
TEST_F(Tick, WordMarkRemembersTheFrame) {
  hold(4);
  type(window, u',');
  EXPECT_EQ(show(1), (Shown{7}));
  window.l = int16_t{5};
  type(window, u'!');
  EXPECT_EQ(show(3), (Shown{0, 0, 0}));
  type(window, u',');
  EXPECT_EQ(show(2), (Shown{8, 9}));

  window.l = int16_t{5};
  type(window, u'!');
  show(2);
  type(window, u'.');
  EXPECT_EQ(show(2), (Shown{6, 6}));
}

TEST_F(Tick, OnlyTheLastCodeBeforeATickActs) {
  hold(5);
  // ',' is overwritten by '.', so the tick sees a step from a hold: 5 + 1 = 6, showing pic(7).
  type(window, u',');
  type(window, u'.');
  EXPECT_EQ(show(2), (Shown{7, 7}));  // a step from a hold, not a start
}

// l = 24 would index pic(25), past the 25 entries. The error comes before the picture is set.
TEST_F(Tick, ACursorOutOfRangeRaisesAnIndexErrorBeforeTouchingTheArea) {
  window.n = command::kHold;
  window.l = int16_t{24};
  EXPECT_THROW(window.Timer1_Timer(), RuntimeError);
  EXPECT_EQ(platform.pictureSets, 0);
}

}  // namespace
}  // namespace torvelin::testing
