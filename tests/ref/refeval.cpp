// SPDX-License-Identifier: MIT
// The language, rule by rule:
//
//   expr:     sum { "," sum }
//   sum:      product { ("-" | "+") product }
//   product:  power { ("*" | "/" | "%") power }
//   power:    unary { "^" unary }
//   unary:    ("+" | "-") unary | factor
//   factor:   "(" expr ")" | number | variable | call | scall | lcall
//   variable: name [ "=" sum ]          a name followed by "(" is error 1
//   call:     fname "(" expr ")"
//   scall:    sfname "(" sarg ")" | cat "(" sarg "," sarg ")"
//           | tfname "(" sarg "," expr ")"      its value names a variable
//   lcall:    len "(" sarg ")"                  an integer
//   sarg:     scall | any one token, taken as the text last read
//
// Every operator is left-associative and works on its operands after both
// are brought to one type (a double on either side makes both doubles).
// A token is read when a rule first looks at it, and names are looked up
// (new variables made) as they are read, so effects and errors come in the
// order of the text. Errors are exceptions here: the reference is a test's,
// and clarity is all it is for.
#include "refeval.h"

#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct referr {
  int16_t n;
};

// One evaluation: the text, the scanner's place, the current token, the
// state, and the two string buffers a string argument may be: the text of
// the last name or number read, and the string functions' result.
struct ref {
  const unsigned char *text, *end, *p;
  const unsigned char *tokp;  // where the last token read begins
  int16_t tok = -1;           // the current token, -1 when none is held
  int16_t tokarg = 0;         // a name's index in its table
  std::string sb, sbuf;
  int depth = 0;
  refstate &s;
  ref(refstate &st, const char *t, size_t n)
      : text(reinterpret_cast<const unsigned char *>(t)), end(text + n), p(text), tokp(text), s(st) {}
};

[[noreturn]] void fail(int16_t n) { throw referr{n}; }

val_t ival(int32_t i) {
  val_t v;
  v.t = 'i';
  v.v.ival = i;
  return v;
}
val_t dval(double d) {
  val_t v;
  v.t = 'd';
  v.v.dval = d;
  return v;
}

// ---- Values

// The low 32 bits of the truncated double, for every finite double; 0 for
// an infinity or NaN.
int32_t toint(double d) {
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}
val_t asint(val_t v) { return v.t == 'i' ? v : ival(toint(v.v.dval)); }
val_t asdbl(val_t v) { return v.t == 'd' ? v : dval(v.v.ival); }
double num(val_t v) { return v.t == 'd' ? v.v.dval : v.v.ival; }

val_t neg(val_t v) {
  if (v.t == 'i') return ival(static_cast<int32_t>(0u - static_cast<uint32_t>(v.v.ival)));
  return dval(-v.v.dval);
}

double power(double x, double y) {
  double r = std::pow(x, y);
  return std::isinf(r) ? DBL_MAX : r;
}

// x^y by 32-bit multiplication, y factors; by squaring, which keeps the
// same low 32 bits and does not take a billion steps for 1^2000000000.
int32_t ipow(int32_t x, int32_t y) {
  if (y < 0) return 0;
  uint32_t r = 1, b = static_cast<uint32_t>(x);
  for (uint32_t n = static_cast<uint32_t>(y); n; n >>= 1, b *= b)
    if (n & 1) r *= b;
  return static_cast<int32_t>(r);
}

bool zero(double y) { return !(y < 0.0 || y > 0.0); }

// Two integers: the errors first, then the result, wrapping modulo 2^32;
// a quotient truncates toward zero, INT_MIN / -1 wraps, a remainder has the
// dividend's sign. A power above 2000000000 in magnitude is a double.
val_t intop(int op, int32_t x, int32_t y) {
  if (op == '/' && y == 0) fail(6);
  if (op == '%' && y == 0) fail(8);
  if (op == '^' && x <= 0) fail(10);
  uint32_t a = static_cast<uint32_t>(x), b = static_cast<uint32_t>(y);
  if (op == '^') {
    double pw = power(x, y);
    return std::fabs(pw) > 2000000000.0 ? dval(pw) : ival(ipow(x, y));
  }
  if (op == '/') return y == -1 ? neg(ival(x)) : ival(x / y);
  if (op == '%') return ival(y == -1 ? 0 : x % y);
  uint32_t r = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : b;
  return ival(static_cast<int32_t>(r));
}

