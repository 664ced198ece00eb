// The built program as a process: starting without a display, and ending on
// SIGINT or SIGTERM under an X server of the test's own.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/row_name.h"
#include "tests/support/x/child_process.h"
#include "tests/support/x/private_runtime.h"
#include "tests/support/x/xvfb_server.h"

namespace torvelin::process {
namespace {

using namespace std::chrono_literals;
using torvelin::testing::ChildProcess;
using torvelin::testing::Environment;
using torvelin::testing::ExitStatus;
using torvelin::testing::TempDir;
using torvelin::testing::XvfbServer;

// Rows print by name in failure messages.
using torvelin::testing::PrintTo;

// The program with a clean toolkit environment: the default X11 platform, and
// the private folder as its runtime folder so that the toolkit has nothing to
// complain of.
Environment programEnvironment(const TempDir& dir, std::optional<std::string> display) {
  Environment environment = torvelin::testing::privateRuntime(dir.path());
  environment.insert({{"DISPLAY", std::move(display)},
                      {"QT_QPA_PLATFORM", std::nullopt},
                      {"XDG_SESSION_TYPE", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt}});
  return environment;
}

// The program with its standard output and error kept for the assertions.
ChildProcess::Options programOptions(Environment environment) {
  return {.environment = std::move(environment), .captureOutput = true, .captureError = true};
}

// A display number no server holds now: no lock file, no socket.
std::string unusedDisplay() {
  for (int number = 1000 + static_cast<int>(getpid() % 4000);; ++number) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X" + n + "-lock") && !std::filesystem::exists("/tmp/.X11-unix/X" + n)) {
      return ":" + n;
    }
  }
}

struct NoDisplayRow {
  const char* name;
  enum class Display { Unset, NoServer, NotADisplayName } display;
  const char* expectedLine;  // "%s" stands for the display name
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayRow> {};

TEST_P(NoDisplay, SaysSoInOneLineAndExitsWithStatusOne) {
  const NoDisplayRow& row = GetParam();
  TempDir dir("torvelin-process");
  std::optional<std::string> display;
  if (row.display == NoDisplayRow::Display::NoServer) display = unusedDisplay();
  if (row.display == NoDisplayRow::Display::NotADisplayName) display = "no-such-host-or-display";
  std::string expected = row.expectedLine;
  if (const auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, *display);

  ChildProcess program({TORVELIN_PROGRAM}, programOptions(programEnvironment(dir, display)));
  const std::optional<ExitStatus> status = program.waitForExit(60s);
  ASSERT_TRUE(status) << "still running a minute later";
  EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
  EXPECT_EQ(program.standardError(), expected + "\n");
  EXPECT_EQ(program.standardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Start, NoDisplay,
    ::testing::Values(
        NoDisplayRow{"DisplayUnset", NoDisplayRow::Display::Unset,
                     "Torvelin2: cannot open a display: DISPLAY is not set"},
        NoDisplayRow{"NoServerOnTheDisplay", NoDisplayRow::Display::NoServer,
                     "Torvelin2: cannot open the display '%s'"},
        NoDisplayRow{"NotADisplayName", NoDisplayRow::Display::NotADisplayName,
                     "Torvelin2: cannot open the display '%s'"}),
    torvelin::testing::RowName());

struct StopRow {
  const char* name;
  int signal;
};

class StopSignal : public ::testing::TestWithParam<StopRow> {};

// The signal goes through the window's quit, so the program ends as for ESC,
// quietly, with 128 + the signal's number as its status.
TEST_P(StopSignal, EndsTheProgramQuietlyWith128PlusTheSignal) {
  const StopRow& row = GetParam();
  TempDir dir("torvelin-process");
  std::optional<XvfbServer> server;
  try {
    server.emplace(1280, 1024);
  } catch (const std::exception& error) {
    FAIL() << "Xvfb did not start: " << error.what();
  }
  const Environment environment = programEnvironment(dir, server->display());

  ChildProcess program({TORVELIN_PROGRAM}, programOptions(environment));
  // Running means its window is on the screen.
  bool shown = false;
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       !shown && std::chrono::steady_clock::now() < deadline;) {
    const torvelin::testing::CommandResult windows = torvelin::testing::runCommand(
        {"xdotool", "search", "--onlyvisible", "--name", "Torvelin"}, environment, 10s);
    shown = windows.status.ok() && !windows.standardOutput.empty();
    ASSERT_FALSE(program.waitForExit(0ms)) << "ended before its window showed: " << program.standardError();
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(shown) << "no window within a minute";

  ASSERT_EQ(kill(program.pid(), row.signal), 0);
  const std::optional<ExitStatus> status = program.waitForExit(20s);
  ASSERT_TRUE(status) << "still running 20 s after the signal";
  EXPECT_TRUE(status->exitedWith(128 + row.signal)) << describe(*status);
  EXPECT_EQ(program.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(StopRow{"Terminate", SIGTERM}, StopRow{"Interrupt", SIGINT}),
                         torvelin::testing::RowName());

}  // namespace
}  // namespace torvelin::process
