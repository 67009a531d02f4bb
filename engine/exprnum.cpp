// SPDX-License-Identifier: MIT
#include "exprnum.h"

#include <cmath>
#include <cstring>

#include "exprlim.h"
#include "numtext.h"

// numread is from_chars: exact, and ignores the C locale. Out of range it reports an
// error instead of a value, and then the sign of the decimal exponent
// tells overflow (infinity) from underflow (zero).
double numval(const char *s) {
  size_t n = std::strlen(s);
  double v;
  auto r = numread(s, s + n, v);
  if (r.ec == std::errc()) return v;
  if (r.ec != std::errc::result_out_of_range) return 0.0;
  long mag = 0, ex = 0;
  bool seen = false, point = false;
  const char *p = s;
  for (; *p && *p != 'e' && *p != 'E'; p++) {
    if (*p == '.') {
      point = true;
    } else if (!seen && *p == '0') {
      if (point) mag--;
    } else if (!seen) {
      seen = true;
      if (point) mag--;
    } else if (!point) {
      mag++;
    }
  }
  if (*p) {
    p++;
    bool neg = *p == '-';
    if (neg) p++;
    for (; *p >= '0' && *p <= '9'; p++)
      if (ex < 100000) ex = ex * 10 + (*p - '0');
    if (neg) ex = -ex;
  }
  return mag + ex >= 0 ? HUGE_VAL : 0.0;
}

val_t intlit(const char *s) {
  int32_t n = 0;
  for (const char *p = s; *p; p++)
    if ((n = n * 10 + (*p - '0')) > LITINTMAX) return mkdbl(numval(s));
  return mkint(n);
}
