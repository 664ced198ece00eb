#include "bench/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace torvelin::bench {

namespace {

constexpr int kStartTimeoutMs = 10'000;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("Xvfb: " + what); }

}  // namespace

PrivateXServer::PrivateXServer() {
  std::array<int, 2> ready{};
  if (pipe(ready.data()) != 0) fail("pipe failed");

  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) fail("fork failed");
  if (pid_ == 0) {
    // Dies with the benchmark, even when that is killed before it can stop us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    close(ready[0]);
    // Its notes on display numbers already taken are of no interest here; a
    // server that does not start shows as the timeout below.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {"Xvfb",   "-displayfd", fd,     "-screen",  "0",
                                     "1280x1024x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(ready[1]);

  // Xvfb writes the display number it took, then a newline, once it accepts
  // connections.
  std::string number;
  pollfd waitFor{ready[0], POLLIN, 0};
  while (number.empty() || number.back() != '\n') {
    const int polled = poll(&waitFor, 1, kStartTimeoutMs);
    if (polled < 0 && errno == EINTR) continue;
    char c = 0;
    if (polled <= 0 || read(ready[0], &c, 1) != 1) {
      close(ready[0]);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      fail("did not start within 10 s");
    }
    number.push_back(c);
  }
  close(ready[0]);
  number.pop_back();
  display_ = ":" + number;

  std::string dir = (std::filesystem::temp_directory_path() / "torvelin-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) fail("mkdtemp failed");
  runtimeDir_ = dir;

  setenv("DISPLAY", display_.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
  // A session bus that is not there: otherwise libdbus may autolaunch one,
  // which would outlive the run and add its start to the figures.
  const std::string noBus = "unix:path=" + runtimeDir_ + "/no-bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);
}

PrivateXServer::~PrivateXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!runtimeDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
  }
}

}  // namespace torvelin::bench
