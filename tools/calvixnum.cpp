// SPDX-License-Identifier: MIT
#include "calvixnum.h"

#include <cstdlib>

#include "numtext.h"

// s is numsci's (to_chars') scientific form ("-1.2345e+20"): its digits and exponent
// laid out again.
static std::string layout(const char *b, const char *e) {
  std::string sci(b, e);
  size_t epos = sci.find('e');
  if (epos == std::string::npos) return sci;  // inf, nan
  // The text after the e carries a sign and may have leading zeros, as in e+05; atoi reads both.
  int exp = std::atoi(sci.c_str() + epos + 1);
  if (exp < -4 || exp > 15) return sci;
  bool neg = false;
  std::string digits;
  for (size_t i = 0; i < epos; ++i) {
    char c = sci[i];
    if (c == '-') neg = true;
    else if (c != '.') digits += c;
  }
  std::string out;
  // digits holds neither sign nor point, so its length alone decides the case. 1e-04 gets three
  // zeros and becomes 0.0001; 2e+05 has one digit, gains five zeros and becomes 200000.0;
  // 1.2345e+02 is cut after three digits into 123.45.
  if (exp < 0) {
    out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else if (digits.size() <= static_cast<size_t>(exp) + 1) {
    out = digits + std::string(static_cast<size_t>(exp) + 1 - digits.size(), '0') + ".0";
  } else {
    out = digits.substr(0, static_cast<size_t>(exp) + 1) + "." + digits.substr(static_cast<size_t>(exp) + 1);
  }
  if (neg) out.insert(out.begin(), '-');
  return out;
}

std::string fmtdouble(double d) {
  char b[numtextmax];
  return layout(b, numsci(b, d));
}

std::string fmtfloat(float f) {
  char b[numtextmax];
  return layout(b, numsci(b, f));
}
