// The built program as a process: starting without a display, and ending on
// SIGINT or SIGTERM under an X server of the test's own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "tests/process/child_process.h"
#include "tests/support/row_name.h"

namespace torvelin::process {
namespace {

// Rows print by name in failure messages.
using torvelin::testing::PrintTo;

// The program with a clean toolkit environment: the default X11 platform,
// and a private runtime folder so that the toolkit has nothing to complain of.
Environment programEnvironment(const TempDir& dir, std::optional<std::string> display) {
  const std::filesystem::path runtime = dir.path() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  return {{"DISPLAY", std::move(display)},
          {"QT_QPA_PLATFORM", std::nullopt},
          {"XDG_SESSION_TYPE", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"XDG_RUNTIME_DIR", runtime.string()}};
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

struct NoDisplayRow {
  const char* name;
  enum class Display { Unset, NoServer, NotADisplayName } display;
  const char* expectedLine;  // "%s" stands for the display name
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayRow> {};

TEST_P(NoDisplay, SaysSoInOneLineAndExitsWithStatusOne) {
  const NoDisplayRow& row = GetParam();
  TempDir dir;
  std::optional<std::string> display;
  if (row.display == NoDisplayRow::Display::NoServer) display = unusedDisplay();
  if (row.display == NoDisplayRow::Display::NotADisplayName) display = "no-such-host-or-display";
  std::string expected = row.expectedLine;
  if (const auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, *display);

  Child program({TORVELIN_PROGRAM}, programEnvironment(dir, display), dir.path());
  const std::optional<int> status = program.waitForExit(60s);
  ASSERT_TRUE(status) << "still running a minute later";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << describeStatus(*status);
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
  TempDir dir;
  XServer server(dir.path());
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const Environment environment = programEnvironment(dir, server.display());

  Child program({TORVELIN_PROGRAM}, environment, dir.path());
  // Running means its window is on the screen.
  bool shown = false;
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       !shown && std::chrono::steady_clock::now() < deadline;) {
    const std::optional<std::string> windows = capture({"xdotool", "search", "--onlyvisible", "--name", "Torvelin"},
                                                       environment, dir.path(), 10s);
    shown = windows && !windows->empty();
    ASSERT_FALSE(program.waitForExit(0ms)) << "ended before its window showed: " << program.standardError();
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(shown) << "no window within a minute";

  ASSERT_EQ(kill(program.pid(), row.signal), 0);
  const std::optional<int> status = program.waitForExit(20s);
  ASSERT_TRUE(status) << "still running 20 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + row.signal) << describeStatus(*status);
  EXPECT_EQ(program.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(StopRow{"Terminate", SIGTERM}, StopRow{"Interrupt", SIGINT}),
                         torvelin::testing::RowName());

}  // namespace
}  // namespace torvelin::process
