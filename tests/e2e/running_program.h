#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screen_watch.h"
#include "tests/support/x/child_process.h"
#include "tests/support/x/xvfb_server.h"
#include "x_display.h"

namespace torvelin::e2e {

using torvelin::testing::ExitStatus;

// The program running on an Xvfb server of the test's own, its window mapped,
// with the pointer parked at the screen's bottom-right corner, well outside
// the window, so that the ticks keep their 500 ms until a test moves it in.
class RunningProgram : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;
  using Shown = ScreenWatch::Shown;

  static constexpr int kScreenWidth = 1280;  // px, leaves room right of and below the window
  static constexpr int kScreenHeight = 800;

  void SetUp() override;
  void TearDown() override;

  // Called once the server runs and before the program starts: a test may
  // set up the desktop through `session` and change the program's
  // `environment`.
  virtual void prepare(const torvelin::testing::XSession& /*session*/,
                       torvelin::testing::Environment& /*environment*/) {}

  // Helpers that cannot go on record a failure and end the test by throwing.

  // Runs xdotool on the test's display, for real (XTest) input.
  void xdotool(std::vector<std::string> arguments);
  // Moves the pointer to window pixel (x, y) and waits until it is there.
  void movePointer(int x, int y);
  // Presses and releases each key in turn, named as X keysyms ("comma",
  // "Escape"), all in one go.
  void pressKeys(const std::vector<std::string>& keysyms);

  // Waits for the first frame of the start-up run, then for the next tick
  // after it, so that a test starts right after a tick.
  Shown afterTick();

  // The picture that replaces `from`; there must be one soon.
  Shown nextChange(int from);
  // Whether `picture` stays on show, unchanged, for `duration`.
  ::testing::AssertionResult holds(int picture, std::chrono::milliseconds duration);

  std::optional<ExitStatus> waitForProgramExit(std::chrono::milliseconds timeout) {
    return program_->waitForExit(timeout);
  }

  pid_t programPid() const { return program_->pid(); }
  XDisplay& x() { return *display_; }
  xcb_window_t window() const { return window_; }
  ScreenWatch& watch() { return *watch_; }
  static const PictureCatalogue& catalogue();

 private:
  std::unique_ptr<torvelin::testing::XSession> session_;
  std::unique_ptr<XDisplay> display_;
  std::unique_ptr<torvelin::testing::ChildProcess> program_;  // ends before the server goes
  xcb_window_t window_ = XCB_NONE;
  std::unique_ptr<ScreenWatch> watch_;
};

}  // namespace torvelin::e2e
