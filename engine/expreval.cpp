#include "expreval.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "exprfunc.h"
#include "exprvars.h"

static int16_t token(eng_t *e) {
  if (e->tok == -1) e->tok = scan(e);
  return e->tok;
}

// The end token is never dropped: once the end has been seen the scanner,
// which has consumed the terminator, must not be asked again.
static void tokenskip(eng_t *e) {
  if (e->tok != 0) e->tok = -1;
}

// Every routine that recurses into a nested level comes through here.
static void enterlevel(eng_t *e) {
  if (++e->depth > EXPRDEPTH) exprerror(e, 15);
}

// Integer arithmetic wraps modulo 2^32, so it is done on unsigned values.
static inline int32_t wrap(uint32_t u) { return static_cast<int32_t>(u); }
static inline uint32_t uns(int32_t i) { return static_cast<uint32_t>(i); }

// Powers beyond the double range give the largest finite double.
static double powcalc(double x, double y) {
  double p = std::pow(x, y);
  return std::isinf(p) ? DBL_MAX : p;
}

// x to the power y by 32-bit multiplication. Squaring gives the same low 32
// bits as y repeated factors, and stays quick for 1^2000000000.
static int32_t ipow(int32_t x, int32_t y) {
  if (y < 0) return 0;
  uint32_t r = 1, b = uns(x);
  for (uint32_t e = uns(y); e; e >>= 1) {
    if (e & 1) r *= b;
    b *= b;
  }
  return wrap(r);
}

static val_t intop(eng_t *e, int16_t p, int32_t x, int32_t y) {
  switch (p) {
    case ',': return mkint(y);
    case '+': return mkint(wrap(uns(x) + uns(y)));
    case '-': return mkint(wrap(uns(x) - uns(y)));
    case '*': return mkint(wrap(uns(x) * uns(y)));
    case '/':
      if (y == 0) exprerror(e, 6);
      if (y == -1) return mkint(wrap(0u - uns(x)));  // INT_MIN / -1 wraps, never traps
      return mkint(x / y);
    case '%':
      if (y == 0) exprerror(e, 8);
      if (y == -1) return mkint(0);
      return mkint(x % y);
    case '^': {
      if (x <= 0) exprerror(e, 10);
      double pw = powcalc(x, y);
      if (std::fabs(pw) > 2000000000.0) return mkdbl(pw);
      return mkint(ipow(x, y));
    }
  }
  return mkint(x);
}

// A divisor counts as zero when it is neither below nor above 0.0: both
// zeros and NaN.
static val_t dblop(eng_t *e, int16_t p, double x, double y) {
  switch (p) {
    case ',': return mkdbl(y);
    case '+': return mkdbl(x + y);
    case '-': return mkdbl(x - y);
    case '*': return mkdbl(x * y);
    case '/':
      if (!(y < 0.0 || y > 0.0)) exprerror(e, 7);
      return mkdbl(x / y);
    case '%':
      if (!(y < 0.0 || y > 0.0)) exprerror(e, 9);
      return mkdbl(std::fmod(x, y));
    case '^':
      if (!(x > 0.0)) exprerror(e, 11);
      return mkdbl(powcalc(x, y));
  }
  return mkdbl(x);
}

// Both operands carry the same tag (exprop promoted them).
static val_t operator_(eng_t *e, int16_t p, val_t lval, val_t rval) {
  if (lval.t == 'i') return intop(e, p, lval.v.ival, rval.v.ival);
  return dblop(e, p, lval.v.dval, rval.v.dval);
}

static val_t expr(eng_t *e);
static val_t lstexpr(eng_t *e);
static val_t unary(eng_t *e);

