#pragma once

#include <stdexcept>
#include <string>

namespace torvelin {

// A fault no handler traps: it leaves the handler, and the platform reports it
// and ends the program.
class RuntimeError : public std::runtime_error {
 public:
  enum class Kind { IndexOutOfRange, FloatingPointFault, PlatformCallFailed };

  RuntimeError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}

  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

}  // namespace torvelin
