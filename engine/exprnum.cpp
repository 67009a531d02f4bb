#include "exprnum.h"

#include <charconv>
#include <cmath>
#include <cstring>

// The digit's value, or 10 and more for any other character.
static inline unsigned digval(char c) { return static_cast<unsigned char>(c - '0'); }

// numexact over a literal's text; false for a rare long one too.
static bool quickval(const char *s, double *out) {
  const char *p = s;
  uint64_t m = 0;
  unsigned d;
  for (; (d = digval(*p)) < 10; p++) m = m * 10 + d;
  long n = p - s, ex = 0;
  if (*p == '.') {
    const char *f = ++p;
    for (; (d = digval(*p)) < 10; p++) m = m * 10 + d;
    ex = f - p;
    n += p - f;
  }
  if (n > 15) return false;
  if (*p == 'e' || *p == 'E') {
    p++;
    bool neg = *p == '-';
    if (neg) p++;
    long x = 0;
    for (; (d = digval(*p)) < 10; p++)
      if ((x = x * 10 + d) > 1000) return false;
    ex += neg ? -x : x;
  }
  if (*p) return false;
  return numexact(m, n, ex, out);
}

// from_chars is exact and ignores the C locale. Out of range it reports an
// error instead of a value, and then the sign of the decimal exponent
// tells overflow (infinity) from underflow (zero).
double numval(const char *s) {
  double q;
  if (quickval(s, &q)) return q;
  size_t n = std::strlen(s);
  double v;
  auto r = std::from_chars(s, s + n, v, std::chars_format::general);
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
    if ((n = n * 10 + (*p - '0')) > 180) return mkdbl(numval(s));
  return mkint(n);
}
