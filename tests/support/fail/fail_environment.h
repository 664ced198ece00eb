#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/x/child_process.h"

namespace torvelin::testing {

// Changes to a child's environment that preload the fail shim at `shim` with
// `setting` (see fail_shim.cpp), on top of `environment`. Under
// AddressSanitizer the preloaded library comes before the sanitizer's own
// runtime, which it accepts only when told to.
inline void failCalls(Environment& environment, const std::string& shim, const std::string& setting) {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::string options = sanitizer != nullptr ? sanitizer : "";
  if (!options.empty()) options += ':';
  environment["LD_PRELOAD"] = shim;
  environment["TORVELIN_FAIL"] = setting;
  environment["ASAN_OPTIONS"] = options + "verify_asan_link_order=0";
}

}  // namespace torvelin::testing
