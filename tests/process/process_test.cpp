// The built program as a process: starting without a display, and ending on
// SIGINT or SIGTERM under an X server of the test's own, also when its event
// loop cannot run the quit.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/row_name.h"
#include "tests/support/fail/fail_environment.h"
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
  return torvelin::testing::defaultPlatform(dir.path(), std::move(display));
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
  enum class Display { Unset, Empty, NoServer, NotADisplayName } display;
  // The toolkit's choice of platform; nullptr leaves a variable unset.
  const char* platform;        // QT_QPA_PLATFORM
  const char* sessionType;     // XDG_SESSION_TYPE
  const char* waylandDisplay;  // WAYLAND_DISPLAY
  const char* expectedLine;    // "%s" stands for the display name
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayRow> {};

// Whenever the toolkit would find no display it can use, one line says why
// and the status is 1: no page of advice, no abort.
TEST_P(NoDisplay, SaysSoInOneLineAndExitsWithStatusOne) {
  const NoDisplayRow& row = GetParam();
  TempDir dir("torvelin-process");
  std::optional<std::string> display;
  if (row.display == NoDisplayRow::Display::Empty) display = "";
  if (row.display == NoDisplayRow::Display::NoServer) display = unusedDisplay();
  if (row.display == NoDisplayRow::Display::NotADisplayName) display = "no-such-host-or-display";
  std::string expected = row.expectedLine;
  if (const auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, *display);
  Environment environment = programEnvironment(dir, display);
  const auto setIfGiven = [&environment](const char* name, const char* value) {
    if (value != nullptr) environment[name] = value;
  };
  setIfGiven("QT_QPA_PLATFORM", row.platform);
  setIfGiven("XDG_SESSION_TYPE", row.sessionType);
  setIfGiven("WAYLAND_DISPLAY", row.waylandDisplay);

  ChildProcess program({TORVELIN_PROGRAM}, programOptions(environment));
  const std::optional<ExitStatus> status = program.waitForExit(60s);
  ASSERT_TRUE(status) << "still running a minute later";
  EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
  EXPECT_EQ(program.standardError(), expected + "\n");
  EXPECT_EQ(program.standardOutput(), "");
}

constexpr const char* kNotSet = "Torvelin2: cannot open a display: DISPLAY is not set";
using Display = NoDisplayRow::Display;

INSTANTIATE_TEST_SUITE_P(
    Start, NoDisplay,
    ::testing::Values(
        NoDisplayRow{"DisplayUnset", Display::Unset, nullptr, nullptr, nullptr, kNotSet},
        NoDisplayRow{"DisplayEmpty", Display::Empty, nullptr, nullptr, nullptr, kNotSet},
        NoDisplayRow{"NoServerOnTheDisplay", Display::NoServer, nullptr, nullptr, nullptr,
                     "Torvelin2: cannot open the display '%s'"},
        NoDisplayRow{"NotADisplayName", Display::NotADisplayName, nullptr, nullptr, nullptr,
                     "Torvelin2: cannot open the display '%s'"},
        // The toolkit matches platform names in any case, and takes options
        // after a ':'.
        NoDisplayRow{"PlatformInCapitals", Display::Unset, "XCB", nullptr, nullptr, kNotSet},
        NoDisplayRow{"PlatformWithOptions", Display::Unset, "xcb:nograb", nullptr, nullptr, kNotSet},
        // It tries a list in turn, passing over names it has no plugin for.
        NoDisplayRow{"UnknownPlatformThenX11", Display::Unset, "no-such-platform;xcb", nullptr, nullptr, kNotSet},
        NoDisplayRow{"UnknownPlatform", Display::Unset, "no-such-platform", nullptr, nullptr,
                     "Torvelin2: cannot open a display: no platform 'no-such-platform' is installed"},
        NoDisplayRow{"NoPlatformNamed", Display::Unset, ";", nullptr, nullptr,
                     "Torvelin2: cannot open a display: QT_QPA_PLATFORM names no platform"},
        // A Wayland session makes the toolkit try Wayland first, then X11.
        NoDisplayRow{"WaylandSessionAnnounced", Display::Unset, nullptr, "wayland", nullptr, kNotSet},
        NoDisplayRow{"WaylandDisplaySet", Display::Unset, nullptr, nullptr, "wayland-0", kNotSet}),
    torvelin::testing::RowName());

struct WaylandRow {
  const char* name;
  const char* platform;     // QT_QPA_PLATFORM; nullptr leaves it unset
  const char* sessionType;  // XDG_SESSION_TYPE; nullptr leaves it unset
  const char* expectedLine;  // "%s" stands for the runtime folder
};

class WaylandInstalled : public ::testing::TestWithParam<WaylandRow> {};

