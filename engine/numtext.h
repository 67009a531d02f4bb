// SPDX-License-Identifier: MIT
// Number text both ways, exact and independent of the C locale: reading a
// decimal number into a double or a float, and writing the shortest digits
// that read back to the same value. Every reader and writer of real-number
// text goes through here (the engine's literals, property values, the
// tools' numbers).
//
// std::from_chars and std::to_chars do both where the C++ library has them
// for floating point. Where it has not (libc++ before 14, as the
// WebAssembly build uses) fast_float reads and fmt's shortest digits
// (Dragonbox) write; their answers are made the same as the standard
// ones to the bit, out-of-range reports included, and a test holds the two
// equal on random texts and values (NUMTEXT_PORTABLE builds both).
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <version>

#if !defined(__cpp_lib_to_chars) || defined(NUMTEXT_PORTABLE)
#define NUMTEXT_HAVE_PORTABLE 1
#include <fast_float/fast_float.h>
#ifndef FMT_HEADER_ONLY
#define FMT_HEADER_ONLY
#endif
#include <fmt/format.h>
#endif

// The room a writer needs: sign, 17 digits, point, exponent, and spare.
inline constexpr size_t numtextmax = 32;

#ifdef NUMTEXT_HAVE_PORTABLE
namespace numport {

// fast_float's from_chars, reporting a range error as the standard does:
// a finite text whose value rounds to infinity, or whose digits are not all
// zero but whose value rounds to zero, is result_out_of_range.
template <class T>
std::from_chars_result read(const char *b, const char *e, T &v) {
  T t;
  auto r = fast_float::from_chars(b, e, t, fast_float::chars_format::general);
  if (r.ec != std::errc()) return {r.ptr, r.ec};
  const char *p = b;
  if (p != r.ptr && *p == '-') ++p;
  bool word = p != r.ptr && (*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N');
  if (!word && std::isinf(t)) return {r.ptr, std::errc::result_out_of_range};
  if (!word && t == 0) {
    for (; p != r.ptr && *p != 'e' && *p != 'E'; ++p)
      if (*p >= '1' && *p <= '9') return {r.ptr, std::errc::result_out_of_range};
  }
  v = t;
  return {r.ptr, std::errc()};
}

// The shortest digits of a finite nonzero |v| and the decimal exponent of
// the first: v = d.ddd x 10^exp. Returns the number of digits.
template <class T>
int digits(T v, char *d, int &exp) {
  auto dec = fmt::detail::dragonbox::to_decimal(std::fabs(v));
  char tmp[24];
  int n = 0;
  for (auto s = dec.significand; s; s /= 10) tmp[n++] = static_cast<char>('0' + s % 10);
  for (int i = 0; i < n; ++i) d[i] = tmp[n - 1 - i];
  exp = dec.exponent + n - 1;
  return n;
}

// What to_chars writes for inf and nan, or null for a finite value.
template <class T>
const char *special(T v) {
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  return nullptr;
}

inline char *put(char *o, const char *s) {
  size_t n = std::strlen(s);
  std::memcpy(o, s, n);
  return o + n;
}

// d.ddde+XX, the exponent at least two digits.
inline char *sci(char *o, bool neg, const char *d, int n, int exp) {
  if (neg) *o++ = '-';
  *o++ = d[0];
  if (n > 1) {
    *o++ = '.';
    std::memcpy(o, d + 1, static_cast<size_t>(n - 1));
    o += n - 1;
  }
  *o++ = 'e';
  *o++ = exp < 0 ? '-' : '+';
  unsigned x = static_cast<unsigned>(exp < 0 ? -exp : exp);
  if (x >= 100) *o++ = static_cast<char>('0' + x / 100);
  *o++ = static_cast<char>('0' + x / 10 % 10);
  *o++ = static_cast<char>('0' + x % 10);
  return o;
}

// The same digits positionally: 123, 1.5, 0.001, 1500.
inline char *fixed(char *o, bool neg, const char *d, int n, int exp) {
  if (neg) *o++ = '-';
  if (exp < 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = -1; i > exp; --i) *o++ = '0';
    std::memcpy(o, d, static_cast<size_t>(n));
    return o + n;
  }
  for (int i = 0; i <= exp || i < n; ++i) {
    if (i == exp + 1) *o++ = '.';
    *o++ = i < n ? d[i] : '0';
  }
  return o;
}

template <class T>
char *writesci(char *o, T v) {
  if (const char *s = special(v)) return put(o, s);
  if (v == 0) return put(o, std::signbit(v) ? "-0e+00" : "0e+00");
  char d[24] = {};
  int exp, n = digits(v, d, exp);
  return sci(o, v < 0, d, n, exp);
}

// to_chars without a format: the shorter of the positional and the
// scientific text, the positional one when they tie.
template <class T>
char *writeshort(char *o, T v) {
  if (const char *s = special(v)) return put(o, s);
  if (v == 0) return put(o, std::signbit(v) ? "-0" : "0");
  char d[24] = {}, f[numtextmax + 330], s[numtextmax];
  int exp, n = digits(v, d, exp);
  char *fe = fixed(f, v < 0, d, n, exp), *se = sci(s, v < 0, d, n, exp);
  // A whole number written positionally shows its exact digits, not the
  // shortest ones padded with zeros: 2^35 is 34359738368 even as a float.
  if (exp >= n && fe - f <= se - s) fe = fmt::format_to_n(f, sizeof f, "{:.0f}", v).out;
  const char *from = fe - f <= se - s ? f : s, *to = fe - f <= se - s ? fe : se;
  std::memcpy(o, from, static_cast<size_t>(to - from));
  return o + (to - from);
}

}  // namespace numport
#endif

// from_chars(b, e, v) for a decimal number (general format): the value,
// and result_out_of_range beyond the type's range, v then unchanged.
template <class T>
inline std::from_chars_result numread(const char *b, const char *e, T &v) {
#ifdef __cpp_lib_to_chars
  return std::from_chars(b, e, v, std::chars_format::general);
#else
  return numport::read(b, e, v);
#endif
}

// The shortest digits that read back as v, scientific ("1.2345e+20",
// "-inf", "nan"), into o (numtextmax bytes); returns the end.
template <class T>
inline char *numsci(char *o, T v) {
#ifdef __cpp_lib_to_chars
  return std::to_chars(o, o + numtextmax, v, std::chars_format::scientific).ptr;
#else
  return numport::writesci(o, v);
#endif
}

// The same digits in whichever of positional and scientific is shorter
// ("0.001", "1e+20", "123"), as to_chars writes without a format.
template <class T>
inline char *numshort(char *o, T v) {
#ifdef __cpp_lib_to_chars
  return std::to_chars(o, o + numtextmax, v).ptr;
#else
  return numport::writeshort(o, v);
#endif
}
