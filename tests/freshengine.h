// SPDX-License-Identifier: MIT
// Included by a test program: every TEST of it starts from the
// process-wide engine as it is at load (calvix_reset), so any one runs
// alone and all run in one process, in any order.
#pragma once
#include <gtest/gtest.h>

#include "calvix.h"

struct freshengine : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override { calvix_reset(nullptr); }
};
inline const bool freshengineon = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new freshengine);
  return true;
}();
