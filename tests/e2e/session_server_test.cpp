// A server started for one session ends when its last client leaves, and the
// program may be its only client from the start: nothing the program does on
// its way up may leave the server without a client, or the toolkit would
// find it gone.

#include <xcb/xcb.h>

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/x/child_process.h"
#include "tests/support/x/private_runtime.h"
#include "tests/support/x/xvfb_server.h"
#include "x_display.h"

namespace torvelin::e2e {
namespace {

using namespace std::chrono_literals;
using torvelin::testing::ChildProcess;
using torvelin::testing::ExitStatus;
using torvelin::testing::TempDir;
using torvelin::testing::XvfbLastClient;
using torvelin::testing::XvfbServer;

// The program alone on the server for this long before anybody else connects:
// its start takes well under a second, under the sanitizers too.
constexpr auto kAlone = 2s;

TEST(SessionServer, ProgramStartsAsItsOnlyClientAndTheServerEndsAfterIt) {
  TempDir dir("torvelin-session");
  XvfbServer server(1280, 1024, torvelin::testing::privateRuntime(dir.path()), {}, XvfbLastClient::EndsServer);
  ChildProcess program({TORVELIN_PROGRAM},
                       {.environment = torvelin::testing::defaultPlatform(dir.path(), server.display()),
                        .captureOutput = true,
                        .captureError = true});

  const std::optional<ExitStatus> early = program.waitForExit(kAlone);
  ASSERT_FALSE(early) << "ended while starting, " << describe(*early) << ": " << program.standardError();
  ASSERT_FALSE(server.waitForExit(0ms)) << "the server ended while the program started";
  {
    XDisplay x(server.display());
    const std::optional<xcb_window_t> window = x.waitForWindow(program.pid(), 30s);
    ASSERT_TRUE(window) << "no window: " << program.standardError();
    x.sendCloseRequest(*window);
    const std::optional<ExitStatus> status = program.waitForExit(10s);
    ASSERT_TRUE(status) << "still running after the close request";
    EXPECT_TRUE(status->ok()) << describe(*status);
  }
  // The test's own connection was the last one: the server ends, as it was
  // started to.
  EXPECT_TRUE(server.waitForExit(10s)) << "the server did not end with its last client";
  EXPECT_EQ(program.standardError(), "");
}

}  // namespace
}  // namespace torvelin::e2e
