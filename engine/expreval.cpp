#include "expreval.h"

#include <cstring>

#include "exprfunc.h"
#include "exprop.h"
#include "exprvars.h"

// The parser reads each token as soon as the one before it is used, with
// one exception that keeps errors and their places as they are: a nested
// operand first counts its level (enterlevel), then reads its first token,
// so a text nested too deep fails before a name beyond the bound is made a
// variable.
static inline int16_t next(eng_t *e) { return e->look = scan(e); }

// Every routine that recurses into a nested level comes through here.
static inline void enterlevel(eng_t *e) {
  if (++e->depth > EXPRDEPTH) exprerror(e, 15);
}

// The binary operators' strengths, 0 for a token that is none; every
// operator is left-associative. The end of input (0) is none.
static constexpr struct strength_t {
  uint8_t s[256];
  constexpr strength_t() : s{} {
    s[int{','}] = 1;
    s[int{'-'}] = s[int{'+'}] = 2;
    s[int{'*'}] = s[int{'/'}] = s[int{'%'}] = 3;
    s[int{'^'}] = 4;
  }
} strength;
static inline int opstrength(int16_t t) { return strength.s[static_cast<uint8_t>(t)]; }

static val_t unary(eng_t *e, bool late);

/* climb: { op unary } over lval, for the operators of strength min and up:
   expr is "," (1) over lstexpr, lstexpr "-" "+" (2) over addexp, addexp
   "*" "/" "%" (3) over mulexp, mulexp "^" (4) over unary. An operand
   followed by a stronger operator is that operator's left operand first.
   A power is raised before the token after its exponent is read, the other
   operators after: where their errors point depends on it. */
static val_t climb(eng_t *e, val_t lval, int min) {
  int s;
  while ((s = opstrength(e->look)) >= min) {
    int16_t op = e->look;
    if (s == 4) {
      lval = binop(e, op, lval, unary(e, true));
      if (e->look == -1) next(e);
      continue;
    }
    val_t rval = unary(e, false);
    if (opstrength(e->look) > s) rval = climb(e, rval, s + 1);
    lval = binop(e, op, lval, rval);
  }
  return lval;
}

/* expr: lstexpr { "," lstexpr } */
static val_t expr(eng_t *e) { return climb(e, unary(e, false), 1); }
/* lstexpr: addexp { ("-" | "+") addexp } */
static val_t lstexpr(eng_t *e) { return climb(e, unary(e, false), 2); }

/* variable: name [ "=" lstexpr ]; leaves the following token current */
static val_t varfactor(eng_t *e) {
  int16_t v = scantok(e);
  int16_t t = next(e);
  if (t == '=') {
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
  if (next(e) != '(') exprerror(e, 3);
  val_t arg = expr(e);
  if (e->look != ')') exprerror(e, 4);
  return apply(e, f, arg);
}

static char *strexpr(eng_t *e);

// The opening of every string call: name "(".
static int16_t stropen(eng_t *e) {
  int16_t f = scantok(e);
  if (next(e) != '(') exprerror(e, 3);
  return f;
}

/* one-argument call: sname "(" strexpr ")"; leaves the ")" current */
static char *strarg1(eng_t *e) {
  char *s = strexpr(e);
  if (next(e) != ')') exprerror(e, 4);
  return s;
}

// The first argument of a two-argument call, saved in the caller's own
// buffer before the scanner reads on, so nested calls cannot disturb it.
// An argument that is too long fails before the token after it is read.
static void strfirst(eng_t *e, char *first) {
  char *s = strexpr(e);
  size_t n = std::strlen(s);
  if (n > 63) exprerror(e, 15);
  std::memcpy(first, s, n + 1);
  if (next(e) != ',') exprerror(e, 4);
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
  if (n.t != 'i' || n.v.ival > 64 || (n.v.ival < 0 && strcountnonneg(f))) exprerror(e, 4);
  if (e->look != ')') exprerror(e, 4);
  return str2Iapply(e, f, first, n);
}

/* strexpr: scall | name | number; leaves its last token current */
static char *strexpr(eng_t *e) {
  char *s;
  enterlevel(e);
  switch (next(e)) {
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

/* factor: "(" expr ")" | number | variable | call | scall; t is its
   first token. Leaves the following token current, or with late true
   unread (look -1) unless the factor is a variable, which reads it. */
static val_t factor(eng_t *e, int16_t t, bool late) {
  val_t val;
  switch (t) {
    case '(':
      val = expr(e);
      if (e->look != ')') exprerror(e, 2);
      break;
    case 'i':
    case 'd':
      val = scanlit(e);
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
  if (late) e->look = -1;
  else next(e);
  return val;
}

/* unary: ("+" | "-") unary | factor; its first token is not read yet,
   the token after it as factor leaves it.
   Each sign is a level of its own; negating twice changes no bit, so
   only the count's parity is applied. */
static val_t unary(eng_t *e, bool late) {
  int levels = 0;
  bool neg = false;
  int16_t t;
  for (;;) {
    enterlevel(e);
    levels++;
    t = next(e);
    if (t == '-') neg = !neg;
    else if (t != '+') break;
  }
  val_t val = factor(e, t, late);
  if (neg) {
    if (val.t == 'i') val.v.ival = static_cast<int32_t>(0u - static_cast<uint32_t>(val.v.ival));
    else val.v.dval = -val.v.dval;
  }
  e->depth -= levels;
  return val;
}

val_t expreval(eng_t *e, const char *text, const char *end) {
  scaninit(e, text, end);
  e->depth = 0;
  val_t val;
  if (int n = setjmp(e->buf)) {
    val.t = 0;
    val.v.ival = n;
    return val;
  }
  val = expr(e);
  if (e->look != 0) exprerror(e, 12);
  return val;
}
