// The ways out: ESC, a double-click, a close request from the window system,
// and another client destroying the window outright. Each ends the program at
// once with status 0.

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "running_program.h"
#include "tests/support/row_name.h"

namespace torvelin::e2e {
namespace {

// Promptly: quitting does no more than leave the event loop.
constexpr std::chrono::seconds kExitTimeout{5};

class Quitting;
struct QuitRow {
  const char* name;
  std::function<void(Quitting&)> act;
};
void PrintTo(const QuitRow& row, std::ostream* out) { *out << row.name; }

class Quitting : public RunningProgram, public ::testing::WithParamInterface<QuitRow> {
 public:
  void escape() {
    ASSERT_TRUE(x().waitForFocus(window(), std::chrono::seconds(10)));
    pressKeys({"Escape"});
  }
  void doubleClick() {
    movePointer(500, 300);
    xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
  }
  void closeRequest() { x().sendCloseRequest(window()); }
  // XDestroyWindow, with no close request first.
  void destroyedByAnotherClient() { xdotool({"windowclose", std::to_string(window())}); }
};

TEST_P(Quitting, EndsTheProgramWithStatusZero) {
  afterTick();  // fully started: activated and ticking
  GetParam().act(*this);
  const std::optional<ExitStatus> status = waitForProgramExit(kExitTimeout);
  ASSERT_TRUE(status.has_value()) << "still running " << kExitTimeout.count() << " s later";
  EXPECT_TRUE(status->ok()) << describe(*status);
}

INSTANTIATE_TEST_SUITE_P(Ways, Quitting,
                         ::testing::Values(QuitRow{"escape_key", &Quitting::escape},
                                           QuitRow{"double_click", &Quitting::doubleClick},
                                           QuitRow{"close_request", &Quitting::closeRequest},
                                           QuitRow{"window_destroyed", &Quitting::destroyedByAnotherClient}),
                         testing::RowName());

}  // namespace
}  // namespace torvelin::e2e