// Two doubles: a divisor counts as zero when it is neither below nor above
// 0.0 (both zeros, NaN); a power needs a base above 0.0.
val_t dblop(int op, double x, double y) {
  if (op == '/' && zero(y)) fail(7);
  if (op == '%' && zero(y)) fail(9);
  if (op == '^' && !(x > 0.0)) fail(11);
  if (op == '^') return dval(power(x, y));
  if (op == '%') return dval(std::fmod(x, y));
  return dval(op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : op == '/' ? x / y : y);
}

val_t binary(int op, val_t x, val_t y) {
  if (x.t == 'i' && y.t == 'i') return intop(op, x.v.ival, y.v.ival);
  return dblop(op, num(x), num(y));
}

// ---- Built-ins

int32_t draw(ref &r) {
  r.s.rnd = r.s.rnd * 214013u + 2531011u;
  return static_cast<int32_t>((r.s.rnd >> 16) & 32767u);
}

double trig(double (*f)(double), double x) { return std::fabs(x) >= 2147483648.0 ? 0.0 : f(x); }
double logof(double (*f)(double), double x) { return x < DBL_MIN ? -DBL_MAX : f(x); }
double expof(double x) {
  if (x <= -16384 * 0.69314718055994530942) return 0.0;
  double r = std::exp(x);
  return r > DBL_MAX ? DBL_MAX : r;
}

// A numeric function: how its argument is converted ('d' to double, ' '
// not at all) and what it computes.
struct fnum {
  const char *name;
  char conv;
  val_t (*f)(ref &, val_t);
};
const fnum fnums[] = {
    {"int", ' ', [](ref &, val_t v) { return asint(v); }},
    {"double", ' ', [](ref &, val_t v) { return asdbl(v); }},
    {"sin", 'd', [](ref &, val_t v) { return dval(trig(std::sin, v.v.dval)); }},
    {"cos", 'd', [](ref &, val_t v) { return dval(trig(std::cos, v.v.dval)); }},
    {"tan", 'd', [](ref &, val_t v) { return dval(trig(std::tan, v.v.dval)); }},
    {"ctg", 'd', [](ref &, val_t v) {
       double t = trig(std::tan, v.v.dval);
       return dval(t == 0.0 ? std::copysign(HUGE_VAL, t) : 1.0 / t);
     }},
    {"ln", 'd', [](ref &, val_t v) { return dval(logof(std::log, v.v.dval)); }},
    {"lg", 'd', [](ref &, val_t v) { return dval(logof(std::log10, v.v.dval)); }},
    {"log10", 'd', [](ref &, val_t v) { return dval(logof(std::log10, v.v.dval)); }},
    {"asin", 'd', [](ref &, val_t v) { return dval(std::fabs(v.v.dval) > 1.0 ? 0.0 : std::asin(v.v.dval)); }},
    {"acos", 'd', [](ref &, val_t v) { return dval(std::fabs(v.v.dval) > 1.0 ? 0.0 : std::acos(v.v.dval)); }},
    {"atg", 'd', [](ref &, val_t v) { return dval(std::atan(v.v.dval)); }},
    {"atn", 'd', [](ref &, val_t v) { return dval(std::atan(v.v.dval)); }},
    {"sqrt", 'd', [](ref &, val_t v) { return dval(v.v.dval < DBL_MIN ? 0.0 : std::sqrt(v.v.dval)); }},
    {"exp", 'd', [](ref &, val_t v) { return dval(expof(v.v.dval)); }},
    {"abs", ' ', [](ref &, val_t v) { return v.t == 'i' ? (v.v.ival < 0 ? neg(v) : v) : v.v.dval < 0.0 ? neg(v) : v; }},
    {"sqrt3", 'd', [](ref &, val_t v) { return dval(expof(logof(std::log, v.v.dval) / 3.0)); }},
    {"fix", ' ', [](ref &, val_t v) { return asint(v); }},
    {"rand", 'd', [](ref &r, val_t v) { return dval(draw(r) * v.v.dval / 32767.0); }},
    {"rnd", 'd', [](ref &r, val_t v) { return dval(draw(r) * v.v.dval / 32767.0); }},
};

