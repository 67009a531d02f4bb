// SPDX-License-Identifier: MIT
#include "expreval.h"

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
  if (++e->depth > EXPRDEPTH) exprerror(e, ERR_OVERFLOW);
}

static val_t expr(eng_t *e);

static char *strexpr(eng_t *e);

// The opening of every string call: name "(".
static int16_t stropen(eng_t *e) {
  int16_t f = scantok(e);
  if (next(e) != '(') exprerror(e, ERR_FLPAREN);
  return f;
}

/* one-argument call: sname "(" strexpr ")"; leaves the ")" current */
static char *strarg1(eng_t *e) {
  char *s = strexpr(e);
  if (next(e) != ')') exprerror(e, ERR_FRPAREN);
  return s;
}

// The first argument of a two-argument call, saved in the caller's own
// buffer before the scanner reads on, so nested calls cannot disturb it.
// An argument that is too long fails before the token after it is read.
static void strfirst(eng_t *e, char *first) {
  char *s = strexpr(e);
  size_t n = std::strlen(s);
  if (n > STRARGMAX) exprerror(e, ERR_OVERFLOW);
  std::memcpy(first, s, n + 1);
  if (next(e) != ',') exprerror(e, ERR_FRPAREN);
}

/* cat "(" strexpr "," strexpr ")"; leaves the ")" current */
static char *strcall2(eng_t *e, int16_t f) {
  char first[STRARGMAX + 1];
  strfirst(e, first);
  char *s2 = strarg1(e);
  return str2apply(e, f, first, s2);
}

