// SPDX-License-Identifier: MIT
#include "exprfunc.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

// Outside their domain the mathematical functions yield fixed values; no
// argument is an error. NaN arguments pass through as NaN (every test below
// is false for NaN), so a NaN stays visible in the result.
static constexpr double TRIGMAX = 2147483648.0;  // 2^31: sin/cos/tan give 0.0 from here on
static constexpr double EXPMIN = -16384 * 0.69314718055994530942;

static val_t sinfunc(eng_t *, val_t val) {
  double x = val.v.dval;
  val.v.dval = std::fabs(x) >= TRIGMAX ? 0.0 : std::sin(x);
  return val;
}
static val_t cosfunc(eng_t *, val_t val) {
  double x = val.v.dval;
  val.v.dval = std::fabs(x) >= TRIGMAX ? 0.0 : std::cos(x);
  return val;
}
static val_t tanfunc(eng_t *, val_t val) {
  double x = val.v.dval;
  val.v.dval = std::fabs(x) >= TRIGMAX ? 0.0 : std::tan(x);
  return val;
}
// Where the tangent is zero the cotangent is an infinity of the tangent's
// sign, made explicit rather than left to a division by zero.
static val_t ctgfunc(eng_t *e, val_t val) {
  double t = tanfunc(e, val).v.dval;
  val.v.dval = t == 0.0 ? std::copysign(HUGE_VAL, t) : 1.0 / t;
  return val;
}
static val_t lnfunc(eng_t *, val_t val) {
  double x = val.v.dval;
  val.v.dval = x < DBL_MIN ? -DBL_MAX : std::log(x);
  return val;
}
static val_t lgfunc(eng_t *, val_t val) {
  double x = val.v.dval;
  val.v.dval = x < DBL_MIN ? -DBL_MAX : std::log10(x);
  return val;
}
static val_t asinfunc(eng_t *, val_t val) {
  double x = val.v.dval;
  val.v.dval = std::fabs(x) > 1.0 ? 0.0 : std::asin(x);
  return val;
}
static val_t acosfunc(eng_t *, val_t val) {
  double x = val.v.dval;
  val.v.dval = std::fabs(x) > 1.0 ? 0.0 : std::acos(x);
  return val;
}
static val_t atgfunc(eng_t *, val_t val) {
  val.v.dval = std::atan(val.v.dval);
  return val;
}
static val_t sqrtfunc(eng_t *, val_t val) {
  double x = val.v.dval;
  val.v.dval = x < DBL_MIN ? 0.0 : std::sqrt(x);
  return val;
}
static val_t expfunc(eng_t *, val_t val) {
  double x = val.v.dval;
  if (x <= EXPMIN) {
    val.v.dval = 0.0;
  } else {
    double r = std::exp(x);
    val.v.dval = r > DBL_MAX ? DBL_MAX : r;
  }
  return val;
}
// The cube root as e^(ln x / 3): zero and negative arguments go through the
// logarithm's substitute and come out as 0.0.
static val_t sqrt3func(eng_t *e, val_t val) {
  val = lnfunc(e, val);
  val.v.dval /= 3.0;
  return expfunc(e, val);
}

int32_t rndnext(eng_t *e) {
  e->rnd = e->rnd * 214013u + 2531011u;
  e->wrote = true;
  return static_cast<int32_t>((e->rnd >> 16) & 32767u);
}

// The argument only scales the draw: the product first, then the division,
// so rnd(32767) yields the generator's outputs exactly.
static val_t randfunc(eng_t *e, val_t val) {
  double r = rndnext(e);
  val.v.dval = r * val.v.dval / 32767.0;
  return val;
}

static val_t absfunc(eng_t *, val_t val) {
  if (val.t == 'i') {
    if (val.v.ival < 0) val.v.ival = static_cast<int32_t>(0u - static_cast<uint32_t>(val.v.ival));
  } else if (val.v.dval < 0.0) {
    val.v.dval = -val.v.dval;
  }
  return val;
}

static val_t intfn(eng_t *, val_t val) { return intfunc(val); }
static val_t dblfn(eng_t *, val_t val) { return dblfunc(val); }

constexpr func_t ftab[21] = {
    {"int", ' ', intfn},       {"double", ' ', dblfn},   {"sin", 'd', sinfunc},
    {"cos", 'd', cosfunc},     {"tan", 'd', tanfunc},      {"ctg", 'd', ctgfunc},
    {"ln", 'd', lnfunc},       {"lg", 'd', lgfunc},        {"log10", 'd', lgfunc},
    {"asin", 'd', asinfunc},   {"acos", 'd', acosfunc},    {"atg", 'd', atgfunc},
    {"atn", 'd', atgfunc},     {"sqrt", 'd', sqrtfunc},    {"exp", 'd', expfunc},
    {"abs", ' ', absfunc},     {"sqrt3", 'd', sqrt3func},  {"fix", ' ', intfn},
    {"rand", 'd', randfunc},   {"rnd", 'd', randfunc},     {nullptr, ' ', nullptr},
};

