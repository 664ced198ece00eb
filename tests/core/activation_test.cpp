/*
 * Drives Form_Activate against a fake platform whose onPump hook fires after each pass of the
 * picture fill, so ticks, keys, clicks, moves and quits can be injected mid-fill. Each pass stores
 * one picture from the platform's holders and then pumps, 25 passes in all. Only after the last
 * pass are n set to the run code 1, hl to 0, v1 to 23 and v2 to 24. Events handled earlier must
 * not move the cursor, and their commands are replaced by the run. A quit stops the fill at once.
 */
#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"

namespace torvelin::testing {
namespace {

class Activation : public ::testing::Test {
 protected:
  FakePlatform platform;
  Torvelin window{platform};
};

// pic(i) must be the holder's own object, so the raw pointers are compared. Each pass pumps
// exactly once.
TEST_F(Activation, FillsTheTableWithTheHoldersOwnPicturesAndSetsTheStartValues) {
  window.Form_Activate();

  for (int i = 0; i < kPictureCount; ++i) {
    EXPECT_EQ(window.pic[static_cast<std::size_t>(i)].get(),
              platform.holders[static_cast<std::size_t>(i)].get())
        << "pic(" << i << ") must be holder " << i << "'s very picture";
  }
  EXPECT_EQ(platform.pumps, kPictureCount);
  EXPECT_EQ(window.n, 1);
  EXPECT_EQ(window.hl, 0);
  EXPECT_EQ(window.v1, 23);
  EXPECT_EQ(window.v2, 24);
  // Cursor, flags and saved copies stay unset; the first tick then moves the unset cursor to 1,
  // showing pic(2).
  for (const Int16* unset : {&window.l, &window.m, &window.mm, &window.nm, &window.m1, &window.mm1,
                             &window.n1}) {
    EXPECT_FALSE(unset->has_value());
  }
  EXPECT_FALSE(window.XYold.has_value());
  // The display area stays empty until the first tick, which shows pic(2).
  EXPECT_EQ(platform.pictureSets, 0);
  window.Timer1_Timer();
  EXPECT_EQ(platform.shown(), 2);
}

TEST_F(Activation, EachPassStoresItsPictureBeforeItPumps) {
  std::vector<int> filledAtPump;
  // Pumps count from 1, so pump k follows the pass that stored pic(k-1), and the counts read 1, 2,
  // …, 25.
  platform.onPump = [&](int) {
    int filled = 0;
    for (const PictureRef& entry : window.pic) filled += entry ? 1 : 0;
    filledAtPump.push_back(filled);
  };
  window.Form_Activate();
  ASSERT_EQ(filledAtPump.size(), 25u);
  for (int pass = 0; pass < 25; ++pass) EXPECT_EQ(filledAtPump[static_cast<std::size_t>(pass)], pass + 1);
}

TEST_F(Activation, TicksDuringTheFillShowPictureOneOrNothing) {
  // After the first pass pic(1) is still empty: the area goes blank.
  std::vector<std::optional<int>> shownAfterTick;
  // n is still unset, so a tick moves nothing and shows pic(1). At pump 1 only pic(0) exists; by
  // pump 3, pic(1) does.
  platform.onPump = [&](int pump) {
    if (pump == 1 || pump == 3) {
      window.Timer1_Timer();
      shownAfterTick.push_back(platform.shown());
    }
  };
  window.Form_Activate();
  ASSERT_EQ(shownAfterTick.size(), 2u);
  EXPECT_EQ(platform.pictureSets, 2);
  EXPECT_EQ(shownAfterTick[0], std::nullopt);  // pic(1) not stored yet
  EXPECT_EQ(shownAfterTick[1], 1);
  EXPECT_FALSE(window.l.has_value());
}

TEST_F(Activation, WordMarkKeyDuringTheFillShowsPictureZeroThenTheRunStarts) {
  // '!' posts -3 while pic(0) is already stored, so the tick at pump 2 shows it. The end of the
  // fill overwrites n with 1.
  platform.onPump = [&](int pump) {
    if (pump == 1) type(window, u'!');
    if (pump == 2) window.Timer1_Timer();
  };
  window.Form_Activate();
  EXPECT_EQ(platform.shown(), 0);
  EXPECT_EQ(window.n, 1);
  window.Timer1_Timer();
  EXPECT_EQ(platform.shown(), 2);
}

// A start or step applied before the activation has set v2 has no modulus to
// reduce the cursor by; it must move nothing, and the run starts as usual.
class PostedBeforeTheFrameCount : public Activation,
                                  public ::testing::WithParamInterface<char16_t> {};

TEST_P(PostedBeforeTheFrameCount, MovesNothingAndTheRunStartsAsUsual) {
  // With v2 unset the tick leaves l, m and mm unset whatever the key posted, and shows pic(1).
  platform.onPump = [&](int pump) {
    if (pump == 3) type(window, GetParam());
    if (pump == 4) window.Timer1_Timer();
  };
  window.Form_Activate();
  EXPECT_FALSE(window.l.has_value());
  EXPECT_FALSE(window.m.has_value());
  EXPECT_FALSE(window.mm.has_value());
  EXPECT_EQ(platform.shown(), 1);
  EXPECT_EQ(window.n, 1);
  window.Timer1_Timer();
  EXPECT_EQ(platform.shown(), 2);
}

INSTANTIATE_TEST_SUITE_P(StartAndStepKeys, PostedBeforeTheFrameCount,
                         ::testing::Values(u',', u'-', u'.', u'/'));

TEST_F(Activation, ScrubStepPostedBeforeTheFrameCountMovesNothing) {
  platform.onPump = [&](int pump) {
    // The click enters scrub mode, so the move posts a step. nm stays 1 past the fill.
    if (pump == 2) window.Picture1_Click();
    if (pump == 3) move(window, 1.0f, 1.0f);  // scrub mode: posts a step forward
    if (pump == 4) window.Timer1_Timer();
  };
  window.Form_Activate();
  EXPECT_FALSE(window.l.has_value());
  EXPECT_EQ(window.nm, 1);
}

TEST_F(Activation, AKeyTypedDuringTheFillIsReplacedByTheRun) {
  platform.onPump = [&](int pump) {
    if (pump == 10) type(window, u'-');
  };
  window.Form_Activate();
  EXPECT_EQ(window.n, 1);
  // From the unset cursor the run reaches l = 1, then l = 2, showing pic(3). The '-' posted at
  // pump 10 is lost.
  ticks(window, 2);
  EXPECT_EQ(platform.shown(), 3);  // forward, as at every start
}

TEST_F(Activation, SpeedChangeDuringTheFillOutlastsIt) {
  platform.onPump = [&](int pump) {
    if (pump == 5) move(window, 3.0f, 4.0f);
  };
  window.Form_Activate();
  // 3 × 4 = 12 gives interval 1; the fill resets neither the interval nor XYold = 3 + 4.
  EXPECT_EQ(platform.intervals, std::vector<std::int32_t>{1});
  EXPECT_EQ(window.XYold, 7.0f);
}

TEST_F(Activation, ClickDuringTheFillSavesUnsetCopiesSoLeavingScrubHolds) {
  platform.onPump = [&](int pump) {
    if (pump == 1) window.Picture1_Click();
  };
  window.Form_Activate();
  // The click copied n, m and mm while they were unset. The second click restores them, so n
  // becomes unset and ticks hold the frame.
  EXPECT_EQ(window.nm, 1);
  EXPECT_FALSE(window.n1.has_value());
  EXPECT_FALSE(window.m1.has_value());
  EXPECT_FALSE(window.mm1.has_value());

  ticks(window, 3);  // the run goes on in scrub mode until a move posts a step
  EXPECT_EQ(platform.shown(), 4);
  window.Picture1_Click();
  EXPECT_FALSE(window.n.has_value());
  ticks(window, 3);
  EXPECT_EQ(platform.shown(), 4);  // held where it was until a command comes
  type(window, u'.');
  window.Timer1_Timer();
  EXPECT_EQ(platform.shown(), 5);
}

enum class QuitBy { Escape, DoubleClick, WindowClose };

class QuitDuringTheFill : public Activation, public ::testing::WithParamInterface<QuitBy> {};

TEST_P(QuitDuringTheFill, EndsAtOnceAndLeavesTheRestUndone) {
  platform.onPump = [&](int pump) {
    // Pump 7 follows the pass that stored pic[6], so pic[7] is never stored. n and v2 are set only
    // after the last pass, so they stay unset.
    if (pump != 7) return;
    switch (GetParam()) {
      case QuitBy::Escape: type(window, u'\x1b'); break;
      case QuitBy::DoubleClick: window.Picture1_DblClick(); break;
      case QuitBy::WindowClose: window.quit(); break;
    }
    window.Timer1_Timer();  // already queued behind the quit: must not run
    type(window, u'-');
  };
  window.Form_Activate();
  EXPECT_EQ(platform.ends, 1);
  EXPECT_EQ(platform.pumps, 7);
  EXPECT_TRUE(window.pic[6]);
  EXPECT_FALSE(window.pic[7]);
  EXPECT_FALSE(window.n.has_value());
  EXPECT_FALSE(window.v2.has_value());
  EXPECT_EQ(platform.pictureSets, 0);
}

INSTANTIATE_TEST_SUITE_P(Means, QuitDuringTheFill,
                         ::testing::Values(QuitBy::Escape, QuitBy::DoubleClick, QuitBy::WindowClose));

TEST_F(Activation, AMissingHolderRaisesARunTimeError) {
  // Ten holders for 25 passes: the fill throws on the first missing one, before n is set.
  platform.holders.resize(10);
  EXPECT_THROW(window.Form_Activate(), RuntimeError);
  EXPECT_FALSE(window.n.has_value());
}

}  // namespace
}  // namespace torvelin::testing
