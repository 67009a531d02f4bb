// SPDX-License-Identifier: MIT
#include "exprscan.h"

#include <bit>
#include <cstring>

#include "exprerr.h"
#include "exprfunc.h"
#include "exprnum.h"
#include "exprvars.h"

static constexpr cls_t mkcls() {
  cls_t k{};
  for (int i = 'a'; i <= 'z'; i++) k.c[i] = C_LETTER;
  for (int i = 'A'; i <= 'Z'; i++) k.c[i] = C_LETTER;
  for (int i = '0'; i <= '9'; i++) k.c[i] = C_DIGIT;
  k.c[int{'\t'}] = k.c[int{'\n'}] = k.c[int{' '}] = C_BLANK;
  k.c[int{'.'}] = C_POINT;
  return k;
}
constexpr cls_t scancls = mkcls();

static inline bool isalnum8(unsigned char c) { return scancls.c[c] & (C_LETTER | C_DIGIT); }

void scanbufget(eng_t *e) {
  std::memcpy(e->sb, e->numtext, e->numlen);
  e->sb[e->numlen] = 0;
  e->numtext = nullptr;
}

// A token never passes the end: the scanner only looks at the byte after a
// name or a number, and p is always where the next token's search starts.

// A name in sb that the variable table lacks: 'n' under strict names,
// else made. Out of line and a tail call, so that the way of a name found
// keeps no frame.
[[gnu::noinline]] static int16_t scanfresh(eng_t *e) {
  if (e->strict) return 'n';
  e->tokarg = varnew(e, e->sb);
  return 'v';
}

// A name in sb (its varhash h) that is no built-in's, in an engine with
// functions of its own: one of those, or a variable. Out of line and a
// tail call, so that the way of engines without them saves no more
// registers than before.
[[gnu::noinline]] static int16_t scanown(eng_t *e, uint32_t h) {
  int16_t f = funcfind(e, e->sb, h);
  if (f >= 0) {
    e->tokarg = f;
    return 'u';
  }
  int16_t v = varfindh(e, e->sb, h);
  if (v < 0) return scanfresh(e);
  e->tokarg = v;
  return 'v';
}

/* scanname: letter { letter | digit }
   A name of 128 bytes fails with the byte after it read, as a reader
   that stores each byte before it counts would. A function's name stays
   in the text until someone asks for it (scanbuf); a variable's is copied,
   as the variable table looks it up by its terminated text, and hashed
   for the table's index on the way. The caller's functions come next,
   then the variables. With strict names a name the table lacks is made
   by no one here: its token is 'n', and the parser decides. A reader
   that makes no names (make false) gets a variable's hash instead, and 'v'
   for every name no function has. */
template <bool make>
[[gnu::always_inline]] static inline int16_t scanname(eng_t *e, const unsigned char *s, uint32_t *hash) {
  const unsigned char *p = s + 1, *end = e->end;
  while (p < end && isalnum8(*p)) p++;
  size_t n = static_cast<size_t>(p - s);
  if (n > NAMEMAX) {
    e->p = s + NAMEMAX + 1 < end ? s + NAMEMAX + 2 : end;
    exprerror(e, ERR_OVERFLOW);
  }
  e->p = p;
  // Function names win over variables.
  if (n <= 7) {
    uint64_t k;
    if constexpr (std::endian::native == std::endian::little) {
      if (end - s >= 8) {
        std::memcpy(&k, s, 8);
        k &= ~uint64_t{0} >> (64 - 8 * n);
      } else {
        k = namekey(reinterpret_cast<const char *>(s), n);
      }
    } else {
      k = namekey(reinterpret_cast<const char *>(s), n);
    }
    if (int16_t t = funckey(k, &e->tokarg)) {
      e->numtext = s;
      e->numlen = n;
      return t;
    }
  }
  char *sb = e->sb;
  uint32_t h = VARHASH0;
  for (size_t i = 0; i < n; i++) {
    sb[i] = static_cast<char>(s[i]);
    h = varhashstep(h, s[i]);
  }
  sb[n] = 0;
  e->numtext = nullptr;
  if constexpr (make) {
    if (e->nfuncs) return scanown(e, h);
    int16_t v = varfindh(e, sb, h);
    if (v < 0) return scanfresh(e);
    e->tokarg = v;
  } else {
    *hash = h;
    if (e->nfuncs) {
      int16_t f = funcfind(e, sb, h);
      if (f >= 0) {
        e->tokarg = f;
        return 'u';
      }
    }
  }
  return 'v';
}

