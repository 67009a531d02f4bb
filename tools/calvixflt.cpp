#include "calvixflt.h"

#include <charconv>
#include <cmath>

// Must stay the conversion of EXPRES (engine/exprtst.cpp): the tool's test
// compares the two over the float range's edges.
float valfloat(val_t val) {
  if (val.t == 'i') return static_cast<float>(val.v.ival);
  if (val.t != 'd') return 0.0f;
  double d = val.v.dval;
  // At and beyond the rounding boundary above the largest float the plain
  // conversion is undefined.
  if (std::fabs(d) >= 0x1.ffffffp127) return d > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(d);
}

std::string fmtfloat(float f) {
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, f);
  std::string s(b, r.ptr);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}
