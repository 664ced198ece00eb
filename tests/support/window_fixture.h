#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"

namespace torvelin::testing {

using Shown = std::vector<int>;

// A window over the fake platform, activated, before its first tick.
class ActivatedWindow : public ::testing::Test {
 protected:
  void SetUp() override { window.Form_Activate(); }

  // Holder numbers shown by the next `count` ticks (-1: nothing shown).
  Shown show(int count) {
    Shown shown;
    for (int i = 0; i < count; ++i) {
      window.Timer1_Timer();
      shown.push_back(platform.shown().value_or(-1));
    }
    return shown;
  }

  FakePlatform platform;
  Torvelin window{platform};
};

}  // namespace torvelin::testing
