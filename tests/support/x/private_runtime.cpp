/*
 * Creates private temporary folders and builds the environment changes that keep a test's programs
 * to themselves. TempDir makes its folder with mkdtemp and deletes it, contents and all, on
 * destruction. privateRuntime supplies the runtime folder and a dead-end bus address, and
 * defaultPlatform extends that with a DISPLAY and removes the toolkit's platform and session
 * variables.
 */
#include "tests/support/x/private_runtime.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace torvelin::testing {

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp overwrites the trailing XXXXXX of the buffer in place, so afterwards pattern holds the
  // name actually created.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a failed removal is silently left
  // behind.
  std::filesystem::remove_all(path_, ignored);
}

Environment privateRuntime(const std::filesystem::path& runtimeDir) {
  return {{"XDG_RUNTIME_DIR", runtimeDir.string()},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtimeDir / "no-bus").string()}};
}

Environment defaultPlatform(const std::filesystem::path& runtimeDir, std::optional<std::string> display) {
  Environment environment = privateRuntime(runtimeDir);
  // A nullopt display removes DISPLAY; insert never overwrites, but these keys differ from
  // privateRuntime's.
  environment.insert({{"DISPLAY", std::move(display)},
                      {"QT_QPA_PLATFORM", std::nullopt},
                      {"XDG_SESSION_TYPE", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt}});
  return environment;
}

}  // namespace torvelin::testing
