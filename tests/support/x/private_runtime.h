#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/x/child_process.h"

namespace torvelin::testing {

// A private temporary folder (mode 0700), removed with everything in it.
class TempDir {
 public:
  // Named `prefix` followed by random characters, under the system's
  // temporary folder. Throws if it cannot be made.
  explicit TempDir(const std::string& prefix = "torvelin");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The environment that keeps a program on a test's X server to itself:
// `runtimeDir` as its XDG_RUNTIME_DIR, and a session bus address where no bus
// listens. Without the latter, libdbus would autolaunch a session bus daemon
// that outlives the run (and, in a benchmark, adds its start to the figures).
Environment privateRuntime(const std::filesystem::path& runtimeDir);

// The private runtime of `runtimeDir` with a clean toolkit environment: the
// toolkit's default X11 platform on `display` (nullopt: no DISPLAY at all),
// whatever platform or session this process itself runs in.
Environment defaultPlatform(const std::filesystem::path& runtimeDir, std::optional<std::string> display);

}  // namespace torvelin::testing
