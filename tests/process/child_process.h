#pragma once

// Running the built program, and an X server of the test's own, as child
// processes: nothing outlives the test object that started it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvelin::process {

using namespace std::chrono_literals;

// A private temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The environment of this process with changes: a value sets, nullopt unsets.
using Environment = std::map<std::string, std::optional<std::string>>;

// A child process with its standard output and error going to files.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const Environment& changes, const std::filesystem::path& outputDir);
  // Kills the child if it still runs, and reaps it.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status once the child has ended, or nullopt if it still runs
  // after `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  std::string standardOutput() const;
  std::string standardError() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_, err_;
};

// Xvfb on a display it picks itself among the free ones.
class XServer {
 public:
  explicit XServer(const std::filesystem::path& workDir);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or empty if the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs a command to its end and returns its standard output, or nullopt if
// it failed or ran past `timeout`.
std::optional<std::string> capture(const std::vector<std::string>& argv, const Environment& changes,
                                   const std::filesystem::path& workDir, std::chrono::milliseconds timeout);

// A display number no server holds now: no lock file, no socket.
std::string unusedDisplay();

}  // namespace torvelin::process
