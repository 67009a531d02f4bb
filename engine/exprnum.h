// SPDX-License-Identifier: MIT
// Number literals: the value of a literal's text, exactly as
// std::from_chars gives it and independent of the C locale.
#pragma once
#include <cstdint>

#include "exprerr.h"

// Every power of ten up to 10^22 is exact as a double.
inline constexpr double pow10tab[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The literal whose nd digits (leading zeros counted) form m, times 10^ex:
// with at most 15 digits and |ex| at most 22, m and 10^|ex| are exact and
// the one multiplication or division rounds once, to the double nearest the
// decimal value, as from_chars does. False when the literal needs numval.
// The one rounding needs double arithmetic: x87's wider registers would
// round twice (the 32-bit Windows build computes with SSE2 for that reason).
inline bool numexact(uint64_t m, long nd, long ex, double *out) {
  if (nd > 15) return false;  // m may have wrapped; it is not used
  if (nd == 0) {
    *out = 0.0;
    return true;
  }
  if (ex < -22 || ex > 22) return false;
  double v = static_cast<double>(static_cast<int64_t>(m));
  *out = ex < 0 ? v / pow10tab[-ex] : v * pow10tab[ex];
  return true;
}

// The value of a literal's text: the longest leading well-formed decimal
// number, 0.0 when it has no digit (".", "1e" is 1), infinity beyond the
// double range and 0.0 below it.
double numval(const char *s);

// An integer literal's value (digits only): integers up to 180 stay
// integers, larger ones are doubles.
val_t intlit(const char *s);