/* (ltrim | rtrim | string) "(" strexpr "," expr ")"; leaves the ")" current */
static char *strcall2I(eng_t *e, int16_t f) {
  char first[STRARGMAX + 1];
  strfirst(e, first);
  e->nest++;
  val_t n = expr(e);
  e->nest--;
  if (n.t != 'i' || n.v.ival > STRCOUNTMAX || (n.v.ival < 0 && strcountnonneg(f))) exprerror(e, ERR_FRPAREN);
  if (e->look != ')') exprerror(e, ERR_FRPAREN);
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

// The string calls as a factor (the reference's scall and lcall): the
// value of the variable that the string result names, or the integer of
// len. Out of line, so that the loop's common cases keep a small frame.
[[gnu::noinline]] static val_t strfactor(eng_t *e, int16_t t) {
  const unsigned char *at = e->tokp;  // the call's name
  int16_t f = stropen(e);
  switch (t) {
    case 'I':
      return mkint(strIapply(e, f, strarg1(e)));
    case 'F':
      return varget(e, varread(e, strapply(e, f, strarg1(e)), at));
    case 'G':
      return varget(e, varread(e, strcall2(e, f), at));
    default:
      return varget(e, varread(e, strcall2I(e, f), at));
  }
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

// A variable's name followed by "(": a call of no function, at the name.
// The parser read the "(" in its own register, so e->p is still where the
// scanner left it, after the name, whose text is in sb.
[[gnu::noinline]] static val_t nofunc(eng_t *e) {
  e->tokp = e->p - std::strlen(e->sb);
  return failed(e, ERR_NOFUNC, e->p);
}

// Under strict names, a name the table lacks (token 'n'), e->p after it:
// made when "=" follows, as an assignment makes names, and its slot
// returned with e->p after the "="; else a call of no function or a read
// of no variable. Either error, and a full table, at the name, which is
// the span the scanner left.
[[gnu::noinline]] static int16_t unknown(eng_t *e) {
  const unsigned char *at = e->tokp, *p = e->p;
  int16_t t = scanchar(e, p, e->end);
  e->tokp = at;
  if (t != '=') exprerror(e, t == '(' ? ERR_NOFUNC : ERR_NOVAR);
  int16_t v = varmake(e, e->sb);
  if (v < 0) exprerror(e, static_cast<int16_t>(-v));
  e->p = p;
  return v;
}

// A call of the caller's function whose name the scanner just read, up to
// its "(" and, for a function of no arguments or of any number, a ")"
// right after it: then the call's value in *val and false. Else true,
// with a 'u' mark at top, which keeps where the name starts in its val.
// Arguments part at commas, each an expression without one.
[[gnu::noinline]] static bool callopen(eng_t *e, pend_t *top, int from, bool neg, val_t *val) {
  int16_t f = scantok(e);
  const unsigned char *at = e->tokp;
  if (scan(e) != '(') exprerror(e, ERR_FLPAREN);
  int n = funcrow(e, f)->nargs;
  if (n == 0 || n == FUNCVARARGS) {
    const unsigned char *q = e->p;
    int16_t c = n ? scanchar(e, q, e->end) : scan(e);
    if (c == ')') {
      if (n) e->p = q;
      *val = funccall(e, f, nullptr, 0, at);
      return false;
    }
    if (!n) exprerror(e, ERR_FRPAREN);
  }
  pend_t m = mark('u', f, from, neg, 2);
  static_assert(sizeof at <= sizeof m.val.v);
  std::memcpy(&m.val.v, &at, sizeof at);
  *top = m;
  return true;
}

// The two names that only engines with functions of their own or strict
// names meet, t 'n' or 'u': a mark at top and true, or for a call that is
// complete at once its value in *val and false.
[[gnu::noinline]] static bool ownname(eng_t *e, int16_t t, pend_t *top, int from, bool neg, val_t *val) {
  if (t == 'u') return callopen(e, top, from, neg, val);
  *top = mark('=', unknown(e), from, neg, 2);
  return true;
}

// The comma after an argument of a call of the caller's function (val
// its value, top[-1] the call's mark or its last argument's), depth the
// nesting: an 'a' mark at top, a level of its own, holding val. An 'a'
// mark's arg is its argument's number, so the call's 'u' mark is that
// many below it.
static pend_t *callmark(pend_t *m) { return m->op == 'a' ? m - m->arg : m; }

[[gnu::noinline]] static void callarg(eng_t *e, pend_t *top, val_t val, int depth) {
  pend_t *m = top - 1;
  int k = (m->op == 'a' ? m->arg : 0) + 1;
  if (!funcmore(e, callmark(m)->arg, k)) exprerror(e, ERR_FRPAREN);
  if (depth + 1 > EXPRDEPTH) exprerror(e, ERR_OVERFLOW);
  *top = mark('a', static_cast<int16_t>(k), depth, false, 2);
  top->val = val;
}

// The ")" of a call of the caller's function, the last argument's value in
// *val and the call's topmost mark at m ('u', or the 'a' of the argument
// before the last): the arguments gathered from the marks, the count
// checked, the function called. Returns the 'u' mark, which is the table's
// top again.
[[gnu::noinline]] static pend_t *callend(eng_t *e, pend_t *m, val_t *val) {
  pend_t *u = callmark(m);
  int n = static_cast<int>(m - u) + 1, want = funcrow(e, u->arg)->nargs;
  if (want != FUNCVARARGS && n != want) exprerror(e, ERR_FRPAREN);
  val_t args[EXPRDEPTH];
  for (int i = 0; i + 1 < n; i++) args[i] = u[1 + i].val;
  args[n - 1] = *val;
  const unsigned char *at;
  std::memcpy(&at, &u->val.v, sizeof at);
  *val = funccall(e, u->arg, args, n, at);
  return u;
}

/* expr:    sum { "," sum }
   sum:     product { ("-" | "+") product }
   product: power { ("*" | "/" | "%") power }
   power:   unary { "^" unary }
   unary:   ("+" | "-") unary | factor
   factor:  "(" expr ")" | number | variable | call | ucall | scall
   variable: name [ "=" sum ];  call: fname "(" expr ")"
   ucall:   uname "(" [ arg { "," arg } ] ")"   (arg: expr but ",")
   What it computes is what the reference evaluator (tests/ref) computes
   with a function per rule, in the same order, each error at the same
   token (the caller's functions and strict names aside: tests/embed and
   the fuzzer's private engines hold those): a token is read when a rule first looks at it, so a power is
   raised before the token after its exponent is read and the other
   operators after it; an operand counts its levels (a sign is one) before
   it reads its first token. The engine tests and the engine fuzzer hold
   the two equal.
   How it differs: the rules run in one loop over a table of what waits
   (e->pend from e->npend up), where the reference recurses. An operator
   waits there for its right operand where the reference's binary level
   holds its left one; a mark stands for a rule that a nested expression
   opened (a parenthesis, a call, an assignment) until that expression
   ends. The levels are counted in a register and the scan position kept
   in p, e->p brought up to date before anything may read it or raise an
   error. Why: a call per rule and per level was most of a short text's
   cost (docs/performance.md). The first token is not read yet; leaves the
   token that ends the expression current. */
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
    if (++depth > EXPRDEPTH) return failed(e, ERR_OVERFLOW, p);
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
        if (scanfrom(e, p, e->end) != '(') return failed(e, ERR_FLPAREN, p);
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
        if (t == '(') return nofunc(e);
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
        if (t != 'n' && t != 'u') return failed(e, ERR_SYNTAX, p);
        // Out of line, so that the loop's registers stay the built-ins'.
        e->p = p;
        if (ownname(e, t, top, from, neg, &val)) {
          p = e->p;
          top++;
          goto operand;
        }
        p = e->p;
        break;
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
    // Of the marks only an assignment's and an argument's end at an
    // operator: the comma.
    if (!top[-1].s && s < top[-1].min) {
      if (top[-1].op != '=') [[unlikely]] {
        e->p = p;
        callarg(e, top++, val, depth++);
        goto operand;
      }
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
    // The marks a comma ends, an assignment's and a call of the caller's
    // function's (its 'u' and 'a' marks), are exactly those of bound 2; a
    // parenthesis's and a built-in call's have 1. So the common marks take
    // one test, and a new kind of mark must keep to that rule.
    if (m->min > 1) [[unlikely]] {
      if (m->op == '=') {
        varset(e, m->arg, val);
        if (m->neg) val = negate(val);
        goto read;
      }
      if (t != ')') return failed(e, ERR_FRPAREN, p);
      e->p = p;
      m = top = callend(e, m, &val);
      depth = m->from;
    } else {
      if (t != ')') return failed(e, m->op == '(' ? ERR_RPAREN : ERR_FRPAREN, p);
      if (m->op == 'f') val = apply(e, m->arg, val);
    }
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
  e->buf.thrown = true;
  try {
    val = expr(e);
  } catch (exprjump) {
    e->buf.thrown = false;
    val.t = 0;
    val.v.ival = e->err;
    return val;
  }
  e->buf.thrown = false;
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
    val.v.ival = ERR_END;
  }
  return val;
}
