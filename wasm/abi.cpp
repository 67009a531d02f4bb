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

static_assert(offsetof(calvix_config, names) == 4);
static_assert(offsetof(calvix_config, strict) == 8);
static_assert(sizeof(calvix_config) == 12);

static_assert(offsetof(calvix_value, type) == 0);
static_assert(offsetof(calvix_value, ival) == 4);
static_assert(offsetof(calvix_value, dval) == 8);
static_assert(sizeof(calvix_value) == 16);

// Functions of the caller's own are JavaScript functions: every one is
// added with this one C function, its ctx the number the package gave it,
// which calls back into the package (the import calvix_jscall).
extern "C" __attribute__((import_module("env"), import_name("calvix_jscall"))) const char *calvix_jscall(
    void *ctx, int n, const calvix_value *args, calvix_value *out);

static const char *jsfunc(void *ctx, int n, const calvix_value *args, calvix_value *out) {
  return calvix_jscall(ctx, n, args, out);
}

extern "C" __attribute__((used, visibility("default"))) calvix_func calvix_jsfunc(void) { return jsfunc; }
