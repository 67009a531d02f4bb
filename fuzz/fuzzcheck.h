// SPDX-License-Identifier: MIT
// What every fuzz target shares: a failed check aborts with its reason, so
// libFuzzer keeps the input that broke it as a crash.
#pragma once
#include <cstdio>
#include <cstdlib>

#define FUZZCHECK(cond, ...)                                             \
  do {                                                                   \
    if (!(cond)) {                                                       \
      std::fprintf(stderr, "fuzz check failed: %s: ", #cond);            \
      std::fprintf(stderr, __VA_ARGS__);                                 \
      std::fputc('\n', stderr);                                          \
      std::abort();                                                      \
    }                                                                    \
  } while (0)