// The string functions by kind: 'F' one string to a string, changed in its
// own buffer; 'I' len; 'G' cat; 'K' a string and a count.
struct fstr {
  const char *name;
  int16_t kind;
};
const fstr fstrs[] = {{"ucase", 'F'}, {"lcase", 'F'}, {"len", 'I'}, {"cat", 'G'},
                      {"ltrim", 'K'}, {"rtrim", 'K'}, {"string", 'K'}};

std::string &ucase(std::string &s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
std::string &lcase(std::string &s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The count as the handlers take it: its low 16 bits, unsigned.
std::string &counted(ref &r, const std::string &name, const std::string &a, int32_t count) {
  size_t k = static_cast<uint16_t>(count);
  if (name == "ltrim") r.sbuf = a.substr(a.size() - std::min(k, a.size()));
  else if (name == "rtrim") r.sbuf = a.substr(0, std::min(k, a.size()));
  else r.sbuf = a.empty() ? "" : std::string(k, a[0]);
  return r.sbuf;
}

// ---- Variables

int16_t var(ref &r, const std::string &name) {
  auto &v = r.s.vars;
  for (size_t i = 0; i < v.size(); i++)
    if (v[i].name == name) return static_cast<int16_t>(i);
  if (v.size() >= static_cast<size_t>(r.s.names)) fail(13);
  if (name.size() + 1 > r.s.heapleft) fail(14);
  r.s.heapleft -= name.size() + 1;
  v.push_back({name, ival(0)});
  return static_cast<int16_t>(v.size() - 1);
}

// ---- Scanner

bool letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(int c) { return c >= '0' && c <= '9'; }

// name: letter { letter | digit }, at most 127 bytes. A function's name
// is the function, any other name a variable's, made when it is new.
int16_t scanname(ref &r) {
  const unsigned char *s = r.p;
  while (r.p < r.end && (letter(*r.p) || digit(*r.p))) r.p++;
  if (r.p - s > 127) {
    // The reader has taken the 128th byte and the one after it.
    r.p = s + 128 < r.end ? s + 129 : r.end;
    fail(15);
  }
  r.sb.assign(reinterpret_cast<const char *>(s), static_cast<size_t>(r.p - s));
  for (size_t i = 0; i < std::size(fnums); i++)
    if (r.sb == fnums[i].name) return r.tokarg = static_cast<int16_t>(i), 'f';
  for (const fstr &f : fstrs)
    if (r.sb == f.name) return r.tokarg = 0, f.kind;
  r.tokarg = var(r, r.sb);
  return 'v';
}

// number: digits [ "." digits ] [ ("e" | "E") [ "-" ] digits ], digits
// possibly none. A second "." or exponent letter ends it. Each byte is
// stored as it is looked at, the one that ends the number too, and a
// store at index 127 or more is error 15.
int16_t scannum(ref &r) {
  const unsigned char *s = r.p;
  bool point = *r.p == '.', expo = false;
  r.p++;
  for (; r.p < r.end; r.p++) {
    if (digit(*r.p)) continue;
    if (*r.p == '.' && !point && !expo) {
      point = true;
      continue;
    }
    if ((*r.p == 'e' || *r.p == 'E') && !expo) {
      expo = true;
      if (r.p + 1 < r.end && r.p[1] == '-') r.p++;
      continue;
    }
    break;
  }
  size_t stored = static_cast<size_t>(r.p - s) + (r.p < r.end);
  if (stored > 127) {
    r.p = s + 128;
    fail(15);
  }
  r.sb.assign(reinterpret_cast<const char *>(s), static_cast<size_t>(r.p - s));
  return point || expo ? 'd' : 'i';
}

// The next token: 0 at the end, a name's or a number's class, or the
// character itself. Blanks are tab, line feed and space.
int16_t scan(ref &r) {
  while (r.p < r.end && (*r.p == '\t' || *r.p == '\n' || *r.p == ' ')) r.p++;
  r.tokp = r.p;
  if (r.p == r.end) return 0;
  if (letter(*r.p)) return scanname(r);
  if (digit(*r.p) || *r.p == '.') return scannum(r);
  return *r.p++;
}

int16_t token(ref &r) {
  if (r.tok < 0) r.tok = scan(r);
  return r.tok;
}
// The end, once seen, stays the current token.
void skip(ref &r) {
  if (r.tok != 0) r.tok = -1;
}

// A literal's value: its text read as a decimal number, the longest part
// of it that is one (0.0 when none is), in the C locale whatever the
// process's; an integer literal above 180 is a double.
val_t literal(const std::string &t, bool isint) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  double d = strtod_l(t.c_str(), nullptr, c);
  if (isint) return std::fabs(d) > 180 ? dval(d) : ival(static_cast<int32_t>(d));
  return dval(d);
}

// ---- Grammar

// Parentheses, signs, calls and string arguments nest at most EXPRDEPTH
// deep; a level is counted before its first token is read.
struct level {
  ref &r;
  explicit level(ref &x) : r(x) {
    if (++r.depth > EXPRDEPTH) fail(15);
  }
  ~level() { r.depth--; }
};

val_t expr(ref &r);
val_t sum(ref &r);

void need(ref &r, int16_t t, int16_t err) {
  if (token(r) != t) fail(err);
}

// The name of a call and its "(": the index in its table.
int16_t open(ref &r) {
  int16_t f = r.tokarg;
  skip(r);
  need(r, '(', 3);
  skip(r);
  return f;
}

std::string &sarg(ref &r);

// One string argument then ")", left current.
std::string &sarg1(ref &r) {
  std::string &s = sarg(r);
  skip(r);
  need(r, ')', 4);
  return s;
}

// The first argument of two, copied before anything else is read, then
// ",": at most 63 bytes.
std::string sfirst(ref &r) {
  std::string s = sarg(r);
  if (s.size() > 63) fail(15);
  skip(r);
  need(r, ',', 4);
  skip(r);
  return s;
}

// A call of kind 'F', 'G' or 'K' from its name to its ")", left current:
// the string it gives.
std::string &scall(ref &r, int16_t kind) {
  std::string name = r.sb;
  open(r);
  if (kind == 'F') {
    std::string &s = sarg1(r);
    return name == "ucase" ? ucase(s) : lcase(s);
  }
  std::string first = sfirst(r);
  if (kind == 'G') {
    std::string second = sarg1(r);
    if (first.size() + second.size() > 127) fail(15);
    return r.sbuf = first + second;
  }
  val_t n = expr(r);
  if (n.t != 'i' || n.v.ival > 64 || (n.v.ival < 0 && name == "string")) fail(4);
  need(r, ')', 4);
  return counted(r, name, first, n.v.ival);
}

// sarg: a call giving a string, or any other token as the text of the last
// name or number read (an operator leaves that text as it was).
std::string &sarg(ref &r) {
  level l(r);
  int16_t t = token(r);
  if (t == 'F' || t == 'G' || t == 'K') return scall(r, t);
  return r.sb;
}

// factor, its last token dropped except after a variable, whose case reads
// the token after it.
val_t factor(ref &r) {
  int16_t t = token(r);
  val_t v;
  switch (t) {
    case '(':
      skip(r);
      v = expr(r);
      need(r, ')', 2);
      break;
    case 'i':
    case 'd':
      v = literal(r.sb, t == 'i');
      break;
    case 'v': {
      int16_t x = r.tokarg;
      const unsigned char *name = r.tokp, *after = r.p;
      skip(r);
      if (token(r) == '(') {
        // A call of no function: the error is the name's.
        r.tokp = name;
        r.p = after;
        fail(1);
      }
      if (token(r) != '=') return r.s.vars[x].val;
      skip(r);
      v = sum(r);
      r.s.vars[x].val = v;
      return v;
    }
    case 'f': {
      const fnum &f = fnums[open(r)];
      v = expr(r);
      need(r, ')', 4);
      v = f.f(r, f.conv == 'd' ? asdbl(v) : v);
      break;
    }
    case 'I': {
      open(r);
      v = ival(static_cast<int16_t>(sarg1(r).size()));
      break;
    }
    case 'F':
    case 'G':
    case 'K': {
      std::string name = scall(r, t);
      v = r.s.vars[var(r, name)].val;
      break;
    }
    default:
      fail(5);
  }
  skip(r);
  return v;
}

val_t unary(ref &r) {
  level l(r);
  int16_t t = token(r);
  if (t == '+' || t == '-') {
    skip(r);
    val_t v = unary(r);
    return t == '-' ? neg(v) : v;
  }
  return factor(r);
}

// One binary level: operands of the next tighter level, joined left to
// right by the operators in ops.
val_t binlevel(ref &r, val_t (*next)(ref &), const char *ops) {
  val_t v = next(r);
  while (token(r) != 0 && std::strchr(ops, token(r))) {
    int op = token(r);
    skip(r);
    v = binary(op, v, next(r));
  }
  return v;
}

val_t power(ref &r) { return binlevel(r, unary, "^"); }
val_t product(ref &r) { return binlevel(r, power, "*/%"); }
val_t sum(ref &r) { return binlevel(r, product, "-+"); }
val_t expr(ref &r) { return binlevel(r, sum, ","); }

}  // namespace