// Where the toolkit has a Wayland platform, it fails to start it when no
// compositor listens in the runtime folder; the check tells so as well.
TEST_P(WaylandInstalled, WithoutACompositorSaysSoInOneLine) {
  const WaylandRow& row = GetParam();
  TempDir dir("torvelin-process");
  Environment environment = programEnvironment(dir, std::nullopt);
  environment["QT_QPA_PLATFORM_PLUGIN_PATH"] = TORVELIN_FAKE_PLATFORMS;
  if (row.platform != nullptr) environment["QT_QPA_PLATFORM"] = row.platform;
  if (row.sessionType != nullptr) environment["XDG_SESSION_TYPE"] = row.sessionType;
  std::string expected = row.expectedLine;
  if (const auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, dir.path().string());

  ChildProcess program({TORVELIN_PROGRAM}, programOptions(environment));
  const std::optional<ExitStatus> status = program.waitForExit(60s);
  ASSERT_TRUE(status) << "still running a minute later";
  EXPECT_TRUE(status->exitedWith(1)) << describe(*status);
  EXPECT_EQ(program.standardError(), expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Start, WaylandInstalled,
    ::testing::Values(WaylandRow{"WaylandAskedFor", "wayland", nullptr,
                                 "Torvelin2: cannot open a display: no Wayland compositor at '%s/wayland-0'"},
                      // Then X11, which has no display either: that is what it says.
                      WaylandRow{"WaylandSession", nullptr, "wayland", kNotSet}),
    torvelin::testing::RowName());

struct ToolkitChoiceRow {
  const char* name;
  const char* platform;  // QT_QPA_PLATFORM
};

class ToolkitChoice : public ::testing::TestWithParam<ToolkitChoiceRow> {};

// A platform the check cannot look into is the toolkit's to start, also when
// X11 before it in the list has no display: the program runs on it.
TEST_P(ToolkitChoice, StartsWithoutADisplay) {
  TempDir dir("torvelin-process");
  Environment environment = programEnvironment(dir, std::nullopt);
  environment["QT_QPA_PLATFORM"] = GetParam().platform;

  ChildProcess program({TORVELIN_PROGRAM}, programOptions(environment));
  // The check ends the program within milliseconds when it refuses.
  const std::optional<ExitStatus> status = program.waitForExit(3s);
  EXPECT_FALSE(status) << describe(*status) << ": " << program.standardError();
}

INSTANTIATE_TEST_SUITE_P(Start, ToolkitChoice,
                         ::testing::Values(ToolkitChoiceRow{"Offscreen", "offscreen"},
                                           ToolkitChoiceRow{"OffscreenAfterX11", "xcb;offscreen"}),
                         torvelin::testing::RowName());

// Waits until the program's window is on the screen.
::testing::AssertionResult waitUntilShown(ChildProcess& program, const Environment& environment) {
  for (const auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
    const torvelin::testing::CommandResult windows = torvelin::testing::runCommand(
        {"xdotool", "search", "--onlyvisible", "--name", "Torvelin"}, environment, 10s);
    if (windows.status.ok() && !windows.standardOutput.empty()) return ::testing::AssertionSuccess();
    if (program.waitForExit(0ms)) {
      return ::testing::AssertionFailure() << "ended before its window showed: " << program.standardError();
    }
    std::this_thread::sleep_for(50ms);
  }
  return ::testing::AssertionFailure() << "no window within a minute";
}

std::optional<XvfbServer> startServer() {
  try {
    return std::optional<XvfbServer>(std::in_place, 1280, 1024);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "Xvfb did not start: " << error.what();
    return std::nullopt;
  }
}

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
  std::optional<XvfbServer> server = startServer();
  ASSERT_TRUE(server);
  const Environment environment = programEnvironment(dir, server->display());

  ChildProcess program({TORVELIN_PROGRAM}, programOptions(environment));
  ASSERT_TRUE(waitUntilShown(program, environment));

  ASSERT_EQ(kill(program.pid(), row.signal), 0);
  const std::optional<ExitStatus> status = program.waitForExit(20s);
  ASSERT_TRUE(status) << "still running 20 s after the signal";
  EXPECT_TRUE(status->exitedWith(128 + row.signal)) << describe(*status);
  EXPECT_EQ(program.standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(StopRow{"Terminate", SIGTERM}, StopRow{"Interrupt", SIGINT}),
                         torvelin::testing::RowName());

// A session bus that takes connections and never answers them. The toolkit's
// accessibility bridge connects to it when the window is shown and waits for
// an answer on the main thread, so the event loop never starts.
class SilentBus {
 public:
  explicit SilentBus(const std::filesystem::path& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (fd_ < 0 || text.size() >= sizeof address.sun_path) throw std::runtime_error("no socket for the bus");
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
      ::close(fd_);
      throw std::runtime_error("bus socket " + text + ": " + std::strerror(errno));
    }
  }
  ~SilentBus() { ::close(fd_); }
  SilentBus(const SilentBus&) = delete;
  SilentBus& operator=(const SilentBus&) = delete;

  std::string address() const { return "unix:path=" + path_.string(); }

  // Whether a client is waiting to be taken within `timeout`; it never is.
  bool waitForClient(std::chrono::milliseconds timeout) const {
    pollfd waiting{fd_, POLLIN, 0};
    return ::poll(&waiting, 1, static_cast<int>(timeout.count())) == 1;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Whether `signal`, sent to the whole process, is still waiting for a thread
// of `pid` to take it.
bool stillPending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) == 0) {
      const std::uint64_t pending = std::stoull(line.substr(7), nullptr, 16);
      return (pending >> (signal - 1) & 1u) != 0;
    }
  }
  return false;  // gone
}