// The literal's value when numexact cannot give it: from its text.
[[gnu::noinline]] static val_t slowlit(const unsigned char *s, size_t n, bool isint) {
  char t[NAMEMAX + 1];
  std::memcpy(t, s, n);
  t[n] = 0;
  return isint ? intlit(t) : mkdbl(numval(t));
}

// The exponent of a number from its letter at p: how far it reaches, and
// its value in x (capped above 1000, where numexact gives up anyway).
[[gnu::noinline]] static const unsigned char *scanexp(const unsigned char *p, const unsigned char *end, long *x) {
  p++;
  bool neg = p < end && *p == '-';
  if (neg) p++;
  long v = 0;
  unsigned d;
  for (; p < end && (d = digval(*p)) < 10; p++)
    if (v <= 1000) v = v * 10 + d;
  *x = neg ? -v : v;
  return p;
}

// Any literal, from its first byte at s: the long way, for exponents,
// more than 15 digits and the length bound.
[[gnu::noinline]] static int16_t scannumlong(eng_t *e, const unsigned char *s) {
  const unsigned char *end = e->end;
  mant_t mt;
  const unsigned char *p = scanmant(s, end, &mt);
  uint64_t m = mt.m;
  long nd = mt.nd, ex = mt.ex;
  bool real = mt.point;
  long x = 0;
  if (p < end && isexpmark(*p)) {
    p = scanexp(p, end, &x);
    real = true;
  }
  size_t n = static_cast<size_t>(p - s);
  if (n + (p < end) > NAMEMAX) {
    e->p = s + NAMEMAX + 1;
    exprerror(e, ERR_OVERFLOW);
  }
  e->p = p;
  e->numtext = s;
  e->numlen = n;
  double v;
  if (!real) {
    if (nd <= 15 && m <= LITINTMAX) e->lit = mkint(static_cast<int32_t>(m));
    else if (nd <= 15) e->lit = mkdbl(static_cast<double>(static_cast<int64_t>(m)));
    else e->lit = slowlit(s, n, true);
    return 'i';
  }
  if (x >= -1000 && x <= 1000 && numexact(m, nd, ex + x, &v)) e->lit = mkdbl(v);
  else e->lit = slowlit(s, n, false);
  return 'd';
}

/* scannum: digits [ "." digits ] [ ("e" | "E") [ "-" ] digits ], not empty,
   digits possibly none. A '+' after the exponent letter is not part of the
   number: 1e+5 is 1e, +, 5. The digits are converted as they are read.
   A number and the byte after it may take 127 bytes (the whole 127 only
   at the very end of the text): a reader that stores each byte, the one
   after the number too, before it counts fails there with 128 read.
   The usual literal, up to 15 digits with no exponent, takes the short
   way (scannumshort): it cannot reach the length bound, and its decimal
   exponent is within numexact's. */
[[gnu::noinline]] static int16_t scannum(eng_t *e, const unsigned char *s) {
  const unsigned char *p = s;
  if (int16_t t = scannumshort(e, p, e->end, &e->lit)) {
    e->p = p;
    return t;
  }
  return scannumlong(e, s);
}

[[gnu::noinline]] static int16_t scanvar(eng_t *e, const unsigned char *s) { return scanname<true>(e, s, nullptr); }

int16_t scanword(eng_t *e, const unsigned char *p) {
  if (scancls.c[*p] & C_LETTER) return scanvar(e, p);
  return scannum(e, p);
}

int16_t scanwordonly(eng_t *e, const unsigned char *p, uint32_t *hash) {
  if (scancls.c[*p] & C_LETTER) return scanname<false>(e, p, hash);
  return scannum(e, p);
}

bool scanvarname(const char *name) {
  if (!(scancls.c[static_cast<uint8_t>(name[0])] & C_LETTER)) return false;
  size_t n = 1;
  for (; name[n]; n++)
    if (!isalnum8(static_cast<unsigned char>(name[n])) || n >= NAMEMAX) return false;
  int16_t idx;
  return n > 7 || !funckey(namekey(name, n), &idx);
}
