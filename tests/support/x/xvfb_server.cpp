#include "tests/support/x/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#ifndef TORVELIN_XVFB
#define TORVELIN_XVFB "Xvfb"
#endif

namespace torvelin::testing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStartTimeout{30'000};

// Closes a descriptor when it goes.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads `readable` up to a newline, until `deadline`; empty if the other end
// closed first or the time ran out.
std::string readLine(int readable, Clock::time_point deadline) {
  std::string line;
  while (line.empty() || line.back() != '\n') {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return {};
    pollfd ready{readable, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return {};
    char buffer[16];
    const ssize_t got = ::read(readable, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    line.append(buffer, static_cast<std::size_t>(got));
  }
  line.pop_back();
  return line;
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, const Environment& environment, XvfbColour colour,
                       XvfbLastClient lastClient) {
  // The server writes the display number it took, then a newline, to this
  // pipe once it accepts connections.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  const Fd readEnd{ends[0]};
  {
    const Fd writeEnd{ends[1]};
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(colour.depth);
    std::vector<std::string> arguments{TORVELIN_XVFB, "-displayfd", std::to_string(ends[1]), "-screen", "0", screen,
                                       "-nolisten", "tcp",
                                       lastClient == XvfbLastClient::Stays ? "-noreset" : "-terminate"};
    if (colour.visualClass >= 0) arguments.insert(arguments.end(), {"-cc", std::to_string(colour.visualClass)});
    // Its stderr is kept: notes on display numbers already taken are of no
    // interest, unless the server does not come up.
    process_ = std::make_unique<ChildProcess>(
        std::move(arguments),
        ChildProcess::Options{.environment = environment, .captureError = true, .inheritFd = ends[1]});
  }  // only the server holds the write end now: it closes if the server ends

  const std::string number = readLine(readEnd.fd, Clock::now() + kStartTimeout);
  if (number.empty()) {
    std::string why = "Xvfb did not come up within 30 s";
    if (const std::optional<ExitStatus> status = process_->waitForExit(milliseconds(1000))) {
      why = "Xvfb ended before taking a display (" + describe(*status) + ")";
    }
    process_->stop();
    throw std::runtime_error(why + ": " + process_->standardError());
  }
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() = default;  // SIGTERM through the ChildProcess: the server removes its lock and socket

XSession::XSession(int width, int height, const std::string& prefix, XvfbColour colour)
    : runtimeDir_(prefix), server_(width, height, privateRuntime(runtimeDir_.path()), colour) {}

Environment XSession::environment() const {
  Environment environment = privateRuntime(runtimeDir_.path());
  environment["QT_QPA_PLATFORM"] = "xcb";
  environment["DISPLAY"] = server_.display();
  return environment;
}

}  // namespace torvelin::testing
