// SPDX-License-Identifier: MIT
#include "exprfunc.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

#include "exprlim.h"

// Outside their domain the mathematical functions yield fixed values; no
// argument is an error. NaN arguments pass through as NaN (every test below
// is false for NaN), so a NaN stays visible in the result. TRIGMAX is the
// bound from which sin, cos and tan give 0.0.
static constexpr double EXPMIN = -16384 * 0.69314718055994530942;

// Each function's rule on a double, in one place: the evaluator's handler
// (numd below) and a program's call on a double (the row's dfn) both run
// it, so the two cannot part.
static double sind(double x) { return std::fabs(x) >= TRIGMAX ? 0.0 : std::sin(x); }
static double cosd(double x) { return std::fabs(x) >= TRIGMAX ? 0.0 : std::cos(x); }
static double tand(double x) { return std::fabs(x) >= TRIGMAX ? 0.0 : std::tan(x); }
// Where the tangent is zero the cotangent is an infinity of the tangent's
// sign, made explicit rather than left to a division by zero.
static double ctgd(double x) {
  double t = tand(x);
  return t == 0.0 ? std::copysign(HUGE_VAL, t) : 1.0 / t;
}
static double lnd(double x) { return x < DBL_MIN ? -DBL_MAX : std::log(x); }
static double lgd(double x) { return x < DBL_MIN ? -DBL_MAX : std::log10(x); }
static double asind(double x) { return std::fabs(x) > 1.0 ? 0.0 : std::asin(x); }
static double acosd(double x) { return std::fabs(x) > 1.0 ? 0.0 : std::acos(x); }
static double atgd(double x) { return std::atan(x); }
static double sqrtd(double x) { return x < DBL_MIN ? 0.0 : std::sqrt(x); }
static double expd(double x) {
  if (x <= EXPMIN) return 0.0;
  double r = std::exp(x);
  return r > DBL_MAX ? DBL_MAX : r;
}
// The cube root as e^(ln x / 3): zero and negative arguments go through the
// logarithm's substitute and come out as 0.0.
static double sqrt3d(double x) { return expd(lnd(x) / 3.0); }
// abs and double of a double: a negative zero stays one, as NaN stays NaN.
static double absd(double x) { return x < 0.0 ? -x : x; }
static double dbld(double x) { return x; }

// The handler of a function whose argument is converted to a double.
template <double (*d)(double)>
static val_t numd(eng_t *, val_t val) {
  val.v.dval = d(val.v.dval);
  return val;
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
  } else {
    val.v.dval = absd(val.v.dval);
  }
  return val;
}

static val_t intfn(eng_t *, val_t val) { return intfunc(val); }
static val_t dblfn(eng_t *, val_t val) { return dblfunc(val); }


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
  char cval[STRMAX + 1];
  std::strcpy(cval, srce);
  size_t n = std::strlen(dest);
  if (n + std::strlen(cval) > STRMAX) exprerror(e, ERR_OVERFLOW);
  std::memset(e->sbuf, 0, STRMAX);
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
  std::memset(e->sbuf, 0, STRMAX);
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
  if (k > STRMAX) k = STRMAX;
  std::memset(e->sbuf, 0, STRMAX);
  if (c) std::memset(e->sbuf, c, k);
  return e->sbuf;
}

// The rows' makers, one for each kind of handler.
static constexpr func_t numrow(const char *name, int16_t conv, val_t (*f)(eng_t *, val_t), double (*d)(double),
                               const char *use, const char *help) {
  return {name, 'f', conv, 1, {.num = f}, d, nullptr, nullptr, use, help};
}
template <double (*d)(double)>
static constexpr func_t dblrow(const char *name, const char *use, const char *help) {
  return numrow(name, 'd', numd<d>, d, use, help);
}
static constexpr func_t strrow(const char *name, char *(*f)(eng_t *, char *), const char *use, const char *help) {
  return {name, 'F', ' ', 1, {.str = f}, nullptr, nullptr, nullptr, use, help};
}
static constexpr func_t lenrow(const char *name, int16_t (*f)(eng_t *, char *), const char *use, const char *help) {
  return {name, 'I', ' ', 1, {.len = f}, nullptr, nullptr, nullptr, use, help};
}
static constexpr func_t str2row(const char *name, char *(*f)(eng_t *, char *, char *), const char *use,
                                const char *help) {
  return {name, 'G', ' ', 2, {.str2 = f}, nullptr, nullptr, nullptr, use, help};
}
static constexpr func_t strnrow(const char *name, char *(*f)(eng_t *, char *, int16_t), const char *use,
                                const char *help) {
  return {name, 'K', ' ', 2, {.strn = f}, nullptr, nullptr, nullptr, use, help};
}

