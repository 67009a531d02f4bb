/*
 * Formats a float as the shortest text that reads back unchanged.
 */
#include "calvixflt.h"

#include <charconv>

std::string fmtfloat(float f) {
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, f);
  std::string s(b, r.ptr);
  // 2 becomes 2.0; the e spares 1e+20, the n inf and nan.
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}