static char *ucasefunc(eng_t *, char *val) {
  for (char *s = val; *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
  return val;
}

static char *lcasefunc(eng_t *, char *val) {
  for (char *s = val; *s; s++)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
  return val;
}

static int16_t lenfunc(eng_t *, char *val) { return static_cast<int16_t>(std::strlen(val)); }

// srce may be sbuf itself (a nested call's result), so it is copied first.
static char *catfunc(eng_t *e, char *dest, char *srce) {
  char cval[128];
  std::strcpy(cval, srce);
  size_t n = std::strlen(dest);
  if (n + std::strlen(cval) > 127) exprerror(e, 15);
  std::memset(e->sbuf, 0, 127);
  std::memcpy(e->sbuf, dest, n);
  std::strcpy(e->sbuf + n, cval);
  return e->sbuf;
}

// Counts are unsigned 16-bit here: a negative count is 65536 + count, so -1
// keeps the whole string. No more than the n characters there are.
static size_t trimcount(int16_t num, size_t n) {
  size_t k = static_cast<uint16_t>(num);
  return k < n ? k : n;
}

// sbuf holding just the k characters at from (every string here is at most
// 127 characters, so they fit).
static char *sbufset(eng_t *e, const char *from, size_t k) {
  std::memset(e->sbuf, 0, 127);
  std::memcpy(e->sbuf, from, k);
  return e->sbuf;
}

static char *rtrimfunc(eng_t *e, char *val, int16_t num) { return sbufset(e, val, trimcount(num, std::strlen(val))); }

// The last num characters: val is a saved first argument of the call in
// progress, so taking them from its end changes nothing anyone else holds.
static char *ltrimfunc(eng_t *e, char *val, int16_t num) {
  size_t n = std::strlen(val), k = trimcount(num, n);
  return sbufset(e, val + n - k, k);
}

static char *stringfunc(eng_t *e, char *val, int16_t num) {
  char c = val[0];
  size_t k = static_cast<uint16_t>(num);
  if (k > 127) k = 127;
  std::memset(e->sbuf, 0, 127);
  if (c) std::memset(e->sbuf, c, k);
  return e->sbuf;
}

constexpr strfunc_t strftab[3] = {{"ucase", ucasefunc}, {"lcase", lcasefunc}, {nullptr, nullptr}};
constexpr strIfunc_t strIftab[2] = {{"len", lenfunc}, {nullptr, nullptr}};
constexpr str2func_t str2ftab[2] = {{"cat", catfunc}, {nullptr, nullptr}};
constexpr str2Ifunc_t str2Iftab[4] = {
    {"ltrim", ltrimfunc}, {"rtrim", rtrimfunc}, {"string", stringfunc}, {nullptr, nullptr}};

char *strapply(eng_t *e, int16_t f, char *val) { return strftab[f].func(e, val); }
int16_t strIapply(eng_t *e, int16_t f, char *val) { return strIftab[f].func(e, val); }
char *str2apply(eng_t *e, int16_t f, char *sval, char *sval2) { return str2ftab[f].func(e, sval, sval2); }
char *str2Iapply(eng_t *e, int16_t f, char *sval, val_t val) {
  return str2Iftab[f].func(e, sval, static_cast<int16_t>(static_cast<uint16_t>(val.v.ival)));
}

bool strcountnonneg(int16_t f) { return str2Iftab[f].func == stringfunc; }

// Every function's name packed into an integer as namekey packs it, and
// found by a multiplicative hash chosen at compile time so that no two
// names share a slot: one load and one compare per name read.
template <typename T, size_t N>
static constexpr void fnadd(fname_t *all, int &n, const T (&tab)[N], int16_t code) {
  for (int16_t i = 0; tab[i].name; i++) {
    size_t len = 0;
    while (tab[i].name[len]) len++;
    all[n++] = {namekey(tab[i].name, len), code, i};
  }
}

// Each table ends with a sentinel, which has no slot.
enum { FNAMES = std::size(ftab) + std::size(strftab) + std::size(strIftab) + std::size(str2ftab) + std::size(str2Iftab) - 5 };

static constexpr fnhash_t mkfnhash() {
  fname_t all[FNAMES]{};
  int n = 0;
  fnadd(all, n, ftab, 'f');
  fnadd(all, n, strftab, 'F');
  fnadd(all, n, strIftab, 'I');
  fnadd(all, n, str2ftab, 'G');
  fnadd(all, n, str2Iftab, 'K');
  uint64_t mul = 0x9e3779b97f4a7c15u;
  for (int tries = 0; tries < 4000; tries++, mul = (mul * 6364136223846793005u + 1442695040888963407u) | 1) {
    fnhash_t t{};
    t.mul = mul;
    bool ok = n == FNAMES;
    for (int i = 0; i < n && ok; i++) {
      fname_t &slot = t.e[fnslot(t, all[i].key)];
      ok = slot.key == 0;
      slot = all[i];
    }
    if (ok) return t;
  }
  return fnhash_t{};  // no multiplier found: the assertion below fails
}
constexpr fnhash_t fnhash = mkfnhash();
static_assert(fnhash.mul != 0, "every function has a slot of its own");