// Every power of ten up to 10^22 is exact as a double.
static constexpr double pow10tab[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digit's value, or 10 and more for any other character.
static inline unsigned digval(char c) { return static_cast<unsigned char>(c - '0'); }

// Nearly every literal is short: at most 15 digits, a decimal exponent
// within 22. Then the digits form an exact integer m, 10^|e| is exact, and
// the one multiplication or division rounds once, to the double nearest
// the decimal value: what from_chars gives, at a fraction of its cost,
// which dominated the evaluation of short texts. Anything else returns
// false and takes the general route below. The one rounding needs double
// arithmetic: x87's wider registers would round twice (the 32-bit Windows
// build computes with SSE2 for that reason).
static bool quickval(const char *s, double &out) {
  const char *p = s;
  uint64_t m = 0;
  unsigned d;
  for (; (d = digval(*p)) < 10; p++) m = m * 10 + d;
  long n = p - s, ex = 0;  // digits, leading zeros counted: a rare long one goes the slow way
  if (*p == '.') {
    const char *f = ++p;
    for (; (d = digval(*p)) < 10; p++) m = m * 10 + d;
    ex = f - p;
    n += p - f;
  }
  if (n > 15) return false;  // m may have wrapped; it is not used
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
  if (n == 0) {
    out = 0.0;
    return true;
  }
  if (ex < -22 || ex > 22) return false;
  double v = static_cast<double>(static_cast<int64_t>(m));
  out = ex < 0 ? v / pow10tab[-ex] : v * pow10tab[ex];
  return true;
}

// The value of a literal's text: the longest leading well-formed decimal
// number, 0.0 when it has no digit (".", "1e" is 1). from_chars is exact and
// ignores the C locale. Out of range it reports an error instead of a value,
// and then the sign of the decimal exponent tells overflow (infinity) from
// underflow (zero).
static double numval(const char *s) {
  double q;
  if (quickval(s, q)) return q;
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

// Integer literals above 180 are doubles. The text is digits only, so the
// small ones, the common case, are counted up here without numval.
static val_t intlit(const char *s) {
  int32_t n = 0;
  for (const char *p = s; *p; p++)
    if ((n = n * 10 + (*p - '0')) > 180) return mkdbl(numval(s));
  return mkint(n);
}

// Whether t is one of the level's operator characters; the end of input
// (0) never is.
static inline bool isop(const char *op, int16_t t) {
  return *op && (*op == t || isop(op + 1, t));
}

// The operators of one level after its first operand, left to right.
[[gnu::noinline]] static val_t exprloop(eng_t *e, val_t (*next)(eng_t *), const char *op, val_t lval, int16_t t) {
  do {
    tokenskip(e);
    val_t rval = next(e);
    // Promotion: a double on either side makes both doubles. The calls that
    // would change nothing (intfunc of two integers, dblfunc of a double)
    // are left out.
    if (lval.t == 'd' && rval.t == 'i') rval = dblfunc(rval);
    else if (lval.t == 'i' && rval.t == 'd') lval = dblfunc(lval);
    lval = operator_(e, t, lval, rval);
  } while (isop(op, t = token(e)));
  return lval;
}

// One binary level: lval { op lval }, left-associative, both operands
// brought to one type before the operator runs. Most operands are followed
// by no operator of the level at hand, so that exit is kept apart from the
// loop, whose registers it need not save.
static val_t exprop(eng_t *e, val_t (*next)(eng_t *), const char *op) {
  val_t lval = next(e);
  int16_t t = token(e);
  if (!isop(op, t)) return lval;
  return exprloop(e, next, op, lval, t);
}

/* expexp: unary */
static val_t expexp(eng_t *e) { return unary(e); }
/* mulexp: expexp { "^" expexp } */
static val_t mulexp(eng_t *e) { return exprop(e, expexp, "^"); }
/* addexp: mulexp { ("*" | "/" | "%") mulexp } */
static val_t addexp(eng_t *e) { return exprop(e, mulexp, "*/%"); }
/* lstexpr: addexp { ("-" | "+") addexp } */
static val_t lstexpr(eng_t *e) { return exprop(e, addexp, "-+"); }
/* expr: lstexpr { "," lstexpr } */
static val_t expr(eng_t *e) { return exprop(e, lstexpr, ","); }

/* variable: name [ "=" lstexpr ]; leaves the following token current */
static val_t varfactor(eng_t *e) {
  int16_t v = scantok(e);
  tokenskip(e);
  int16_t t = token(e);
  if (t == '=') {
    tokenskip(e);
    val_t val = lstexpr(e);
    varset(e, v, val);
    return val;
  }
  if (t == '(') exprerror(e, 1);
  return varget(e, v);
}

/* call: fname "(" expr ")"; leaves the ")" current */
static val_t funcfactor(eng_t *e) {
  int16_t f = scantok(e);
  tokenskip(e);
  if (token(e) != '(') exprerror(e, 3);
  tokenskip(e);
  val_t arg = expr(e);
  if (token(e) != ')') exprerror(e, 4);
  return apply(e, f, arg);
}

static char *strexpr(eng_t *e);

// The opening of every string call: name "(".
static int16_t stropen(eng_t *e) {
  int16_t f = scantok(e);
  tokenskip(e);
  if (token(e) != '(') exprerror(e, 3);
  tokenskip(e);
  return f;
}

/* one-argument call: sname "(" strexpr ")"; leaves the ")" current */
static char *strarg1(eng_t *e) {
  char *s = strexpr(e);
  tokenskip(e);
  if (token(e) != ')') exprerror(e, 4);
  return s;
}

// The first argument of a two-argument call, saved in the caller's own
// buffer before the scanner reads on, so nested calls cannot disturb it.
static void strfirst(eng_t *e, char *first) {
  char *s = strexpr(e);
  tokenskip(e);
  size_t n = std::strlen(s);
  if (n > 63) exprerror(e, 15);
  std::memcpy(first, s, n + 1);
  if (token(e) != ',') exprerror(e, 4);
  tokenskip(e);
}

/* cat "(" strexpr "," strexpr ")"; leaves the ")" current */
static char *strcall2(eng_t *e, int16_t f) {
  char first[64];
  strfirst(e, first);
  char *s2 = strarg1(e);
  return str2apply(e, f, first, s2);
}

/* (ltrim | rtrim | string) "(" strexpr "," expr ")"; leaves the ")" current */
static char *strcall2I(eng_t *e, int16_t f) {
  char first[64];
  strfirst(e, first);
  val_t n = expr(e);
  if (n.t != 'i' || n.v.ival > 64 || (n.v.ival < 0 && strcountsigned(f))) exprerror(e, 4);
  if (token(e) != ')') exprerror(e, 4);
  return str2Iapply(e, f, first, n);
}

/* strexpr: scall | name | number; leaves its last token current */
static char *strexpr(eng_t *e) {
  char *s;
  enterlevel(e);
  switch (token(e)) {
    case 'F': {
      int16_t f = stropen(e);
      s = strapply(e, f, strarg1(e));
      break;
    }
    case 'G':
      s = strcall2(e, stropen(e));
      break;
    case 'K':
      s = strcall2I(e, stropen(e));
      break;
    default:
      s = scanbuf(e);  // any other token is taken as written
      break;
  }
  e->depth--;
  return s;
}

// The string calls as a factor: the value of the variable that the string
// result names, or the integer of len. Kept out of factor, whose literal
// and parenthesis cases are the hot ones: inlined there, these calls made
// every factor save registers and a large frame.
[[gnu::noinline]] static val_t strfactor(eng_t *e, int16_t t) {
  int16_t f = stropen(e);
  switch (t) {
    case 'I':
      return mkint(strIapply(e, f, strarg1(e)));
    case 'F':
      return varget(e, var(e, strapply(e, f, strarg1(e))));
    case 'G':
      return varget(e, var(e, strcall2(e, f)));
    default:
      return varget(e, var(e, strcall2I(e, f)));
  }
}

/* factor: "(" expr ")" | number | variable | call | scall */
static val_t factor(eng_t *e) {
  val_t val;
  switch (int16_t t = token(e)) {
    case '(':
      tokenskip(e);
      val = expr(e);
      if (token(e) != ')') exprerror(e, 2);
      break;
    case 'i':
      val = intlit(scanbuf(e));
      break;
    case 'd':
      val = mkdbl(numval(scanbuf(e)));
      break;
    case 'v':
      return varfactor(e);
    case 'f':
      val = funcfactor(e);
      break;
    case 'I':
    case 'F':
    case 'G':
    case 'K':
      val = strfactor(e, t);
      break;
    default:
      exprerror(e, 5);
  }
  tokenskip(e);
  return val;
}

/* unary: ("+" | "-") unary | factor */
static val_t unary(eng_t *e) {
  val_t val;
  enterlevel(e);
  int16_t t = token(e);
  if (t == '+') {
    tokenskip(e);
    val = unary(e);
  } else if (t == '-') {
    tokenskip(e);
    val = unary(e);
    if (val.t == 'i') val.v.ival = static_cast<int32_t>(0u - static_cast<uint32_t>(val.v.ival));
    else val.v.dval = -val.v.dval;
  } else {
    val = factor(e);
  }
  e->depth--;
  return val;
}

val_t expreval(eng_t *e, const char *text, const char *end) {
  scaninit(e, text, end);
  e->tok = -1;
  e->depth = 0;
  val_t val;
  if (int n = setjmp(e->buf)) {
    val.t = 0;
    val.v.ival = n;
    return val;
  }
  val = expr(e);
  if (token(e) != 0) exprerror(e, 12);
  return val;
}
