#pragma once

#include <sys/types.h>

#include <string>

namespace torvelin::bench {

// A private X server for one benchmark run: Xvfb on a display number it picks
// itself (-displayfd), with DISPLAY, QT_QPA_PLATFORM and a private
// XDG_RUNTIME_DIR set in this process's environment for Qt and for children,
// and no session bus.
// The server is stopped when this object goes, and dies with this process if
// that is killed first.
class PrivateXServer {
 public:
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string runtimeDir_;
};

}  // namespace torvelin::bench
