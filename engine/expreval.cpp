// SPDX-License-Identifier: MIT
#include "expreval.h"

#include <bit>
#include <cstring>

#include "exprfunc.h"
#include "exprop.h"
#include "exprvars.h"

// The parser reads each token as soon as the one before it is used, with
// one exception that keeps errors and their places as they are: a nested
// operand first counts its level, then reads its first token, so a text
// nested too deep fails before a name beyond the bound is made a variable.
static inline int16_t next(eng_t *e) { return e->look = scan(e); }

// A string call's argument counts its level here; the expression loop
// counts its own in a register.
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

static val_t expr(eng_t *e);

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
  e->nest++;
  val_t n = expr(e);
  e->nest--;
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

// On the value's eight bytes: the low four of a 64-bit negation are the
// 32-bit one, and a double's negation flips its sign bit, NaN's too.
static inline val_t negate(val_t val) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t b;
    std::memcpy(&b, &val.v, sizeof b);
    b = val.t == 'i' ? 0 - b : b ^ uint64_t{1} << 63;
    std::memcpy(&val.v, &b, sizeof b);
  } else if (val.t == 'i') {
    val.v.ival = static_cast<int32_t>(0u - static_cast<uint32_t>(val.v.ival));
  } else {
    val.v.dval = -val.v.dval;
  }
  return val;
}

// An error of the outermost expression's own leaves by returning, which
// costs less than the jump that nested ones take. p is the parser's scan
// position, stored for the error's span.
[[gnu::noinline]] static val_t failed(eng_t *e, int16_t msg, const unsigned char *p) {
  e->p = p;
  if (e->nest) exprerror(e, msg);
  val_t val;
  val.t = 0;
  val.v.ival = msg;
  return val;
}

static inline pend_t mark(int16_t op, int16_t arg, int from, bool neg, int16_t min) {
  pend_t m;
  m.op = op;
  m.arg = arg;
  m.from = static_cast<int16_t>(from);
  m.s = 0;
  m.min = min;
  m.neg = neg;
  return m;
}

/* expr:    sum { "," sum }
   sum:     product { ("-" | "+") product }
   product: power { ("*" | "/" | "%") power }
   power:   unary { "^" unary }
   unary:   ("+" | "-") unary | factor
   factor:  "(" expr ")" | number | variable | call | scall
   variable: name [ "=" sum ];  call: fname "(" expr ")"
   All in one loop over a table of what waits (e->pend from e->npend up):
   an operator waits for its right operand, a mark for the end of the
   nested expression it opened. Values are worked out in the order a
   descent through those rules would, and each rule's errors come at the
   same token: an operand first counts its levels (a sign is one), then
   reads its first token; a power is raised before the token after its
   exponent is read, the other operators after. The first token is not
   read yet; leaves the token that ends the expression current.
   The scan position lives in p while the loop runs; e->p is brought up to
   date before anything that may read it or raise an error. */
static val_t expr(eng_t *e) {
  pend_t *top = e->pend + e->npend;
  *top++ = mark(0, 0, 0, false, 0);
  int depth = e->depth;  // e->depth only while others may look at it
  const unsigned char *p = e->p;
  val_t val;
  int16_t t;
operand : {
  // Signs and opening parentheses, a level each, up to the operand's first
  // token of another kind: a parenthesis's mark keeps the signs before it,
  // and the operand inside it starts with none.
  int from = depth;  // the depth before this operand's levels
  bool neg = false;
  for (;;) {
    if (++depth > EXPRDEPTH) return failed(e, 15, p);
    t = scanchar(e, p, e->end);
    if (t == '-') {
      neg = !neg;
    } else if (t == '(') {
      *top++ = mark('(', 0, from, neg, 1);
      from = depth;
      neg = false;
    } else if (t != '+') {
      break;
    }
  }
  if (t == T_WORD) {
    if (!(scancls.c[*p] & (C_DIGIT | C_POINT)) || !(t = scannumshort(e, p, e->end, &val))) {
      t = scanword(e, p);
      p = e->p;
      val = scanlit(e);
    }
  }
  if (t != 'i' && t != 'd') {
    switch (t) {
      case 'f': {
        int16_t f = scantok(e);
        if (scanfrom(e, p, e->end) != '(') return failed(e, 3, p);
        *top++ = mark('f', f, from, neg, 1);
        goto operand;
      }
      case 'v': {
        int16_t v = scantok(e);
        t = scanfrom(e, p, e->end);
        if (t == '=') {
          *top++ = mark('=', v, from, neg, 2);
          goto operand;
        }
        if (t == '(') return failed(e, 1, p);
        val = varget(e, v);
        if (neg) val = negate(val);
        depth = from;
        goto read;
      }
      case 'I':
      case 'F':
      case 'G':
      case 'K':
        e->npend = static_cast<int>(top - e->pend);
        e->depth = depth;
        e->p = p;
        val = strfactor(e, t);
        p = e->p;
        break;
      default:
        return failed(e, 5, p);
    }
  }
  if (neg) val = negate(val);
  depth = from;
}
  // The operand is complete and the token after it not read yet.
unread:
  for (;;) {
    if (top[-1].op == '^') {
      --top;
      e->p = p;
      val = binop(e, '^', top->val, val);
    }
    t = scanfrom(e, p, e->end);
    // Nothing waits above a parenthesis's mark, so a ")" that meets one
    // only closes it.
    if (t != ')' || top[-1].op != '(') break;
    --top;
    depth = top->from;
    if (top->neg) val = negate(val);
  }
  // Apply what waits for the operand, close the marks that t ends, until
  // t is an operator to wait or the end of this expression.
read:
  if (int s = opstrength(t)) {
    while (top[-1].s >= s) {
      --top;
      e->p = p;
      val = binopquick(e, top->op, top->val, val);
    }
    // Of the marks only an assignment's ends at an operator: the comma.
    if (!top[-1].s && s < top[-1].min) {
      --top;
      depth = top->from;
      varset(e, top->arg, val);
      if (top->neg) val = negate(val);
      goto read;
    }
    top->val = val;
    top->op = t;
    top->s = static_cast<int16_t>(s);
    top++;
    goto operand;
  }
  while (top[-1].s) {
    --top;
    e->p = p;
    val = binopquick(e, top->op, top->val, val);
  }
  if (top[-1].min) {
    pend_t *m = --top;
    depth = m->from;
    if (m->op == '=') {
      varset(e, m->arg, val);
      if (m->neg) val = negate(val);
      goto read;
    }
    if (t != ')') return failed(e, m->op == '(' ? 2 : 4, p);
    if (m->op == 'f') val = apply(e, m->arg, val);
    if (m->neg) val = negate(val);
    goto unread;
  }
  e->p = p;
  e->look = t;
  e->depth = depth;
  return val;
}

val_t expreval(eng_t *e, const char *text, const char *end) {
  scaninit(e, text, end);
  e->depth = 0;
  e->npend = 0;
  e->nest = 0;
  e->wrote = false;
  val_t val;
#ifdef EXPRTHROW
  try {
    val = expr(e);
  } catch (exprjump) {
    val.t = 0;
    val.v.ival = e->err;
    return val;
  }
#else
  if (exprsetjmp(e->buf)) {
    val.t = 0;
    val.v.ival = e->err;
    return val;
  }
  val = expr(e);
#endif
  if (val.t && e->look != 0) {
    val.t = 0;
    val.v.ival = 12;
  }
  return val;
}