refstate refof(const eng_t *e) {
  refstate s;
  for (int16_t i = 0; i < e->nvars; i++) s.vars.push_back({e->vtab[i].name, e->vtab[i].val});
  s.names = e->names;
  s.heapleft = e->heapused > e->heapsize ? 0 : e->heapsize - e->heapused;
  s.rnd = e->rnd;
  return s;
}

refresult refeval(refstate &s, const char *text, size_t len) {
  ref r(s, text, len);
  refresult x;
  try {
    x.val = expr(r);
    if (token(r) != 0) fail(12);
  } catch (const referr &err) {
    x.val.t = 0;
    x.val.v.ival = err.n;
  }
  x.off = static_cast<size_t>(r.tokp - r.text);
  x.len = static_cast<size_t>(r.p - r.tokp);
  return x;
}

std::string refshow(val_t v) {
  char b[64];
  if (v.t == 'i') std::snprintf(b, sizeof b, "integer %d", v.v.ival);
  else if (v.t == 'd') std::snprintf(b, sizeof b, "double %.17g", v.v.dval);
  else std::snprintf(b, sizeof b, "error %d", v.v.ival);
  return b;
}

static bool sameval(val_t a, val_t b) {
  if (a.t != b.t) return false;
  if (a.t != 'd') return a.v.ival == b.v.ival;
  if (std::isnan(a.v.dval) || std::isnan(b.v.dval)) return std::isnan(a.v.dval) && std::isnan(b.v.dval);
  return std::memcmp(&a.v.dval, &b.v.dval, sizeof(double)) == 0;
}

std::string refdiff(const refresult &r, const eng_t *e, const refresult &x, const refstate &s) {
  if (!sameval(r.val, x.val)) return "the engine gives " + refshow(r.val) + ", the reference " + refshow(x.val);
  if (r.off != x.off || r.len != x.len)
    return "the engine's span is " + std::to_string(r.off) + "+" + std::to_string(r.len) + ", the reference's " +
           std::to_string(x.off) + "+" + std::to_string(x.len);
  if (e->nvars != static_cast<int16_t>(s.vars.size()))
    return "the engine has " + std::to_string(e->nvars) + " names, the reference " + std::to_string(s.vars.size());
  for (int16_t i = 0; i < e->nvars; i++) {
    const refvar &v = s.vars[static_cast<size_t>(i)];
    if (v.name != e->vtab[i].name)
      return "slot " + std::to_string(i) + " is \"" + e->vtab[i].name + "\" in the engine, \"" + v.name +
             "\" in the reference";
    if (!sameval(e->vtab[i].val, v.val))
      return v.name + " is " + refshow(e->vtab[i].val) + " in the engine, " + refshow(v.val) + " in the reference";
  }
  if (e->rnd != s.rnd) return "the generators differ";
  return {};
}
