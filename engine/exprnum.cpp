// SPDX-License-Identifier: MIT
#include "exprnum.h"

#include <cmath>
#include <cstring>

#include "exprlim.h"
#include "numtext.h"

// numread is exact and ignores the C locale. Out of range it reports an
// error instead of a value; then the mantissa alone is in range (a literal
// has at most 127 characters), and its magnitude with the decimal
// exponent tells overflow (infinity) from underflow (zero): one that far
// out is nowhere near the boundary between them.
double numval(const char *s) {
  size_t n = std::strlen(s);
  double v;
  auto r = numread(s, s + n, v);
  if (r.ec == std::errc()) return v;
  if (r.ec != std::errc::result_out_of_range) return 0.0;
  const char *x = s;
  while (*x && *x != 'e' && *x != 'E') x++;
  double mant = 0.0;
  numread(s, x, mant);
  long ex = 0;
  if (*x && std::from_chars(x + 1, s + n, ex).ec == std::errc::result_out_of_range) ex = x[1] == '-' ? -100000 : 100000;
  return mant > 0.0 && std::log10(mant) + static_cast<double>(ex) >= 0 ? HUGE_VAL : 0.0;
}

val_t intlit(const char *s) {
  int32_t n = 0;
  for (const char *p = s; *p; p++)
    if ((n = n * 10 + (*p - '0')) > LITINTMAX) return mkdbl(numval(s));
  return mkint(n);
}
