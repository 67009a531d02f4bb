#include "calvixfmt.h"

#include <charconv>
#include <cstring>

std::string fmtval(val_t val, int col) {
  char b[64];
  if (val.t == 'i') {
    auto r = std::to_chars(b, b + sizeof b, val.v.ival);
    return std::string(b, r.ptr);
  }
  if (val.t == 'd') {
    auto r = std::to_chars(b, b + sizeof b, val.v.dval);
    std::string s(b, r.ptr);
    // to_chars writes 2 for 2.0; a script must still see a double.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
  }
  std::string s = "error " + std::to_string(val.v.ival) + ": " + exprerrmsg(static_cast<int16_t>(val.v.ival));
  if (col > 0) s += " at column " + std::to_string(col);
  return s;
}
