// SPDX-License-Identifier: MIT
#include "calvixfmt.h"

#include <charconv>

#include "calvixnum.h"

std::string fmtval(val_t val, int col) {
  char b[64];
  if (val.t == 'i') {
    auto r = std::to_chars(b, b + sizeof b, val.v.ival);
    // to_chars writes no terminating zero, so r.ptr marks the end.
    return std::string(b, r.ptr);
  }
  if (val.t == 'd') return fmtdouble(val.v.dval);
  // Any other type is a failure, with its error number in ival.
  std::string s = "error " + std::to_string(val.v.ival) + ": " + exprerrmsg(static_cast<int16_t>(val.v.ival));
  if (col > 0) s += " at column " + std::to_string(col);
  return s;
}
