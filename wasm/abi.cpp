// SPDX-License-Identifier: MIT
// The layout the package's JavaScript reads a calvix_result in: offsets
// in the module's 32-bit memory, kept here beside the struct they read.
#include <cstddef>

#include "calvix.h"

static_assert(sizeof(void *) == 4, "the package reads a 32-bit memory");
static_assert(offsetof(calvix_result, type) == 0);
static_assert(offsetof(calvix_result, ival) == 4);
static_assert(offsetof(calvix_result, dval) == 8);
static_assert(offsetof(calvix_result, error) == 16);
static_assert(offsetof(calvix_result, message) == 20);
static_assert(offsetof(calvix_result, offset) == 24);
static_assert(offsetof(calvix_result, length) == 28);
static_assert(sizeof(calvix_result) == 32);
