/*
 * Exercises the three input paths of an activated window. Picture1_KeyPress maps a fixed set of
 * ASCII characters to command codes in n and ignores every other character. Picture1_MouseMove
 * sets the timer interval from the pointer position in speed mode. After Picture1_Click turns on
 * scrub mode, it instead posts a one-frame step by comparing x + y with the previous sum kept in
 * XYold. Click toggles nm, saving n, m and mm on entry and restoring them on leaving. Escape,
 * double-click, window close and a run-time halt end the window, after which no handler may change
 * anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/fake_platform.h"
#include "tests/support/row_name.h"
#include "tests/support/window_fixture.h"

namespace torvelin::testing {
namespace {

using Input = ActivatedWindow;

// ---- Typed characters ----

struct KeyRow {
  const char* name;
  char16_t character;
  std::optional<std::int16_t> posts;  // nullopt: n is left alone
};

class KeyCommand : public Input, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(KeyCommand, PostsItsCodeOrLeavesTheCommandAlone) {
  const KeyRow& row = GetParam();
  // Unset, 0, 1 and -3 show that an ignored character leaves n exactly as it was, rather than
  // clearing or resetting it.
  for (const Int16 before : {Int16{}, Int16{0}, Int16{1}, Int16{-3}}) {
    window.n = before;
    type(window, row.character);
    EXPECT_EQ(window.n, row.posts ? Int16{*row.posts} : before);
  }
  EXPECT_EQ(platform.ends, 0);
  EXPECT_EQ(platform.pictureSets, 0);  // a key shows nothing by itself
}

// Two keys share each forward code: '+' and ',' post 3 (start forward), '*' and '.' post 2 (step
// forward). '-' posts -1, '/' posts -2 and '!' posts -3.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyCommand,
    ::testing::Values(KeyRow{"Minus", u'-', -1}, KeyRow{"Plus", u'+', 3}, KeyRow{"Comma", u',', 3},
                      KeyRow{"Slash", u'/', -2}, KeyRow{"Bang", u'!', -3},
                      KeyRow{"Star", u'*', 2}, KeyRow{"Period", u'.', 2},
                      KeyRow{"LetterA", u'a', std::nullopt}, KeyRow{"Digit1", u'1', std::nullopt},
                      KeyRow{"Space", u' ', std::nullopt}, KeyRow{"Enter", u'\r', std::nullopt},
                      KeyRow{"Backspace", u'\b', std::nullopt}, KeyRow{"Tab", u'\t', std::nullopt},
                      KeyRow{"Backslash", u'\\', std::nullopt},
                      KeyRow{"Underscore", u'_', std::nullopt},
                      KeyRow{"Equals", u'=', std::nullopt},
                      KeyRow{"Nul", u'\0', std::nullopt},
                      // A full-width comma and a code that reads negative as
                      // 16 bits are not the ASCII characters of the table.
                      KeyRow{"FullWidthComma", u'\uFF0C', std::nullopt},
                      KeyRow{"HighCode", u'\u802D', std::nullopt}),
    RowName());

// ',' posts 3, 'x' is ignored, '/' overwrites it with -2 and ' ' is ignored, so a tick would see
// only the step backward.
TEST_F(Input, TheLastCommandKeyBeforeATickWinsAndOtherCharactersDoNotCancelIt) {
  type(window, u',');
  type(window, u'x');
  type(window, u'/');
  type(window, u' ');
  EXPECT_EQ(window.n, command::kStepBackward);
}

TEST_F(Input, TheKeyHandlerLeavesTheTypedCodeUnchanged) {
  std::int16_t code = u',';
  // The code is passed by reference; the handler must leave it as typed.
  window.Picture1_KeyPress(code);
  EXPECT_EQ(code, u',');
}

// ---- Pointer, speed mode ----

struct IntervalRow {
  const char* name;
  float x, y;
  std::int32_t interval;  // ms
};

class SpeedMode : public Input, public ::testing::WithParamInterface<IntervalRow> {};

TEST_P(SpeedMode, SetsTheIntervalFromTheProductRoundedHalfToEven) {
  const IntervalRow& row = GetParam();
  window.n = command::kStartBackward;
  // The position is also passed by reference, and the checks below require it back unchanged.
  float x = row.x;
  float y = row.y;
  window.Picture1_MouseMove(0, 0, x, y);
  // One interval per move. XYold takes x + y even though speed mode posts nothing.
  EXPECT_EQ(platform.intervals, std::vector<std::int32_t>{row.interval});
  EXPECT_EQ(window.n, command::kStartBackward);  // the speed mode never posts
  EXPECT_EQ(window.XYold, row.x + row.y);
  EXPECT_EQ(x, row.x);
  EXPECT_EQ(y, row.y);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeedMode,
    ::testing::Values(IntervalRow{"Origin", 0.0f, 0.0f, 1}, IntervalRow{"XZero", 0.0f, 9.0f, 1},
                      IntervalRow{"YZero", 12.0f, 0.0f, 1},
                      IntervalRow{"FarVisibleCorner", 14.6609f, 10.9584f, 1},
                      IntervalRow{"WholeScaleCorner", 14.955003f, 14.925012f, 1},
                      IntervalRow{"Product250", 10.0f, 25.0f, 2},
                      IntervalRow{"Product750TiesToEven", 25.0f, 30.0f, 2},
                      IntervalRow{"Product1250TiesToEven", 25.0f, 50.0f, 4},
                      IntervalRow{"SixteenBySixteen", 16.0f, 16.0f, 2},
                      IntervalRow{"ProductMinus250", -25.0f, 10.0f, 0},
                      IntervalRow{"ProductMinus750", -25.0f, 30.0f, 0},
                      IntervalRow{"ProductMinus1250", 50.0f, -25.0f, -2},
                      IntervalRow{"BothNegative", -20.0f, -50.0f, 3},
                      IntervalRow{"JustBelowTheTie", 10.0f, 24.99f, 1}),
    RowName());

// Both failures throw before any interval reaches the platform.
TEST_F(Input, ANonFinitePositionRaisesAFloatingPointError) {
  float x = std::numeric_limits<float>::infinity();
  float y = 0.0f;  // ∞ × 0 is an invalid operation
  EXPECT_THROW(window.Picture1_MouseMove(0, 0, x, y), RuntimeError);
  float big = 3.0e38f;
  float other = 3.0e38f;  // the product overflows the interval's range
  EXPECT_THROW(window.Picture1_MouseMove(0, 0, big, other), RuntimeError);
  EXPECT_TRUE(platform.intervals.empty());
}

// ---- Pointer, scrub mode ----

TEST_F(Input, ScrubPostsAStepByTheChangeOfTheSum) {
  move(window, 4.0f, 3.0f);  // speed mode: XYold = 7
  window.Picture1_Click();
  platform.intervals.clear();

  struct Step {
    float x, y;
    std::int16_t posts;
  };
  // A sum equal to XYold posts forward; only a strictly smaller sum posts backward. XYold follows
  // every move, so each row compares with the row before.
  for (const Step& step : {Step{5.0f, 3.0f, 2},    // sum rises from the speed mode's 7
                           Step{5.0f, 3.0f, 2},    // the same position again
                           Step{4.0f, 4.0f, 2},    // along a line of constant sum
                           Step{4.0f, 3.5f, -2},   // falls
                           Step{-2.0f, -9.0f, -2}, // captured, left of and above the area
                           Step{-2.0f, -8.0f, 2}}) {
    // Resetting n to the word-mark code first makes each check see a fresh post, not a leftover
    // one.
    window.n = command::kShowWordMark;
    move(window, step.x, step.y);
    EXPECT_EQ(window.n, step.posts) << step.x << ", " << step.y;
    EXPECT_EQ(window.XYold, step.x + step.y);
  }
  EXPECT_TRUE(platform.intervals.empty());  // scrub never touches the speed
}

// A window that never moved compares with 0: 0 + 0 ties and posts forward, while -0.5 + 0.25 =
// -0.25 posts backward.
TEST_F(Input, FirstScrubMoveWithNoEarlierMoveComparesWithZero) {
  window.Picture1_Click();
  move(window, 0.0f, 0.0f);
  EXPECT_EQ(window.n, command::kStepForward);
  FakePlatform other;
  Torvelin second(other);
  second.Picture1_Click();
  move(second, -0.5f, 0.25f);
  EXPECT_EQ(second.n, command::kStepBackward);
}

// Five rising moves each post 2, but a tick sees only the last code. A step during the start-up
// run moves one frame and holds, so pic(6) stays. The falling sum 1 + 1 = 2 < 6 then steps back to
// pic(5).
TEST_F(Input, ScrubMovesStepOneFrameAtMostPerTick) {
  show(4);  // pic(5) on show
  window.Picture1_Click();
  for (int i = 1; i <= 5; ++i) move(window, static_cast<float>(i), 1.0f);
  EXPECT_EQ(show(3), (Shown{6, 6, 6}));
  move(window, 1.0f, 1.0f);
  EXPECT_EQ(show(1), (Shown{5}));
}

// ---- Click: the mouse-mode toggle ----

// The run state when scrub mode was entered, and what the ticks after the
// leaving click show, from a cursor that the scrub left at l = 10.
struct RestoreRow {
  const char* name;
  Int16 n, m, mm;
  Shown after;
};

class LeavingScrub : public Input, public ::testing::WithParamInterface<RestoreRow> {};

TEST_P(LeavingScrub, PutsTheRunStateBackAndGoesOnFromTheScrubbedFrame) {
  const RestoreRow& row = GetParam();
  window.n = row.n;
  window.m = row.m;
  window.mm = row.mm;
  // The cursor on entry. After the scrub tick it is forced to 10, pinning where the run resumes.
  window.l = int16_t{7};
  window.Picture1_Click();
  EXPECT_EQ(window.nm, 1);

  // Scrub: steps that the ticks apply, and one posted step left pending.
  type(window, u',');
  window.Timer1_Timer();
  window.l = int16_t{10};
  move(window, 9.0f, 9.0f);

  // Leaving restores n, m and mm from the copies saved on entry, which drops the pending step, but
  // keeps l where the scrub left it.
  window.Picture1_Click();
  EXPECT_EQ(window.nm, 0);
  EXPECT_EQ(window.n, row.n);
  EXPECT_EQ(window.m, row.m);
  EXPECT_EQ(window.mm, row.mm);
  EXPECT_EQ(window.l, 10);
  EXPECT_EQ(show(static_cast<int>(row.after.size())), row.after);
}

constexpr Int16 unset = std::nullopt;
constexpr Int16 v(std::int16_t value) { return value; }

// From l = 10 (pic 11): a forward run shows 12, 13, … and a backward one 10, 9, …; a hold repeats
// 11. A pending start moves two frames first, a pending step moves one from a hold and none while
// running, and the word mark shows pic(0).
INSTANTIATE_TEST_SUITE_P(
    Table, LeavingScrub,
    ::testing::Values(RestoreRow{"RunningForward", v(1), v(0), v(1), {12, 13, 14}},
                      RestoreRow{"StartUpRun", v(1), unset, unset, {12, 13, 14}},
                      RestoreRow{"RunningBackward", v(1), v(1), v(0), {10, 9, 8}},
                      RestoreRow{"Held", v(0), v(0), v(0), {11, 11, 11}},
                      RestoreRow{"WordMark", v(-3), v(0), v(1), {0, 0}},
                      RestoreRow{"PendingStartForward", v(3), v(1), v(0), {13, 14, 15}},
                      RestoreRow{"PendingStartBackward", v(-1), v(0), v(0), {9, 8, 7}},
                      RestoreRow{"PendingStepForwardFromHold", v(2), v(0), v(0), {12, 12}},
                      RestoreRow{"PendingStepWhileRunning", v(-2), v(0), v(1), {11, 11}},
                      RestoreRow{"NeverSet", unset, unset, unset, {11, 11}}),
    RowName());

// The second click restores what the first saved: the run code with m unset. The step posted in
// between is lost, and the start-up run goes on from pic(4) to 5, 6.
TEST_F(Input, TwoClicksBetweenTicksDropAStepPostedBetweenThem) {
  show(3);
  window.Picture1_Click();
  move(window, 1.0f, 1.0f);
  window.Picture1_Click();
  EXPECT_EQ(window.n, command::kRun);
  EXPECT_FALSE(window.m.has_value());
  EXPECT_EQ(show(2), (Shown{5, 6}));
}

TEST_F(Input, ClickTouchesNeitherTheCursorNorTheSpeedNorTheSum) {
  show(3);
  move(window, 2.0f, 2.0f);
  platform.intervals.clear();
  window.Picture1_Click();
  window.Picture1_Click();
  EXPECT_EQ(window.l, 3);
  EXPECT_EQ(window.XYold, 4.0f);
  EXPECT_TRUE(platform.intervals.empty());
  // Three ticks set the picture three times; the clicks add none.
  EXPECT_EQ(platform.pictureSets, 3);
}

// ---- Quitting ----

// How the window ends: the quit operation by its three means, or the halt
// that a run-time error leaving a handler brings, where the platform ends the
// program itself.
enum class EndBy { Escape, DoubleClick, WindowClose, RunTimeError };

struct QuitRow {
  const char* name;
  // Puts the window into the state that is quit from; it is applied before one tick.
  std::function<void(Torvelin&)> arrange;
  EndBy by;
};

// Everything a handler may change: the window state and the picture table.
auto stateOf(const Torvelin& w) {
  return std::make_tuple(w.l, w.m, w.mm, w.n, w.m1, w.mm1, w.n1, w.nm, w.hl, w.v1, w.v2, w.XYold, w.pic);
}

// Every event the platform could still deliver after the end, each alone.
struct LateEvent {
  const char* name;
  std::function<void(Torvelin&)> deliver;
};
// Each late event is checked alone against the same snapshot. The activation entry checks that the
// fill neither reruns nor pumps.
const LateEvent kLateEvents[] = {
    {"tick", [](Torvelin& w) { w.Timer1_Timer(); }},
    {"command key", [](Torvelin& w) { type(w, u','); }},
    {"escape", [](Torvelin& w) { type(w, u'\x1b'); }},
    {"move over the area", [](Torvelin& w) { move(w, 3.0f, 4.0f); }},
    {"captured move far out", [](Torvelin& w) { move(w, 30.0f, 30.0f); }},
    {"captured move to the upper left", [](Torvelin& w) { move(w, -5.0f, -9.0f); }},
    {"click", [](Torvelin& w) { w.Picture1_Click(); }},
    {"double-click", [](Torvelin& w) { w.Picture1_DblClick(); }},
    {"activation", [](Torvelin& w) { w.Form_Activate(); }},
};

class Quit : public Input, public ::testing::WithParamInterface<QuitRow> {};

TEST_P(Quit, EndsTheProgramOnceAndNoHandlerActsAfterIt) {
  const QuitRow& row = GetParam();
  show(2);
  row.arrange(window);
  window.Timer1_Timer();

  switch (row.by) {
    case EndBy::Escape: type(window, u'\x1b'); break;
    case EndBy::DoubleClick: window.Picture1_DblClick(); break;
    case EndBy::WindowClose: window.quit(); break;
    case EndBy::RunTimeError: window.halt(); break;
  }
  EXPECT_TRUE(window.ended());
  // A halt makes no end call, because the platform ends the program itself, so the count stays 0
  // until the close below.
  const int ends = row.by == EndBy::RunTimeError ? 0 : 1;
  EXPECT_EQ(platform.ends, ends);

  const auto state = stateOf(window);
  const int setsBefore = platform.pictureSets;
  const std::vector<std::int32_t> intervalsBefore = platform.intervals;
  const int pumpsBefore = platform.pumps;
  for (const LateEvent& late : kLateEvents) {
    late.deliver(window);
    EXPECT_EQ(stateOf(window), state) << "after a " << late.name;
    EXPECT_EQ(platform.pictureSets, setsBefore) << "after a " << late.name;
    EXPECT_EQ(platform.intervals, intervalsBefore) << "after a " << late.name;
    EXPECT_EQ(platform.pumps, pumpsBefore) << "after a " << late.name;
    EXPECT_EQ(platform.ends, ends) << "after a " << late.name;
  }

  // A close, or a stop signal, is no handler: it still ends the program if
  // that has not been asked for yet, and only once.
  window.quit();
  window.quit();
  EXPECT_EQ(platform.ends, 1);
  EXPECT_EQ(stateOf(window), state);
}

INSTANTIATE_TEST_SUITE_P(
    States, Quit,
    ::testing::Values(
        QuitRow{"RunningForwardByEscape", [](Torvelin& w) { type(w, u','); }, EndBy::Escape},
        QuitRow{"RunningBackwardByDoubleClick", [](Torvelin& w) { type(w, u'-'); },
                EndBy::DoubleClick},
        QuitRow{"HeldByClose", [](Torvelin& w) { type(w, u'.'); }, EndBy::WindowClose},
        QuitRow{"WordMarkByEscape", [](Torvelin& w) { type(w, u'!'); }, EndBy::Escape},
        QuitRow{"SpeedSetByClose", [](Torvelin& w) { move(w, 2.0f, 2.0f); }, EndBy::WindowClose},
        QuitRow{"ScrubbingByDoubleClick",
                [](Torvelin& w) {
                  w.Picture1_Click();
                  move(w, 3.0f, 3.0f);
                },
                EndBy::DoubleClick},
        QuitRow{"ScrubbingByEscape", [](Torvelin& w) { w.Picture1_Click(); }, EndBy::Escape},
        QuitRow{"RunningByRunTimeError", [](Torvelin& w) { type(w, u','); }, EndBy::RunTimeError},
        QuitRow{"ScrubbingByRunTimeError",
                [](Torvelin& w) {
                  w.Picture1_Click();
                  move(w, 3.0f, 3.0f);
                },
                EndBy::RunTimeError}),
    RowName());

}  // namespace
}  // namespace torvelin::testing
