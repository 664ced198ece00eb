// A run-time error that leaves a handler, with the platform's own report: the
// window stops at once, exactly one message shows, on standard error and in
// one message box, nothing ticks or takes input behind the box, and the
// program ends with status 1 once the box is dismissed.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/row_name.h"
#include "tests/support/fail/fail_environment.h"
#include "tests/support/x/child_process.h"
#include "tests/support/x/xvfb_server.h"
#include "window/layout/window_description.h"
#include "x_display.h"

namespace torvelin::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using torvelin::testing::ChildProcess;
using torvelin::testing::CommandResult;
using torvelin::testing::Environment;
using torvelin::testing::ExitStatus;
using torvelin::testing::XSession;
// Rows print by name in failure messages.
using torvelin::testing::PrintTo;

constexpr int kScreenWidth = 1280;   // px
constexpr int kScreenHeight = 1024;  // px
constexpr int kClientHeight = layout::pixels(layout::kClientHeight);  // px
// Generous: the sanitizer build starts slowly on a loaded machine.
constexpr std::chrono::seconds kStartTimeout{30};
// Three of the window's 500 ms ticks, and well over a thousand at 1 ms.
constexpr std::chrono::milliseconds kHoldSpan{1500};

struct ErrorRow {
  const char* name;
  // The built program under the failing-call library, which then fails the
  // timer's call when the pointer's first move asks for a new interval; or
  // the test program whose tick fails right after the activation.
  bool programUnderFailingCall;
  const char* message;  // what the one line on standard error holds
};

class RunTimeError : public ::testing::TestWithParam<ErrorRow> {
 protected:
  void SetUp() override {
    session_ = std::make_unique<XSession>(kScreenWidth, kScreenHeight, "torvelin-error");
    display_ = std::make_unique<XDisplay>(session_->display());
    xdotool({"mousemove", "--sync", std::to_string(kScreenWidth - 1), std::to_string(kScreenHeight - 1)});
  }

  void TearDown() override {
    program_.reset();
    display_.reset();
    session_.reset();
  }

  void start(const ErrorRow& row) {
    Environment environment = session_->environment();
    std::string program = TORVELIN_FAILING_TICK_PROGRAM;
    if (row.programUnderFailingCall) {
      program = TORVELIN_PROGRAM;
      torvelin::testing::failCalls(environment, TORVELIN_FAIL_SHIM, "timerfd_settime:2");
    }
    program_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{program},
        ChildProcess::Options{.environment = environment, .captureOutput = true, .captureError = true});
  }

  bool xdotool(std::vector<std::string> arguments) {
    std::vector<std::string> command{TORVELIN_XDOTOOL};
    command.reserve(1 + arguments.size());
    for (std::string& argument : arguments) command.push_back(std::move(argument));
    const CommandResult result = torvelin::testing::runCommand(command, session_->environment());
    EXPECT_TRUE(result.status.ok()) << "xdotool " << command.at(1) << ": " << describe(result.status) << "\n"
                                    << result.standardError;
    return result.status.ok();
  }

  // The program's windows: its main window by its caption, and the others.
  struct Windows {
    std::optional<xcb_window_t> main;
    std::vector<xcb_window_t> others;
  };
  Windows windows() {
    Windows found;
    for (const xcb_window_t window : display_->viewableWindows(program_->pid())) {
      if (display_->textProperty(window, "WM_NAME") == std::string(layout::kCaption)) {
        found.main = window;
      } else {
        found.others.push_back(window);
      }
    }
    return found;
  }

  // Waits until `ready` holds, giving up after `timeout`.
  template <class Ready>
  bool waitUntil(Ready ready, std::chrono::milliseconds timeout) {
    for (const Clock::time_point deadline = Clock::now() + timeout; !ready();) {
      if (Clock::now() >= deadline || program_->waitForExit(0ms)) return ready();
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // A spread of the main window's first `height` rows, to tell whether what
  // it shows changes.
  Grab grabMain(xcb_window_t window, int height) {
    std::vector<int> rows;
    for (int y = 0; y < height; y += 4) rows.push_back(y);
    return display_->grab(window, layout::pixels(layout::kClientWidth), rows);
  }

  std::unique_ptr<XSession> session_;
  std::unique_ptr<XDisplay> display_;
  std::unique_ptr<ChildProcess> program_;  // ends before the server goes
};

TEST_P(RunTimeError, StopsTheWindowShowsOneMessageAndExitsWithStatusOneOnceDismissed) {
  const ErrorRow& row = GetParam();
  start(row);
  ASSERT_TRUE(waitUntil([&] { return windows().main.has_value(); }, kStartTimeout))
      << "no window: " << program_->standardError();
  const xcb_window_t main = *windows().main;
  if (row.programUnderFailingCall) {
    const XDisplay::Geometry place = display_->geometry(main);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(place.x + 300), std::to_string(place.y + 200)}));
  }

  ASSERT_TRUE(waitUntil([&] { return !windows().others.empty(); }, kStartTimeout))
      << "no message box; standard error: " << program_->standardError();
  const xcb_window_t box = windows().others.front();
  // What the main window shows is read above the box, which stays where it
  // is: moving it would have the window repaint what the box uncovers.
  const int rowsAboveTheBox =
      std::min(kClientHeight, display_->geometry(box).y - display_->geometry(main).y);
  ASSERT_GE(rowsAboveTheBox, kClientHeight / 2) << "the box hides too much of the window";
  if (!row.programUnderFailingCall) {
    // Sent once the window has ended, which it must have done by now.
    EXPECT_TRUE(waitUntil([&] { return program_->standardOutput().find("events sent") != std::string::npos; }, 5s))
        << "the window did not end at the error";
  }

  // Real input behind the box, then nothing may change for several ticks.
  const Grab before = grabMain(main, rowsAboveTheBox);
  const XDisplay::Geometry place = display_->geometry(main);
  EXPECT_TRUE(xdotool({"mousemove", std::to_string(place.x + 100), std::to_string(place.y + 100)}));
  EXPECT_TRUE(xdotool({"click", "1"}));
  EXPECT_TRUE(xdotool({"mousemove", std::to_string(place.x + 400), std::to_string(place.y + 300)}));
  EXPECT_TRUE(xdotool({"key", "comma", "period"}));
  int changes = 0;
  std::size_t mostBoxes = 0;
  for (const Clock::time_point end = Clock::now() + kHoldSpan; Clock::now() < end;) {
    if (grabMain(main, rowsAboveTheBox).pixels != before.pixels) ++changes;
    mostBoxes = std::max(mostBoxes, windows().others.size());
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(changes, 0) << "the window changed behind the message box";
  EXPECT_EQ(mostBoxes, 1u) << "more than one message box";
  EXPECT_EQ(program_->standardOutput().find("handler ran"), std::string::npos) << program_->standardOutput();

  // One line, and the program waits for the box.
  const std::string error = program_->standardError();
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_TRUE(error.starts_with("Torvelin2: Run-time error: ")) << error;
  EXPECT_NE(error.find(row.message), std::string::npos) << error;
  ASSERT_FALSE(program_->waitForExit(0ms)) << "ended before the box was dismissed";

  ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(box)}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  const std::optional<ExitStatus> status = program_->waitForExit(10s);
  ASSERT_TRUE(status.has_value()) << "still running 10 s after the box was dismissed";
  EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunTimeError,
    ::testing::Values(ErrorRow{"TimerCallFails", true, "timerfd_settime"},
                      ErrorRow{"TickIndexOutOfRange", false, "out of range"}),
    torvelin::testing::RowName());

}  // namespace
}  // namespace torvelin::e2e
