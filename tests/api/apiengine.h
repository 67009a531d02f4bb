// SPDX-License-Identifier: MIT
// What the calvix_ API tests share: a private engine for the length of a
// test, made as a client makes one (calvix_new), with room for `names`
// names (0: the default).
#pragma once
#include <gtest/gtest.h>

#include "calvix.h"

struct engine {
  calvix_engine *e = nullptr;
  explicit engine(int names = 0) {
    calvix_options o{names};
    EXPECT_EQ(calvix_new(&o, &e), 0);
  }
  ~engine() { calvix_free(e); }
  engine(const engine &) = delete;
  engine &operator=(const engine &) = delete;
  operator calvix_engine *() const { return e; }
};
