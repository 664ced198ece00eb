#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/x/child_process.h"
#include "tests/support/x/private_runtime.h"

namespace torvelin::testing {

// The colour of an Xvfb server's screen.
struct XvfbColour {
  int depth = 24;         // bits a pixel
  int visualClass = -1;   // of the default visual, as X numbers them (4 TrueColor,
                          // 5 DirectColor); -1: the server's choice for the depth
};

// What the server does when its last client leaves: keeps all as it is, or
// ends, as a server started for one program's session does.
enum class XvfbLastClient { Stays, EndsServer };

// An Xvfb server of its own on a display number it picked itself among the
// free ones (-displayfd), so that parallel tests never race for a display.
// It accepts connections once the constructor returns, dies with the thread
// that started it, and is gone after the destructor.
class XvfbServer {
 public:
  // One screen of `width` × `height` pixels in `colour`; `environment`
  // changes the server's environment. Throws, with what the server wrote, if
  // it does not come up within 30 s.
  XvfbServer(int width, int height, const Environment& environment = {}, XvfbColour colour = {},
             XvfbLastClient lastClient = XvfbLastClient::Stays);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const { return process_->pid(); }
  // The server's status once it has ended, waiting up to `timeout`.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout) { return process_->waitForExit(timeout); }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string display_;
};

// An Xvfb server and a private runtime folder for the programs shown on it,
// both gone after the destructor.
class XSession {
 public:
  // `prefix` names the runtime folder, for telling leftovers apart.
  XSession(int width, int height, const std::string& prefix, XvfbColour colour = {});

  const XvfbServer& server() const { return server_; }
  const std::string& display() const { return server_.display(); }

  // For a program to show on this server through the toolkit's X11
  // platform, with the private runtime (see privateRuntime()).
  Environment environment() const;

 private:
  TempDir runtimeDir_;  // outlives the server
  XvfbServer server_;
};

}  // namespace torvelin::testing
