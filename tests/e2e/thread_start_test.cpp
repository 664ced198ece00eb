// The program when the system refuses some of the threads it asks for at
// start-up (a limit on processes or on address space): the pictures decode on
// the threads it has, and the window runs and quits as always.

#include <cstdlib>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/frame_set.h"
#include "running_program.h"
#include "tests/support/fail/fail_environment.h"
#include "tests/support/row_name.h"

namespace torvelin::e2e {
namespace {

constexpr std::chrono::seconds kExitTimeout{5};

struct RefusalRow {
  const char* name;
  // Which calls of pthread_create fail (see the fail shim). The picture
  // decoders are the first threads the program starts, at least one and one
  // for each core but one, before the toolkit starts any of its own.
  const char* failing;
  std::size_t decodersNeeded;  // for the failing call to be a decoder's
};
void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class ThreadsRefused : public RunningProgram, public ::testing::WithParamInterface<RefusalRow> {
 protected:
  void SetUp() override {
    if (holderDecodeWorkers() < GetParam().decodersNeeded) {
      GTEST_SKIP() << "the program starts fewer decoders than this row needs on this machine";
    }
    RunningProgram::SetUp();
  }

  void prepare(const torvelin::testing::XSession& /*session*/,
               torvelin::testing::Environment& environment) override {
    torvelin::testing::failCalls(environment, TORVELIN_FAIL_SHIM, GetParam().failing);
  }
};

TEST_P(ThreadsRefused, PicturesStillShowAndEscapeEndsTheProgram) {
  const Shown first = afterTick();
  EXPECT_GE(first.picture, 1);
  EXPECT_EQ(nextChange(first.picture).picture, frameAfter(first.picture, 1));
  EXPECT_GE(watch().wholeAreaPicture(), 1);

  ASSERT_TRUE(x().waitForFocus(window(), std::chrono::seconds(10)));
  pressKeys({"Escape"});
  const std::optional<ExitStatus> status = waitForProgramExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running " << kExitTimeout.count() << " s after ESC";
  EXPECT_TRUE(status->ok()) << describe(*status);
}

INSTANTIATE_TEST_SUITE_P(
    Start, ThreadsRefused,
    ::testing::Values(RefusalRow{"no_decoder_starts", "pthread_create:1-1", 1},
                      RefusalRow{"the_second_decoder_does_not_start", "pthread_create:2-2", 2}),
    testing::RowName());

}  // namespace
}  // namespace torvelin::e2e
