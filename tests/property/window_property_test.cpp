// The window against its model over random event sequences.
//
// Under ctest: a fixed slice of seeds, a second or two. By hand, for a long
// run:  window_property_tests --events=1000000 [--seed=N] [--length=L]
// runs sequences of L events (default 2000) from seed N upward until the
// given number of events has run, and prints the figures.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "tests/property/event_sequence.h"
#include "tests/support/row_name.h"

namespace torvelin::property {
namespace {

// Rows print by name in failure messages.
using torvelin::testing::PrintTo;

constexpr int kSequenceLength = 2000;  // events per sequence
constexpr int kFirstSeed = 1;
constexpr int kSeeds = 10;             // the ctest slice: 20,000 events

class RandomSequences : public ::testing::TestWithParam<int> {};

TEST_P(RandomSequences, WindowAgreesWithModelAfterEveryEvent) {
  const auto seed = static_cast<std::uint64_t>(GetParam());
  const std::vector<Event> events = generate(seed, kSequenceLength);
  if (const std::optional<Failure> failure = run(events)) FAIL() << report(seed, events, *failure);
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, RandomSequences, ::testing::Range(kFirstSeed, kFirstSeed + kSeeds));

// The slice reaches every command with every direction it can meet, events
// inside the activation, quits, and scrub steps both ways; without this a
// weakened generator would pass the test above while testing little.
TEST(RandomSequencesReach, EveryTickCaseNestedEventsAndQuits) {
  Coverage coverage;
  for (int seed = kFirstSeed; seed < kFirstSeed + kSeeds; ++seed) {
    ASSERT_FALSE(run(generate(static_cast<std::uint64_t>(seed), kSequenceLength), PlantedFault::None, &coverage));
  }
  const std::tuple<int, int, int> stopped{0, 0, 0}, backward{0, 1, 0}, forward{0, 0, 1};
  for (const int code : {1, 3, -1, 2, -2, -3}) {
    for (const auto& [name, direction] : {std::pair{"stopped", stopped}, std::pair{"backward", backward},
                                          std::pair{"forward", forward}}) {
      const auto [unused, m, mm] = direction;
      EXPECT_TRUE(coverage.ticks.contains({code, m, mm})) << "no tick with n = " << code << " while " << name;
    }
  }
  EXPECT_TRUE(coverage.ticks.contains(stopped)) << "no tick on hold";
  EXPECT_GT(coverage.nested, 0);
  EXPECT_GT(coverage.quits, 0);
  EXPECT_GT(coverage.scrubBackward, 0);
  EXPECT_GT(coverage.scrubForward, 0);
}

// A model told to make a mistake must disagree with the window within the
// slice, and the shrinker must cut the disagreement down to the few events
// that show it, which pass against the true model.
struct PlantedRow {
  const char* name;
  PlantedFault fault;
};

class PlantedFaults : public ::testing::TestWithParam<PlantedRow> {};

TEST_P(PlantedFaults, AreFoundAndShrunk) {
  const PlantedFault fault = GetParam().fault;
  for (int seed = kFirstSeed; seed < kFirstSeed + kSeeds; ++seed) {
    const std::vector<Event> events = generate(static_cast<std::uint64_t>(seed), kSequenceLength);
    if (!run(events, fault)) continue;
    const std::vector<Event> shrunk =
        shrink(events, [fault](const std::vector<Event>& candidate) { return run(candidate, fault).has_value(); });
    EXPECT_TRUE(run(shrunk, fault)) << describe(shrunk);
    EXPECT_FALSE(run(shrunk)) << describe(shrunk);
    EXPECT_LE(shrunk.size(), 4u) << describe(shrunk);
    return;
  }
  FAIL() << "no seed of the slice shows the planted fault";
}

INSTANTIATE_TEST_SUITE_P(Model, PlantedFaults,
                         ::testing::Values(PlantedRow{"CommaDoesNothing", PlantedFault::CommaDoesNothing},
                                           PlantedRow{"RoundHalfAwayFromZero", PlantedFault::RoundHalfAwayFromZero},
                                           PlantedRow{"ClickRestoresNothing", PlantedFault::ClickRestoresNothing}),
                         torvelin::testing::RowName());

// --events=N [--seed=S] [--length=L]: the long run.
int longRun(long long events, std::uint64_t seed, int length) {
  const auto start = std::chrono::steady_clock::now();
  long long done = 0;
  std::uint64_t sequences = 0;
  for (; done < events; ++sequences) {
    const std::uint64_t current = seed + sequences;
    const std::vector<Event> sequence = generate(current, length);
    if (const std::optional<Failure> failure = run(sequence)) {
      std::fprintf(stderr, "FAILED\n%s", report(current, sequence, *failure).c_str());
      return EXIT_FAILURE;
    }
    done += static_cast<long long>(sequence.size());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("window property: %lld events in %llu sequences of %d (seeds %llu to %llu), %.2f s, %.0f events/s, no failure\n",
              done, static_cast<unsigned long long>(sequences), length, static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(seed + sequences - 1), seconds, static_cast<double>(done) / seconds);
  return EXIT_SUCCESS;
}

bool numberFlag(std::string_view argument, std::string_view name, long long& value) {
  if (!argument.starts_with(name)) return false;
  const std::string digits(argument.substr(name.size()));
  char* end = nullptr;
  value = std::strtoll(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || value < 1) {
    std::fprintf(stderr, "%.*s needs a positive whole number\n", static_cast<int>(name.size() - 1), name.data());
    std::exit(2);
  }
  return true;
}

}  // namespace
}  // namespace torvelin::property

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  long long events = 0, seed = 1, length = 2000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    using torvelin::property::numberFlag;
    if (!numberFlag(argument, "--events=", events) && !numberFlag(argument, "--seed=", seed) &&
        !numberFlag(argument, "--length=", length)) {
      std::fprintf(stderr, "unknown argument %s; use --events=N [--seed=S] [--length=L]\n", argv[i]);
      return 2;
    }
  }
  if (events > 0) {
    return torvelin::property::longRun(events, static_cast<std::uint64_t>(seed), static_cast<int>(length));
  }
  return RUN_ALL_TESTS();
}