// The rows' order is the functions' identity (and the order the
// calculator's help lists them in): add at the end, before the sentinel.
constexpr func_t functab[] = {
    numrow("int", ' ', intfn, nullptr, "int(x)", "x as an integer, truncated toward zero"),
    numrow("double", ' ', dblfn, dbld, "double(x)", "x as a double"),
    dblrow<sind>("sin", "sin(x)", "sine, x in radians"),
    dblrow<cosd>("cos", "cos(x)", "cosine, x in radians"),
    dblrow<tand>("tan", "tan(x)", "tangent, x in radians"),
    dblrow<ctgd>("ctg", "ctg(x)", "cotangent, 1/tan(x)"),
    dblrow<lnd>("ln", "ln(x)", "natural logarithm"),
    dblrow<lgd>("lg", "lg(x)", "base-10 logarithm"),
    dblrow<lgd>("log10", "log10(x)", "the same as lg"),
    dblrow<asind>("asin", "asin(x)", "inverse sine, in radians"),
    dblrow<acosd>("acos", "acos(x)", "inverse cosine, in radians"),
    dblrow<atgd>("atg", "atg(x)", "inverse tangent, in radians"),
    dblrow<atgd>("atn", "atn(x)", "the same as atg"),
    dblrow<sqrtd>("sqrt", "sqrt(x)", "square root (0.0 for x < 0)"),
    dblrow<expd>("exp", "exp(x)", "e to the power x"),
    numrow("abs", ' ', absfunc, absd, "abs(x)", "absolute value, of the type of x"),
    dblrow<sqrt3d>("sqrt3", "sqrt3(x)", "cube root (0.0 for x <= 0)"),
    numrow("fix", ' ', intfn, nullptr, "fix(x)", "the same as int"),
    numrow("rand", 'd', randfunc, nullptr, "rand(x)", "a pseudo-random double from 0 to x"),
    numrow("rnd", 'd', randfunc, nullptr, "rnd(x)", "the same as rand"),
    strrow("ucase", ucasefunc, "ucase(s)", "the variable named s in upper case: ucase(ab) is AB"),
    strrow("lcase", lcasefunc, "lcase(s)", "the variable named s in lower case: lcase(AB) is ab"),
    lenrow("len", lenfunc, "len(s)", "the number of characters of s, an integer: len(abc) is 3"),
    str2row("cat", catfunc, "cat(s, t)", "the variable named s followed by t: cat(x, 1) is x1"),
    strnrow("ltrim", ltrimfunc, "ltrim(s, n)", "the variable named by the last n characters of s"),
    strnrow("rtrim", rtrimfunc, "rtrim(s, n)", "the variable named by the first n characters of s"),
    strnrow("string", stringfunc, "string(s, n)", "the variable named by n copies of the first character of s"),
    {},
};
constexpr int16_t NFUNCS = std::size(functab) - 1;

char *strapply(eng_t *e, int16_t f, char *val) { return functab[f].h.str(e, val); }
int16_t strIapply(eng_t *e, int16_t f, char *val) { return functab[f].h.len(e, val); }
char *str2apply(eng_t *e, int16_t f, char *sval, char *sval2) { return functab[f].h.str2(e, sval, sval2); }
char *str2Iapply(eng_t *e, int16_t f, char *sval, val_t val) {
  return functab[f].h.strn(e, sval, static_cast<int16_t>(static_cast<uint16_t>(val.v.ival)));
}

bool strcountnonneg(int16_t f) { return functab[f].h.strn == stringfunc; }

// Every built-in's name packed into an integer as namekey packs it, and
// found by a multiplicative hash chosen at compile time so that no two
// names share a slot: one load and one compare per name read.
static constexpr fnhash_t mkfnhash() {
  fname_t all[std::size(functab) - 1]{};
  int n = 0;
  for (int16_t i = 0; functab[i].name; i++) {
    size_t len = 0;
    while (functab[i].name[len]) len++;
    if (len > 7) return fnhash_t{};  // namekey holds seven bytes: the assertion below fails
    all[n++] = {namekey(functab[i].name, len), functab[i].kind, i};
  }
  uint64_t mul = 0x9e3779b97f4a7c15u;
  for (int tries = 0; tries < 4000; tries++, mul = (mul * 6364136223846793005u + 1442695040888963407u) | 1) {
    fnhash_t t{};
    t.mul = mul;
    bool ok = true;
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
static_assert(fnhash.mul != 0, "every built-in has a slot of its own, and a name of at most seven bytes");

int16_t funcfind(const eng_t *e, const char *name, uint32_t h) {
  if (!e->nfuncs) return -1;
  uint32_t mask = (uint32_t{1} << e->fbits) - 1;
  for (uint32_t i = h >> (32 - e->fbits);; i = (i + 1) & mask) {
    int16_t f = e->fidx[i];
    if (f < 0) return -1;
    if (std::strcmp(e->funcs[f].name, name) == 0) return static_cast<int16_t>(NFUNCS + f);
  }
}

val_t funccall(eng_t *e, int16_t f, const val_t *args, int n, const unsigned char *name) {
  const func_t *row = funcrow(e, f);
  val_t out;
  out.t = 0;
  out.v.ival = 0;
  e->busy = true;
  bool ok = row->h.call(e, row, args, n, &out);
  e->busy = false;
  // What it returns may differ from one call to the next, as a draw does.
  e->wrote = true;
  if (!ok) {
    e->tokp = name;
    e->p = name + std::strlen(row->name);
    exprerror(e, ERR_FUNC);
  }
  return out;
}