// Waits until `text` shows in what `program` wrote to stderr.
::testing::AssertionResult waitForError(ChildProcess& program, const std::string& text) {
  for (const auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
    if (program.standardError().find(text) != std::string::npos) return ::testing::AssertionSuccess();
    if (const std::optional<ExitStatus> status = program.waitForExit(20ms)) {
      return ::testing::AssertionFailure() << "ended (" << describe(*status) << ") without writing " << text
                                           << ": " << program.standardError();
    }
  }
  return ::testing::AssertionFailure() << "no " << text << " within a minute: " << program.standardError();
}

struct StuckRow {
  const char* name;
  // Why the event loop cannot run the quit.
  enum class Stuck {
    MainThreadBlocked,  // at show, on a session bus that never answers
    StartUpError,       // the window could not be built: the error box is up
  } stuck;
  std::vector<int> signals;  // sent in turn, each once the one before was taken
  int killedBy;
};

class StuckProgram : public ::testing::TestWithParam<StuckRow> {};

// Where the quit cannot run, a stop signal takes its default action: at once
// when no loop watches for it (the window was never built), within a second
// when the loop does not get to it (a blocked main thread), and at once for a
// second signal. The program is killed by the signal, as the shell expects of
// a stop it could not handle; without this it ran on until the bus went away
// or the box was dismissed.
TEST_P(StuckProgram, StopSignalTakesItsDefaultAction) {
  const StuckRow& row = GetParam();
  TempDir dir("torvelin-process");
  std::optional<XvfbServer> server = startServer();
  ASSERT_TRUE(server);
  Environment environment = programEnvironment(dir, server->display());
  std::optional<SilentBus> bus;
  if (row.stuck == StuckRow::Stuck::MainThreadBlocked) {
    bus.emplace(dir.path() / "silent-bus");
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
  } else {
    // Building the window's timer fails.
    torvelin::testing::failCalls(environment, TORVELIN_FAIL_SHIM, "timerfd_create:1");
  }

  ChildProcess program({TORVELIN_PROGRAM}, programOptions(environment));
  if (bus) {
    ASSERT_TRUE(bus->waitForClient(60s)) << "never connected to the bus: " << program.standardError();
  } else {
    ASSERT_TRUE(waitForError(program, "Run-time error"));
  }
  ASSERT_FALSE(program.waitForExit(0ms)) << "ended before the signal: " << program.standardError();

  for (std::size_t i = 0; i < row.signals.size(); ++i) {
    if (i > 0) {
      for (const auto deadline = std::chrono::steady_clock::now() + 5s;
           stillPending(program.pid(), row.signals[i - 1]) && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(1ms);
      }
    }
    ASSERT_EQ(kill(program.pid(), row.signals[i]), 0);
  }
  // Well under what the bus or the box would hold it for, with room for a
  // loaded machine.
  const std::optional<ExitStatus> status = program.waitForExit(10s);
  ASSERT_TRUE(status) << "still running 10 s after the signal";
  EXPECT_FALSE(status->exited) << describe(*status);
  EXPECT_EQ(status->signal, row.killedBy) << describe(*status);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StuckProgram,
    ::testing::Values(
        StuckRow{"InterruptWhileTheMainThreadIsBlocked", StuckRow::Stuck::MainThreadBlocked, {SIGINT}, SIGINT},
        // The first would end it a second later, by SIGINT.
        StuckRow{"SecondSignalEndsItAtOnce", StuckRow::Stuck::MainThreadBlocked, {SIGINT, SIGTERM}, SIGTERM},
        StuckRow{"TerminateDuringTheStartUpErrorBox", StuckRow::Stuck::StartUpError, {SIGTERM}, SIGTERM}),
    torvelin::testing::RowName());

// Started with SIGINT ignored, as a shell starts a background job, the
// program leaves it ignored; SIGTERM still ends it the normal way.
TEST(IgnoredAtStart, InterruptStaysIgnored) {
  TempDir dir("torvelin-process");
  std::optional<XvfbServer> server = startServer();
  ASSERT_TRUE(server);
  const Environment environment = programEnvironment(dir, server->display());
  ChildProcess::Options options = programOptions(environment);
  options.ignoredSignals = {SIGINT};

  ChildProcess program({TORVELIN_PROGRAM}, options);
  ASSERT_TRUE(waitUntilShown(program, environment));

  ASSERT_EQ(kill(program.pid(), SIGINT), 0);
  // Longer than a stop signal would take by any path.
  const std::optional<ExitStatus> early = program.waitForExit(3s);
  EXPECT_FALSE(early) << "SIGINT ended it: " << describe(*early);
  if (early) return;

  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  const std::optional<ExitStatus> status = program.waitForExit(20s);
  ASSERT_TRUE(status) << "still running 20 s after SIGTERM";
  EXPECT_TRUE(status->exitedWith(128 + SIGTERM)) << describe(*status);
  EXPECT_EQ(program.standardError(), "");
}

}  // namespace
}  // namespace torvelin::process
