/*
 * Starts helper processes for tests with posix_spawnp: standard input comes from /dev/null, output
 * and errors go to numbered files in a given folder, and the environment is the current one with
 * the given names replaced or removed. A Child keeps its raw wait status once it is reaped, and
 * kills and reaps the process on destruction if it never was. XServer starts Xvfb and reads the
 * display number that the server writes to an inherited pipe; stopping it sends SIGTERM with a
 * five-second grace before SIGKILL. capture returns a command's output only after a zero exit
 * within the timeout, and TempDir makes a fresh folder that it removes along with everything
 * inside it.
 */
#include "tests/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace torvelin::process {

namespace {

[[noreturn]] void failed(const std::string& what) {
  // Reads errno when the exception is built, so callers must set it just before calling.
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<std::string> environmentWith(const Environment& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // An entry's name is the text before its first '='; any name that appears in `changes` is
    // dropped here, so a change whose value is empty removes the variable entirely.
    if (!changes.contains(text.substr(0, text.find('=')))) result.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) result.push_back(name + "=" + *value);
  }
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  // The pointers point into `texts`, which must outlive every use of them; the final nullptr is
  // the terminator the exec interface requires.
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

std::string readAll(const std::filesystem::path& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  // Reads until end of file or a read error; a file that cannot be opened yields an empty string.
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

// Spawns `argv` (searched on PATH) with the given standard output and error
// files; descriptors without close-on-exec stay open in the child.
pid_t spawn(const std::vector<std::string>& argv, const Environment& changes, const std::filesystem::path& out,
            const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = environmentWith(changes);
  pid_t pid = -1;
  // The pointer vectors are temporaries that live until the end of this full expression, which
  // covers the whole call.
  const int error = posix_spawnp(&pid, arguments.front().c_str(), &actions, nullptr, pointers(arguments).data(),
                                 pointers(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // posix_spawnp returns its error code instead of setting errno, so it is copied into errno for
    // failed().
    errno = error;
    failed("cannot start " + argv.front());
  }
  return pid;
}

// Reaps `pid` if it has ended within `timeout`.
std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // Returns the raw wait status; callers decode it with WIFEXITED and WEXITSTATUS.
    if (done == pid) return status;
    if (done < 0) failed("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // Polls every 5 ms until the deadline, because waitpid has no timeout of its own.
    std::this_thread::sleep_for(5ms);
  }
}

void stop(pid_t pid, int signal, std::chrono::milliseconds grace) {
  kill(pid, signal);
  // A process that ends within the grace period is already reaped; otherwise it is force-killed
  // and waited for without a time limit, so no zombie remains.
  if (reap(pid, grace)) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Each Child takes the next number, so children in one folder write to child1.out, child2.out and
// so on, without overwriting each other's files.
int serial = 0;  // distinguishes the output files of children in one folder

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvelin-process.XXXXXX").string();
  // mkdtemp replaces the XXXXXX in `pattern` in place with a unique name.
  if (mkdtemp(pattern.data()) == nullptr) failed("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Child::Child(const std::vector<std::string>& argv, const Environment& changes, const std::filesystem::path& outputDir) {
  const std::string stem = "child" + std::to_string(++serial);
  out_ = outputDir / (stem + ".out");
  err_ = outputDir / (stem + ".err");
  pid_ = spawn(argv, changes, out_, err_);
}

Child::~Child() {
  // A process never reaped is killed with no grace and then waited for.
  if (!status_) stop(pid_, SIGKILL, 0ms);
}

std::optional<int> Child::waitForExit(std::chrono::milliseconds timeout) {
  // Once reaped, the status is kept, because a second waitpid on the same pid would fail.
  if (!status_) status_ = reap(pid_, timeout);
  return status_;
}

std::string Child::standardOutput() const { return readAll(out_); }
std::string Child::standardError() const { return readAll(err_); }

XServer::XServer(const std::filesystem::path& workDir) {
  // Xvfb writes the display number it chose to this pipe once it takes
  // connections.
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) failed("pipe2");
  // The write end only, without close-on-exec, for the server to inherit.
  const int inherited = fcntl(ready[1], F_DUPFD, 3);
  close(ready[1]);
  if (inherited < 0) failed("fcntl");
  try {
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(inherited), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                 {}, workDir / "xvfb.out", workDir / "xvfb.err");
  } catch (...) {
    close(inherited);
    close(ready[0]);
    throw;
  }
  // The parent drops its copy of the write end, so that a read returns end of file once the server
  // exits.
  close(inherited);

  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{ready[0], POLLIN, 0};
    // Waits in 100 ms slices until the 30-second deadline; a timeout or an interrupted poll simply
    // retries.
    if (poll(&readable, 1, 100) <= 0) continue;
    char c = 0;
    if (read(ready[0], &c, 1) != 1) break;  // the server ended without a display
    if (c == '\n') {
      // If no newline arrives, display_ keeps its empty value.
      display_ = ":" + number;
      break;
    }
    number += c;
  }
  close(ready[0]);
}

XServer::~XServer() {
  if (pid_ > 0) stop(pid_, SIGTERM, 5s);
}

std::optional<std::string> capture(const std::vector<std::string>& argv, const Environment& changes,
                                   const std::filesystem::path& workDir, std::chrono::milliseconds timeout) {
  Child child(argv, changes, workDir);
  const std::optional<int> status = child.waitForExit(timeout);
  // Returns nothing on timeout, on death by a signal or on a nonzero exit; on timeout, the Child's
  // destructor then kills the still-running process.
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return child.standardOutput();
}

std::string unusedDisplay() {
  // Starts at 1000 + pid % 4000, so test processes running side by side tend to probe different
  // numbers; a number is taken when neither its lock file nor its socket exists.
  for (int number = 1000 + static_cast<int>(getpid() % 4000);; ++number) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X" + n + "-lock") && !std::filesystem::exists("/tmp/.X11-unix/X" + n)) {
      return ":" + n;
    }
  }
}

}  // namespace torvelin::process
