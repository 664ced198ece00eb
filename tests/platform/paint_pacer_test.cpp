// When the display area repaints, on a fake clock: the picture changes at
// given times, the pacer's timer fires when it is due, and each paint shows
// whichever picture is set at that moment.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "platform/paint_pacer.h"
#include "tests/support/row_name.h"

namespace torvelin {
namespace {

using std::chrono::milliseconds;
using TimePoint = PaintPacer::TimePoint;

struct Change {
  int atMs;
  char picture;
};
struct Paint {
  int atMs;
  char picture;
  bool operator==(const Paint&) const = default;
};
void PrintTo(const Paint& paint, std::ostream* out) { *out << paint.picture << "@" << paint.atMs << "ms"; }

TimePoint at(int ms) { return TimePoint{} + milliseconds(1000 + ms); }
int msOf(TimePoint time) {
  return static_cast<int>(std::chrono::duration_cast<milliseconds>(time - TimePoint{}).count()) - 1000;
}

// Plays the changes in time order as the display area does, firing the
// pacer's timer exactly when due; returns every paint.
std::vector<Paint> play(milliseconds period, const std::vector<Change>& changes) {
  PaintPacer pacer(period);
  std::vector<Paint> paints;
  char shown = '-';
  bool timerRuns = false;
  TimePoint timerDue{};
  const auto fireTimerUpTo = [&](TimePoint now) {
    if (timerRuns && timerDue <= now) {
      pacer.duePaintDone(timerDue);
      paints.push_back({msOf(timerDue), shown});
      timerRuns = false;
    }
  };
  for (const Change& change : changes) {
    fireTimerUpTo(at(change.atMs));
    shown = change.picture;
    switch (pacer.changed(at(change.atMs))) {
      case PaintPacer::Action::PaintNow: paints.push_back({change.atMs, shown}); break;
      case PaintPacer::Action::PaintAtDue:
        EXPECT_FALSE(timerRuns) << "a second timer while one is pending";
        timerRuns = true;
        timerDue = pacer.due();
        break;
      case PaintPacer::Action::AlreadyPending: EXPECT_TRUE(timerRuns); break;
    }
  }
  fireTimerUpTo(TimePoint::max());
  return paints;
}

// One change every millisecond from 0 to `toMs`, cycling through pictures
// 'a' to 'x' (24 frames), as the 1 ms run sets them.
char setAt(int ms) { return static_cast<char>('a' + ms % 24); }
std::vector<Change> everyMillisecond(int toMs) {
  std::vector<Change> changes;
  for (int t = 0; t <= toMs; ++t) changes.push_back({t, setAt(t)});
  return changes;
}

struct PacerRow {
  const char* name;
  int periodMs;
  std::vector<Change> changes;
  std::vector<Paint> paints;
};

class PaintPacerTest : public ::testing::TestWithParam<PacerRow> {};

TEST_P(PaintPacerTest, PaintsAtMostOncePerPeriodAndEndsOnTheLatestPicture) {
  const PacerRow& row = GetParam();
  EXPECT_EQ(play(milliseconds(row.periodMs), row.changes), row.paints);
}

INSTANTIATE_TEST_SUITE_P(
    Pacing, PaintPacerTest,
    ::testing::Values(
        PacerRow{"first_change_paints_at_once", 16, {{0, 'a'}}, {{0, 'a'}}},
        PacerRow{"changes_within_a_period_make_one_paint_of_the_latest_at_its_end",
                 16,
                 {{0, 'a'}, {1, 'b'}, {5, 'c'}, {15, 'd'}},
                 {{0, 'a'}, {16, 'd'}}},
        PacerRow{"a_change_after_a_quiet_period_paints_at_once", 16, {{0, 'a'}, {40, 'b'}}, {{0, 'a'}, {40, 'b'}}},
        PacerRow{"a_change_a_whole_period_on_paints_at_once", 16, {{0, 'a'}, {16, 'b'}}, {{0, 'a'}, {16, 'b'}}},
        PacerRow{"a_change_just_before_the_period_ends_waits_for_it",
                 16,
                 {{0, 'a'}, {15, 'b'}, {17, 'c'}},
                 {{0, 'a'}, {16, 'b'}, {32, 'c'}}},
        // The 1 ms run: a paint every period shows the picture set just
        // before it; the one set last, at 50 ms, reaches the screen one
        // period after the paint before it.
        PacerRow{"a_run_of_changes_every_millisecond_ends_on_its_last_picture",
                 16,
                 everyMillisecond(50),
                 {{0, setAt(0)}, {16, setAt(15)}, {32, setAt(31)}, {48, setAt(47)}, {64, setAt(50)}}},
        PacerRow{"a_faster_screen_paints_more_often",
                 7,
                 everyMillisecond(14),
                 {{0, setAt(0)}, {7, setAt(6)}, {14, setAt(13)}, {21, setAt(14)}}}),
    testing::RowName());

struct RateRow {
  const char* name;
  double hertz;
  double periodMs;
};

class RefreshPeriodTest : public ::testing::TestWithParam<RateRow> {};

TEST_P(RefreshPeriodTest, FollowsTheScreenOrSixtyHertzWhereItReportsNothingUseful) {
  const RateRow& row = GetParam();
  const double periodMs = std::chrono::duration<double, std::milli>(refreshPeriod(row.hertz)).count();
  EXPECT_NEAR(periodMs, row.periodMs, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RefreshPeriodTest,
    ::testing::Values(RateRow{"sixty", 60, 1000.0 / 60}, RateRow{"hundred_forty_four", 144, 1000.0 / 144},
                      RateRow{"fractional", 59.94, 1000.0 / 59.94}, RateRow{"zero", 0, 1000.0 / 60},
                      RateRow{"negative", -1, 1000.0 / 60},
                      RateRow{"not_a_number", std::numeric_limits<double>::quiet_NaN(), 1000.0 / 60},
                      RateRow{"implausibly_slow", 1, 1000.0 / 60},
                      RateRow{"implausibly_fast", 1e9, 1000.0 / 60}),
    testing::RowName());

}  // namespace
}  // namespace torvelin
