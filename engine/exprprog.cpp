// SPDX-License-Identifier: MIT
// The compiler reads a text as expreval reads it, with the same scanner,
// the same loop and the same table of what waits, on a scratch engine that
// has no variables: at every point where the evaluator computes, it either
// computes too (constants, with the evaluator's own routines, so a
// constant error fails there as it would) or emits an instruction that
// computes at run time, carrying the span the evaluator would report. An
// error found while compiling becomes the program's last instruction.
//
// The list reads every name by its slot, so it runs only once each name
// the text reads is in the engine's table: until then (the first run
// after compiling or after a fresh table, or while a run fails before it
// reaches some name) a run evaluates the text, which makes the names where
// the scanner makes them and fails where it fails, and then looks every
// name up. Once all are there, only a fresh table takes them away.
//
// The machine has one register (acc) and a stack for the left operands
// that wait. A value the compiler knows has tag 'i' or 'd'; tag 0 marks
// one only the run knows: in acc, or on the stack when an operator keeps
// it waiting.
#include "exprprog.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "expreval.h"
#include "exprfunc.h"
#include "exprop.h"
#include "exprscan.h"
#include "exprvars.h"

namespace {

// Operators, by their index in the binary instructions' families.
constexpr char opchars[7] = {',', '+', '-', '*', '/', '%', '^'};
inline constexpr struct opidx_t {
  int8_t at[256];
  constexpr opidx_t() : at{} {
    for (int i = 0; i < 7; i++) at[static_cast<unsigned char>(opchars[i])] = static_cast<int8_t>(i);
  }
} opidx;
constexpr int opindex(int16_t op) { return opidx.at[static_cast<unsigned char>(op)]; }

// Each binary family holds one instruction per operator, in opchars'
// order: S pops the left operand, acc is the right; K pops the left, the
// right is k; A acc op k; L k op acc; V acc op the variable a; and, in the
// lean list only, VV variable a op variable s1, VA variable a op k, LV k
// op variable a.
enum : uint8_t {
  P_LIT,    // acc = k
  P_VAR,    // acc = variable a
  P_PUSH,   // push acc
  P_NEG,    // acc = -acc
  P_CALL,   // acc = numeric function a of acc
  P_SET,    // variable a = acc
  P_SETK,   // variable a = k
  P_UCALL,  // acc = the caller's function a of d arguments: the stack's d - 1, then acc
  P_PUSHK,  // push k
  P_SVAR,   // acc = the variable named by string s1, found or made
  P_SLEN,   // acc = len of string s1
  P_SF,     // string s1 = ucase/lcase a of itself
  P_SFIRST, // string s1 must fit a first argument
  P_SCAT,   // string d = cat of s1 and s2
  P_SK,     // count acc checked, string d = ltrim/rtrim/string a of s1
  P_FAIL,   // fail with error a
  P_END,    // the value is acc
  P_ENDK,   // the value is k
  P_BS,
  P_BK = P_BS + 7,
  P_BA = P_BK + 7,
  P_BL = P_BA + 7,
  P_BV = P_BL + 7,
  P_VV = P_BV + 7,
  P_VA = P_VV + 7,
  P_LV = P_VA + 7,
  P_NOPS = P_LV + 7,
};

// An op's binary family (0 for BS ... 7 for LV) and operator index, -1
// and 0 for an op of no family: looked up, as compiling asks for every
// instruction.
inline constexpr struct opfam_t {
  int8_t fam[256], k[256];
  constexpr opfam_t() : fam{}, k{} {
    for (int i = 0; i < 256; i++) {
      bool bin = i >= P_BS && i < P_NOPS;
      fam[i] = static_cast<int8_t>(bin ? (i - P_BS) / 7 : -1);
      k[i] = static_cast<int8_t>(bin ? (i - P_BS) % 7 : 0);
    }
  }
} opfam;

// A span as 32-bit offset and length: a text longer than the arena's
// 32-bit offsets reach never compiles (progmake), so both fit.
typedef struct span_t {
  uint32_t off, len;
} span_t;
static_assert(sizeof(span_t) == 8);

// An instruction, with the span a run reports when it fails or ends there
// (left unwritten in the ones that do neither).
typedef struct ins_t {
  uint8_t op;
  int16_t a;
  int32_t d, s1, s2;  // offsets of strings in the program's arena
  span_t at;
  val_t k;
} ins_t;

// The lean list again for a run whose values are all doubles, instruction
// for instruction (index i here is index i there): the same ops, a
// constant operand of a binary op already a double (the op would convert
// it), names as their indices. Where the list cannot keep every value a
// double (an integer literal, a string call, a function of the caller's),
// the op is D_GEN: the run goes on in the lean list from that index, as it
// does when a variable it reads, or a function's result, is no double.
// The joined calls (D_VCALL...) are made only of functions with a routine
// on doubles, which never raises and always gives a double.
enum : uint16_t { D_GEN = P_NOPS };

// Operand forms of a binary instruction of the list for doubles, as the
// families of the lean list: S the stack's top and acc, K the top and k,
// A acc and k, L k and acc, V acc and variable a, VV variables a and b,
// VA variable a and k, LV k and variable a.
enum { F_S, F_K, F_A, F_L, F_V, F_VV, F_VA, F_LV };
static_assert(P_BK == P_BS + F_K * 7 && P_LV == P_BS + F_LV * 7, "a form's family is P_BS + 7 * its number");

// Instructions of the list for doubles that join a few of the lean list's
// (index i stands for them all; the ones after it are kept, unused):
//   D_PX + f*7 + k     push acc, then form f (VV, VA, LV) op k into acc
//   D_X + (f*7 + k)*7 + m   acc = acc op m (form f op k): a push, form f
//                      and the S form of m, so nothing waits on the stack
//   D_LS + k*7 + m     acc = top op m (k op acc), popped: the L form of k,
//                      then the S form of m
//   D_PVAR, D_PLIT     push acc, then the variable's or k's value
//   D_VCALL, D_PVCALL  (push acc, then) numeric function a of variable b
//   D_AEND + k, D_SEND + k   the A or S form of k, then the end
//   D_XCALL + m        acc = acc op m (function a of variable b): a push,
//                      the variable, the call and the S form of m
//   D_CALLS + m        acc = top op m (function a of acc), popped
enum : uint16_t {
  D_PX = D_GEN + 1,
  D_X = D_PX + 3 * 7,
  D_LS = D_X + 3 * 7 * 7,
  D_PVAR = D_LS + 7 * 7,
  D_PLIT,
  D_VCALL,
  D_PVCALL,
  D_AEND,
  D_SEND = D_AEND + 7,
  D_XCALL = D_SEND + 7,
  D_CALLS = D_XCALL + 7,
  D_NOPS = D_CALLS + 7,
};

typedef struct dins_t {
  uint16_t op;   // the lean list's op, D_GEN, or one that joins several (D_PX...)
  uint8_t vars;  // 1: a names a variable read through va, 2: b one through vb
  int16_t a, b;
  union {
    double k;
    // A call's: the numeric function's routine on a double (its row's
    // dfn), which gives a double and raises nothing; null for a function
    // that has none, which the run calls as the lean list does.
    double (*fn)(double);
  };
  // The variables a and b name, in the engine's table: set as a run
  // starts, once every name has its slot (dpatch).
  const val_t *va, *vb;
} dins_t;
// Where pointers take eight bytes, an index of the list is a shift; where
// they take four (x86, wasm32) the record is 24 bytes and the multiply stays.
static_assert(sizeof(void *) < 8 || sizeof(dins_t) == 32, "an index of the list for doubles is a shift");

// The run's values: the tag and the payload's eight bytes apart, so that
// acc lives in two registers and an integer result writes the whole
// payload instead of merging four bytes into it.
typedef struct rv_t {
  uint64_t b;
  int t;
} rv_t;

// A name the text reads: its varhash and where its bytes are in the arena.
typedef struct pname_t {
  uint32_t hash;
  int32_t at;
} pname_t;
static_assert(sizeof(pname_t) == 8, "pack copies one or two names as 16 bytes");

// A string the compiler knows (ptr, in the scratch engine or the caller's
// buffer for a first argument, aliased as the evaluator aliases it), or one
// that only the run knows (at, a 128-byte buffer of the arena).
typedef struct cstr_t {
  char *ptr;
  int32_t at;
} cstr_t;

// A growing array: starts in storage of the compiler's own frame, so that
// short texts compile without asking the allocator, and moves to the heap
// when that is full.
typedef struct grow_t {
  char *p;
  size_t n, cap;  // in elements
  bool heap;
} grow_t;

typedef struct comp_t {
  eng_t *s;  // the scratch engine: the scanner's and the parser's state
  grow_t code, names, arena;
  int sp, maxsp;  // the run's stack depth here, and its most
  bool heap;      // whether any array has moved to the heap
} comp_t;

}  // namespace

struct prog_t {
  eng_t *e;
  const pname_t *names;
  int16_t *slot;  // each name's slot, found once all are in the table
  rv_t *stack;
  char *arena;
  int nnames;
  // The list, the reads of variables joined to the operators that use
  // them, each instruction with its span.
  const ins_t *lean;
  bool leanraises;  // whether any of it may fail
  span_t endat;     // the last instruction's span
  dins_t *dlean;    // the lean list for doubles, as long as the lean list
  size_t nlean;
  // The engine's generation that dlean's variables are patched for and
  // every slot is known in; never one while they are not.
  uint64_t okgen;
  val_t (*dx)(prog_t *, eng_t *, size_t *, size_t *);  // dexec, leaf or not

  int16_t nfuncs;     // the engine's functions when compiled
  int32_t textat;     // the text itself in the arena, for runs that
  uint32_t textlen;   // evaluate it
  const ins_t *cur;   // the instruction whose call may raise an error
};

// Memory ran out while compiling: an error number no text raises.
enum { C_NOMEM = -1 };

[[gnu::noinline]] static void growslow(comp_t *c, grow_t *g, size_t size, size_t k) {
  {
    size_t cap = g->cap * 2 > g->n + k ? g->cap * 2 : g->n + k + 16;
    char *q = static_cast<char *>(g->heap ? std::realloc(g->p, cap * size) : std::malloc(cap * size));
    if (!q) exprerror(c->s, C_NOMEM);
    if (!g->heap) std::memcpy(q, g->p, g->n * size);
    g->p = q;
    g->cap = cap;
    g->heap = true;
    c->heap = true;
  }
}

static inline void *growby(comp_t *c, grow_t *g, size_t size, size_t k) {
  if (g->cap - g->n < k) [[unlikely]]
    growslow(c, g, size, k);
  void *at = g->p + g->n * size;
  g->n += k;
  return at;
}

static ins_t *code(comp_t *c) { return reinterpret_cast<ins_t *>(c->code.p); }

[[gnu::noinline]] static void growcode(comp_t *c) { growslow(c, &c->code, sizeof(ins_t), 1); }

// A new instruction, failing at run time (if it can) with the span of the
// scanner's last token up to p, as scanspan would give with e->p at p.
static inline ins_t *emit(comp_t *c, uint8_t op, const unsigned char *p) {
  if (c->code.n == c->code.cap) [[unlikely]]
    growcode(c);
  ins_t *i = reinterpret_cast<ins_t *>(c->code.p) + c->code.n++;
  const unsigned char *tok = c->s->tokp;
  *i = ins_t{};
  i->op = op;
  i->at = span_t{static_cast<uint32_t>(tok - c->s->text), static_cast<uint32_t>(p - tok)};
  return i;
}

// A new instruction that never fails and never ends a run (a read, a
// push, a literal, a negation), with a its operand: no run reports its
// span, nor reads more of it than a and the k the caller sets, so neither
// is written.
static inline ins_t *emitq(comp_t *c, uint8_t op, int16_t a = 0) {
  if (c->code.n == c->code.cap) [[unlikely]]
    growcode(c);
  ins_t *i = reinterpret_cast<ins_t *>(c->code.p) + c->code.n++;
  i->op = op;
  i->a = a;
  return i;
}

// The arena's offsets are 32 bits: a text whose strings would pass 2 GB
// does not compile (memory runs out, as far as the caller can tell).
static void arenaroom(comp_t *c, size_t n) {
  if (n > size_t{INT32_MAX} - c->arena.n) exprerror(c->s, C_NOMEM);
}

static int32_t arenaput(comp_t *c, const char *s, size_t n) {
  arenaroom(c, n);
  int32_t at = static_cast<int32_t>(c->arena.n);
  std::memcpy(growby(c, &c->arena, 1, n), s, n);
  return at;
}

// A known string copied into the arena, for an instruction to read.
static int32_t pool(comp_t *c, const char *s) { return arenaput(c, s, std::strlen(s) + 1); }

// A buffer for a string that only the run knows.
static int32_t strbuf(comp_t *c) {
  arenaroom(c, STRMAX + 1);
  int32_t at = static_cast<int32_t>(c->arena.n);
  std::memset(growby(c, &c->arena, 1, STRMAX + 1), 0, STRMAX + 1);
  return at;
}

static void push(comp_t *c) {
  if (++c->sp > c->maxsp) c->maxsp = c->sp;
}

// Whether the arena's name at a is s: names are short, and a text reads
// the same one again and again, so the bytes are compared here rather
// than through a call.
static inline bool samename(const char *a, const char *s) {
  while (*a == *s) {
    if (!*a) return true;
    a++, s++;
  }
  return false;
}

// The index of the name the text reads as a variable: s, n bytes long
// (wide: in a buffer of at least 16 bytes, so that a short one is copied
// as 16).
static int16_t name(comp_t *c, const char *s, size_t n, uint32_t h, bool wide) {
  const pname_t *ns = reinterpret_cast<const pname_t *>(c->names.p);
  for (size_t i = 0; i < c->names.n; i++)
    if (ns[i].hash == h && samename(c->arena.p + ns[i].at, s)) return static_cast<int16_t>(i);
  // A text that reads more names than any table holds (VARMAX + 1 of
  // them) never finds them all there, so its runs always evaluate it: the
  // names past the bound may share the last index.
  if (c->names.n > size_t{VARMAX}) return VARMAX;
  int32_t at;
  if (wide && n < 16 && c->arena.cap - c->arena.n >= 16) {
    arenaroom(c, n + 1);
    at = static_cast<int32_t>(c->arena.n);
    std::memcpy(c->arena.p + at, s, 16);
    c->arena.n += n + 1;
  } else {
    at = arenaput(c, s, n + 1);
  }
  pname_t *m = static_cast<pname_t *>(growby(c, &c->names, sizeof(pname_t), 1));
  m->hash = h;
  m->at = at;
  return static_cast<int16_t>(c->names.n - 1);
}

// scanword without making names: a variable's name becomes the index of
// the program's name, in tokarg where the scanner leaves a slot.
static int16_t cscanword(comp_t *c, const unsigned char *p) {
  eng_t *s = c->s;
  uint32_t h;
  int16_t t = scanwordonly(s, p, &h);
  if (t == 'v') {
    s->tokarg = name(c, s->sb, static_cast<size_t>(s->p - p), h, sizeof s->sb >= 16);
  }
  return t;
}
static_assert(VARMAX < INT16_MAX);

static inline int16_t cscanfrom(comp_t *c, const unsigned char *&p) {
  int16_t t = scanchar(c->s, p, c->s->end);
  if (t == T_WORD) {
    t = cscanword(c, p);
    p = c->s->p;
  }
  return t;
}

static inline int16_t cscan(comp_t *c) {
  eng_t *s = c->s;
  const unsigned char *p = s->p;
  int16_t t = scanchar(s, p, s->end);
  if (t == T_WORD) return cscanword(c, p);
  s->p = p;
  return s->tokarg = t;
}

static inline int16_t cnext(comp_t *c) { return c->s->look = cscan(c); }

static inline val_t dyn() {
  val_t v;
  v.t = 0;
  v.v.ival = 0;
  return v;
}

// A known value into acc, for an instruction that takes it there.
static void load(comp_t *c, val_t v) {
  if (v.t) emitq(c, P_LIT)->k = v;
}

// The numeric functions the compiler may apply itself: all but the draws.
static bool pure(int16_t f) { return std::strcmp(functab[f].name, "rand") != 0 && std::strcmp(functab[f].name, "rnd") != 0; }

// Two known operands: the evaluator's routine, where it applies it.
[[gnu::noinline]] static val_t cfold(comp_t *c, int16_t op, val_t l, val_t r, const unsigned char *p, bool quick) {
  c->s->p = p;
  return quick ? binopquick(c->s, op, l, r) : binop(c->s, op, l, r);
}

// lval op rval where the evaluator applies it (its e->p at p), by the
// evaluator's own routine when both are known: a constant's error fails
// the compilation there, as it fails the evaluation. The left operand, if
// unknown, is on the stack: an instruction that pops it right after its
// push works on acc instead.
[[gnu::always_inline]] static inline val_t cbin(comp_t *c, int16_t op, val_t l, val_t r, const unsigned char *p, bool quick) {
  if (l.t && r.t) return cfold(c, op, l, r, p, quick);
  int k = opindex(op);
  const ins_t *is = code(c);
  size_t n = c->code.n;
  int f = F_S;
  val_t kv = l;
  if (l.t) {
    f = F_L;
  } else if (r.t) {
    c->sp--;
    kv = r;
    f = F_K;
    if (n && is[n - 1].op == P_PUSH) {
      n--;
      f = F_A;
    }
  } else {
    c->sp--;
  }
  // The reads before it become its operands: push, read a, S op is V op
  // a, and after one more read b, VV b op a; read a, A or L op is VA or
  // LV. So a*b is one instruction.
  int16_t a = 0, b = 0;
  if (n && is[n - 1].op == P_VAR) {
    if (f == F_S && n >= 2 && is[n - 2].op == P_PUSH) {
      f = F_V;
      a = is[n - 1].a;
      n -= 2;
      if (n && is[n - 1].op == P_VAR) {
        f = F_VV;
        b = a;
        a = is[n - 1].a;
        n--;
      }
    } else if (f == F_A || f == F_L) {
      f = f == F_A ? F_VA : F_LV;
      a = is[n - 1].a;
      n--;
    }
  }
  c->code.n = n;
  ins_t *i = emit(c, static_cast<uint8_t>(P_BS + f * 7 + k), p);
  i->a = a;
  i->s1 = b;
  if (f != F_S && f != F_V && f != F_VV) i->k = kv;
  return dyn();
}

static val_t cneg(comp_t *c, val_t v) {
  if (v.t) return negate(v);
  emitq(c, P_NEG);
  return v;
}

static inline pend_t mark(int16_t op, int16_t arg, int from, bool neg, int16_t min) {
  pend_t m;
  m.val = dyn();
  m.op = op;
  m.arg = arg;
  m.from = static_cast<int16_t>(from);
  m.s = 0;
  m.min = min;
  m.neg = neg;
  return m;
}

static val_t cexpr(comp_t *c);

static int16_t cstropen(comp_t *c) {
  int16_t f = scantok(c->s);
  if (cnext(c) != '(') exprerror(c->s, ERR_FLPAREN);
  return f;
}

static cstr_t cstrexpr(comp_t *c);

static cstr_t cstrarg1(comp_t *c) {
  cstr_t r = cstrexpr(c);
  if (cnext(c) != ')') exprerror(c->s, ERR_FRPAREN);
  return r;
}

static cstr_t cstrfirst(comp_t *c, char *first) {
  eng_t *s = c->s;
  cstr_t r = cstrexpr(c);
  if (r.ptr) {
    size_t n = std::strlen(r.ptr);
    if (n > STRARGMAX) exprerror(s, ERR_OVERFLOW);
    std::memcpy(first, r.ptr, n + 1);
    r.ptr = first;
  } else {
    emit(c, P_SFIRST, s->p)->s1 = r.at;
  }
  if (cnext(c) != ',') exprerror(s, ERR_FRPAREN);
  return r;
}

static int32_t strat(comp_t *c, cstr_t r) { return r.ptr ? pool(c, r.ptr) : r.at; }

static cstr_t cstrcall2(comp_t *c, int16_t f) {
  char first[STRARGMAX + 1];
  cstr_t a = cstrfirst(c, first);
  cstr_t b = cstrarg1(c);
  if (a.ptr && b.ptr) return cstr_t{str2apply(c->s, f, a.ptr, b.ptr), -1};
  int32_t s1 = strat(c, a), s2 = strat(c, b), d = strbuf(c);
  ins_t *i = emit(c, P_SCAT, c->s->p);
  i->a = f;
  i->s1 = s1;
  i->s2 = s2;
  i->d = d;
  return cstr_t{nullptr, d};
}

static cstr_t cstrcall2I(comp_t *c, int16_t f) {
  eng_t *s = c->s;
  char first[STRARGMAX + 1];
  cstr_t a = cstrfirst(c, first);
  s->nest++;
  val_t n = cexpr(c);
  s->nest--;
  if (n.t && (n.t != 'i' || n.v.ival > STRCOUNTMAX || (n.v.ival < 0 && strcountnonneg(f)))) exprerror(s, ERR_FRPAREN);
  // An unknown count that would fail its test fails with the same error
  // at the same token as the missing ")".
  if (s->look != ')') exprerror(s, ERR_FRPAREN);
  if (a.ptr && n.t) return cstr_t{str2Iapply(s, f, a.ptr, n), -1};
  int32_t s1 = strat(c, a), d = strbuf(c);
  load(c, n);
  ins_t *i = emit(c, P_SK, s->p);
  i->a = f;
  i->s1 = s1;
  i->d = d;
  return cstr_t{nullptr, d};
}

static cstr_t cstrapply(comp_t *c, int16_t f, cstr_t r) {
  if (r.ptr) return cstr_t{strapply(c->s, f, r.ptr), -1};
  ins_t *i = emit(c, P_SF, c->s->p);
  i->a = f;
  i->s1 = r.at;
  return r;
}

static cstr_t cstrexpr(comp_t *c) {
  eng_t *s = c->s;
  cstr_t r;
  if (++s->depth > EXPRDEPTH) exprerror(s, ERR_OVERFLOW);
  switch (cnext(c)) {
    case 'F': {
      int16_t f = cstropen(c);
      r = cstrapply(c, f, cstrarg1(c));
      break;
    }
    case 'G':
      r = cstrcall2(c, cstropen(c));
      break;
    case 'K':
      r = cstrcall2I(c, cstropen(c));
      break;
    default:
      r = cstr_t{scanbuf(s), -1};
      break;
  }
  s->depth--;
  return r;
}

// The variable a string names, read where the evaluator reads it
// (varread): made when the table lacks it, but under strict names, where
// that fails with ERR_NOVAR from the call's name (at) to its ")".
static val_t cvarof(comp_t *c, cstr_t r, const unsigned char *at) {
  eng_t *s = c->s;
  if (r.ptr) {
    int16_t v = name(c, r.ptr, std::strlen(r.ptr), varhash(r.ptr), false);
    emitq(c, P_VAR, v);
  } else {
    const unsigned char *tok = s->tokp;
    if (s->strict) s->tokp = at;
    ins_t *i = emit(c, P_SVAR, s->p);
    s->tokp = tok;
    i->s1 = r.at;
  }
  return dyn();
}

[[gnu::noinline]] static val_t cstrfactor(comp_t *c, int16_t t) {
  const unsigned char *at = c->s->tokp;  // the call's name
  int16_t f = cstropen(c);
  switch (t) {
    case 'I': {
      cstr_t r = cstrarg1(c);
      if (r.ptr) return mkint(strIapply(c->s, f, r.ptr));
      ins_t *i = emit(c, P_SLEN, c->s->p);
      i->a = f;
      i->s1 = r.at;
      return dyn();
    }
    case 'F':
      return cvarof(c, cstrapply(c, f, cstrarg1(c)), at);
    case 'G':
      return cvarof(c, cstrcall2(c, f), at);
    default:
      return cvarof(c, cstrcall2I(c, f), at);
  }
}

// Fails the compilation where the evaluator's failed() would fail.
[[noreturn]] static void cfailed(comp_t *c, int16_t msg, const unsigned char *p) {
  c->s->p = p;
  exprerror(c->s, msg);
}

// A call of the caller's function f of n arguments, its name at at:
// the run calls it on the stack's n - 1 and acc, failing (ERR_FUNC) at
// the name.
static val_t cucall(comp_t *c, int16_t f, int n, const unsigned char *at, val_t last) {
  eng_t *s = c->s;
  load(c, last);
  const unsigned char *tok = s->tokp;
  s->tokp = at;
  ins_t *i = emit(c, P_UCALL, at + std::strlen(funcrow(s, f)->name));
  s->tokp = tok;
  i->a = f;
  i->d = n;
  c->sp -= n > 0 ? n - 1 : 0;
  return dyn();
}

// The evaluator's callopen: a 'u' mark at top (true), or a call of no
// arguments done (false, its value in *val).
[[gnu::noinline]] static bool ccallopen(comp_t *c, pend_t *top, int from, bool neg, val_t *val) {
  eng_t *e = c->s;
  int16_t f = scantok(e);
  const unsigned char *at = e->tokp;
  if (cscan(c) != '(') exprerror(e, ERR_FLPAREN);
  int n = funcrow(e, f)->nargs;
  if (n == 0 || n == FUNCVARARGS) {
    const unsigned char *q = e->p;
    int16_t t = n ? scanchar(e, q, e->end) : cscan(c);
    if (t == ')') {
      if (n) e->p = q;
      *val = cucall(c, f, 0, at, dyn());
      return false;
    }
    if (!n) exprerror(e, ERR_FRPAREN);
  }
  pend_t m = mark('u', f, from, neg, 2);
  std::memcpy(&m.val.v, &at, sizeof at);
  *top = m;
  return true;
}

// The call's 'u' mark from its topmost mark: an 'a' mark's arg is its
// argument's number (as the evaluator's callmark).
static pend_t *ccallmark(pend_t *m) { return m->op == 'a' ? m - m->arg : m; }

// The evaluator's callarg: the argument waits on the run's stack.
[[gnu::noinline]] static void ccallarg(comp_t *c, pend_t *top, val_t val, int depth) {
  eng_t *e = c->s;
  pend_t *m = top - 1;
  int k = (m->op == 'a' ? m->arg : 0) + 1;
  if (!funcmore(e, ccallmark(m)->arg, k)) exprerror(e, ERR_FRPAREN);
  if (depth + 1 > EXPRDEPTH) exprerror(e, ERR_OVERFLOW);
  if (val.t) emitq(c, P_PUSHK)->k = val;
  else emitq(c, P_PUSH);
  push(c);
  *top = mark('a', static_cast<int16_t>(k), depth, false, 2);
}

// The evaluator's callend.
[[gnu::noinline]] static pend_t *ccallend(comp_t *c, pend_t *m, val_t *val) {
  eng_t *e = c->s;
  pend_t *u = ccallmark(m);
  int n = static_cast<int>(m - u) + 1, want = funcrow(e, u->arg)->nargs;
  if (want != FUNCVARARGS && n != want) exprerror(e, ERR_FRPAREN);
  const unsigned char *at;
  std::memcpy(&at, &u->val.v, sizeof at);
  *val = cucall(c, u->arg, n, at, *val);
  return u;
}

/* The evaluator's expr, step for step (expreval.cpp says what each step
   does); where it computes, this computes or emits. */
static val_t cexpr(comp_t *c) {
  eng_t *e = c->s;
  pend_t *top = e->pend + e->npend;
  *top++ = mark(0, 0, 0, false, 0);
  int depth = e->depth;
  const unsigned char *p = e->p;
  val_t val;
  int16_t t;
operand : {
  int from = depth;
  bool neg = false;
  for (;;) {
    if (++depth > EXPRDEPTH) cfailed(c, ERR_OVERFLOW, p);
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
      t = cscanword(c, p);
      p = e->p;
      val = scanlit(e);
    }
  }
  if (t != 'i' && t != 'd') {
    switch (t) {
      case 'f': {
        int16_t f = scantok(e);
        if (cscanfrom(c, p) != '(') cfailed(c, ERR_FLPAREN, p);
        *top++ = mark('f', f, from, neg, 1);
        goto operand;
      }
      case 'v': {
        int16_t v = scantok(e);
        t = cscanfrom(c, p);
        if (t == '=') {
          *top++ = mark('=', v, from, neg, 2);
          goto operand;
        }
        if (t == '(') {
          // A call of no function, at the name (nofunc()).
          e->tokp = e->p - std::strlen(e->sb);
          cfailed(c, ERR_NOFUNC, e->p);
        }
        emitq(c, P_VAR, v);
        val = dyn();
        if (neg) val = cneg(c, val);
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
        val = cstrfactor(c, t);
        p = e->p;
        break;
      case 'u':
        e->p = p;
        if (ccallopen(c, top, from, neg, &val)) {
          p = e->p;
          top++;
          goto operand;
        }
        p = e->p;
        break;
      default:
        cfailed(c, ERR_SYNTAX, p);
    }
  }
  if (neg) val = cneg(c, val);
  depth = from;
}
unread:
  for (;;) {
    if (top[-1].op == '^') {
      --top;
      val = cbin(c, '^', top->val, val, p, false);
    }
    t = cscanfrom(c, p);
    if (t != ')' || top[-1].op != '(') break;
    --top;
    depth = top->from;
    if (top->neg) val = cneg(c, val);
  }
read:
  if (int s = opstrength(t)) {
    while (top[-1].s >= s) {
      --top;
      val = cbin(c, top->op, top->val, val, p, true);
    }
    if (!top[-1].s && s < top[-1].min) {
      if (top[-1].op != '=') {
        e->p = p;
        ccallarg(c, top++, val, depth++);
        goto operand;
      }
      --top;
      depth = top->from;
      if (val.t) {
        ins_t *i = emit(c, P_SETK, p);
        i->a = top->arg;
        i->k = val;
      } else {
        emit(c, P_SET, p)->a = top->arg;
      }
      if (top->neg) val = cneg(c, val);
      goto read;
    }
    if (!val.t) {
      emitq(c, P_PUSH);
      push(c);
    }
    top->val = val;
    top->op = t;
    top->s = static_cast<int16_t>(s);
    top++;
    goto operand;
  }
  while (top[-1].s) {
    --top;
    val = cbin(c, top->op, top->val, val, p, true);
  }
  if (top[-1].min) {
    pend_t *m = --top;
    depth = m->from;
    if (m->op == '=') {
      if (val.t) {
        ins_t *i = emit(c, P_SETK, p);
        i->a = m->arg;
        i->k = val;
      } else {
        emit(c, P_SET, p)->a = m->arg;
      }
      if (m->neg) val = cneg(c, val);
      goto read;
    }
    if (t != ')') cfailed(c, m->op == '(' ? ERR_RPAREN : ERR_FRPAREN, p);
    if (m->op == 'f') {
      if (val.t && pure(m->arg)) {
        val = apply(e, m->arg, val);
      } else {
        load(c, val);
        emit(c, P_CALL, p)->a = m->arg;
        val = dyn();
      }
    } else if (m->op != '(') {
      e->p = p;
      m = top = ccallend(c, m, &val);
      depth = m->from;
    }
    if (m->neg) val = cneg(c, val);
    goto unread;
  }
  e->p = p;
  e->look = t;
  e->depth = depth;
  return val;
}

// Everything the compiler built, in one block: the record, then each
// array aligned for what it holds.
static size_t align(size_t n) { return (n + 15) & ~size_t{15}; }

// What the list for doubles makes of each lean op (looked up, as
// compiling asks for every instruction), and whether the op may raise an
// error, so that its run needs a recovery point.
enum : uint8_t {
  K_GEN,    // D_GEN
  K_SAME,   // the same op, nothing more
  K_VAR,    // the same op; a names a variable
  K_VV,     // the same op; a and b (the lean s1) name variables
  K_K,      // the same op with k as a double; D_GEN for a string's k
  K_KVAR,   // K_K, and a names a variable
  K_LIT,    // the same op when k is a double, else D_GEN
  K_CALL,   // the same op with the function's routine on doubles
};
inline constexpr struct opinfo_t {
  uint8_t kind[256];
  bool raise[256];
  constexpr opinfo_t() : kind{}, raise{} {
    for (int i = P_BS; i < P_NOPS; i++) {
      int f = (i - P_BS) / 7;
      raise[i] = (i - P_BS) % 7 >= 4;  // / % ^
      kind[i] = f == F_VV                           ? K_VV
                : f == F_V                          ? K_VAR
                : f == F_VA || f == F_LV            ? K_KVAR
                : f == F_K || f == F_A || f == F_L ? K_K
                                                    : K_SAME;
    }
    constexpr uint8_t calls[] = {P_UCALL, P_SVAR, P_SFIRST, P_SCAT, P_SK};
    for (uint8_t op : calls) raise[op] = true;
    constexpr uint8_t same[] = {P_PUSH, P_NEG, P_SET, P_SETK, P_END, P_ENDK};
    for (uint8_t op : same) kind[op] = K_SAME;
    kind[P_VAR] = K_VAR;
    kind[P_LIT] = kind[P_PUSHK] = K_LIT;
    kind[P_CALL] = K_CALL;
  }
} opinfo;

// Lean instruction i for the list of doubles, into *out.
static inline void dinsof(const ins_t &i, dins_t *out) {
  dins_t &d = *out;
  std::memset(static_cast<void *>(out), 0, sizeof *out);
  d.op = i.op;
  d.a = i.a;
  const uint8_t kind = opinfo.kind[i.op];
  switch (kind) {
    case K_SAME:
      break;
    case K_VV:
      d.b = static_cast<int16_t>(i.s1);
      d.vars = 3;
      break;
    case K_K:
    case K_KVAR:
      if (i.k.t == 'd') {
        d.k = i.k.v.dval;
      } else if (i.k.t == 'i') {
        d.k = static_cast<double>(i.k.v.ival);
      } else {
        d.op = D_GEN;
        break;
      }
      d.vars = kind == K_KVAR;
      break;
    case K_VAR:
      d.vars = 1;
      break;
    case K_LIT:
      if (i.k.t == 'd') d.k = i.k.v.dval;
      else d.op = D_GEN;
      break;
    case K_CALL:
      d.fn = functab[i.a].dfn;
      break;
    default:
      d.op = D_GEN;
      break;
  }
}

// The list for doubles of the n instructions at in, into dl; whether any
// of them may fail.
static bool dlist(const ins_t *in, size_t n, dins_t *dl) {
  bool r = false;
  for (size_t i = 0; i < n; i++) {
    r |= opinfo.raise[in[i].op];
    dinsof(in[i], dl + i);
  }
  return r;
}

// The binary form (F_S...) and operator of instruction d, -1 for none.
static int dform(const dins_t &d) { return d.op < P_NOPS ? opfam.fam[d.op] : -1; }
static int dopk(const dins_t &d) { return d.op < P_NOPS ? opfam.k[d.op] : 0; }

// The list for doubles' joined instructions (D_PX... above), each at the
// index of the first one it stands for; the rest stay as they are, for no
// run reaches them but through it. Left to right, the longest join first.
static void djoin(dins_t *d, size_t n) {
  for (size_t i = 0; i + 1 < n; i++) {
    dins_t &x = d[i], &y = d[i + 1];
    uint16_t xo = x.op;
    if (xo == P_PUSH) {
      int fy = dform(y);
      bool vcall = y.op == P_VAR && i + 2 < n && d[i + 2].op == P_CALL && d[i + 2].fn;
      // x is taken over by what it joins (never the same record).
      if (fy == F_VV || fy == F_VA || fy == F_LV) {
        uint16_t op;
        if (i + 2 < n && dform(d[i + 2]) == F_S) {
          op = static_cast<uint16_t>(D_X + ((fy - F_VV) * 7 + dopk(y)) * 7 + dopk(d[i + 2]));
          i += 2;
        } else {
          op = static_cast<uint16_t>(D_PX + (fy - F_VV) * 7 + dopk(y));
          i += 1;
        }
        x = y;
        x.op = op;
      } else if ((y.op == P_VAR || y.op == P_LIT) && !vcall) {
        uint16_t op = y.op == P_VAR ? D_PVAR : D_PLIT;
        x = y;
        x.op = op;
        i += 1;
      } else if (vcall) {
        bool s = i + 3 < n && dform(d[i + 3]) == F_S;
        uint16_t op = static_cast<uint16_t>(s ? D_XCALL + dopk(d[i + 3]) : D_PVCALL);
        int16_t v = y.a;
        const val_t *vb = y.va;
        x = d[i + 2];
        x.op = op;
        x.b = v;
        x.vars = 2;
        x.vb = vb;
        i += s ? 3 : 2;
      }
    } else if (xo == P_CALL) {
      if (x.fn && dform(y) == F_S) {
        x.op = static_cast<uint16_t>(D_CALLS + dopk(y));
        i += 1;
      }
    } else if (xo == P_VAR) {
      if (y.op == P_CALL && y.fn) {
        int16_t v = x.a;
        const val_t *vb = x.va;
        x = y;
        x.op = D_VCALL;
        x.b = v;
        x.vars = 2;
        x.vb = vb;
        i += 1;
      }
    } else if (xo >= P_BS && xo < P_NOPS) {
      int fx = opfam.fam[xo];
      if ((fx == F_A || fx == F_S) && y.op == P_END) {
        x.op = static_cast<uint16_t>((fx == F_A ? D_AEND : D_SEND) + dopk(x));
        i += 1;
      } else if (fx == F_L && dform(y) == F_S) {
        x.op = static_cast<uint16_t>(D_LS + dopk(x) * 7 + dopk(y));
        i += 1;
      }
    }
  }
}

// The text goes straight from the caller's bytes to the block's arena,
// after the compiler's strings.
static prog_t *pack(eng_t *e, const comp_t *c, const char *text, size_t ntext) {
  size_t nnames = c->names.n, ncode = c->code.n;
  size_t at = align(sizeof(prog_t));
  size_t stackat = at;
  at = align(at + (static_cast<size_t>(c->maxsp) + 1) * sizeof(rv_t));
  size_t namesat = at;
  at = align(at + nnames * sizeof(pname_t));
  size_t slotat = at;
  at = align(at + nnames * sizeof(int16_t));
  size_t leanat = at;
  at = align(at + ncode * sizeof(ins_t));
  size_t dleanat = at;
  at = align(at + ncode * sizeof(dins_t));
  size_t arenaat = at;
  // At least 16 bytes of arena, so that a short one is copied as 16.
  at += c->arena.n + ntext < 16 ? 16 : c->arena.n + ntext;
  char *m = static_cast<char *>(std::malloc(at));
  if (!m) return nullptr;
  // Every member set below: the record is not cleared first.
  prog_t *p = new (m) prog_t;
  p->e = e;
  p->dx = nullptr;
  p->cur = nullptr;
  p->nfuncs = e->nfuncs;
  p->textat = static_cast<int32_t>(c->arena.n);
  p->textlen = static_cast<uint32_t>(ntext);
  std::memcpy(m + leanat, c->code.p, ncode * sizeof(ins_t));
  // One or two names fill the 16 bytes their room is rounded to, and the
  // compiler's array holds at least 16 names: copied as 16 bytes.
  if (nnames && nnames <= 2) std::memcpy(m + namesat, c->names.p, 16);
  else if (nnames) std::memcpy(m + namesat, c->names.p, nnames * sizeof(pname_t));
  // The compiler's arena holds at least 512 bytes; the text goes after
  // its strings, over the rest of a short one's 16.
  if (c->arena.n <= 16) std::memcpy(m + arenaat, c->arena.p, 16);
  else std::memcpy(m + arenaat, c->arena.p, c->arena.n);
  std::memcpy(m + arenaat + c->arena.n, text, ntext);
  p->stack = reinterpret_cast<rv_t *>(m + stackat);
  p->names = reinterpret_cast<const pname_t *>(m + namesat);
  p->slot = reinterpret_cast<int16_t *>(m + slotat);
  p->arena = m + arenaat;
  p->nnames = static_cast<int>(nnames);
  p->okgen = ~uint64_t{0};
  p->lean = reinterpret_cast<const ins_t *>(m + leanat);
  p->dlean = reinterpret_cast<dins_t *>(m + dleanat);
  p->nlean = ncode;
  p->endat = p->lean[ncode - 1].at;
  p->leanraises = dlist(p->lean, ncode, p->dlean);
  djoin(p->dlean, ncode);
  return p;
}

static void freegrow(grow_t *g) {
  if (g->heap) std::free(g->p);
}

prog_t *progmake(eng_t *e, const char *text, const char *end) {
  // The text is copied into the arena, whose offsets are 32 bits: one
  // longer than they reach could never be packed (memory runs out, as far
  // as the caller can tell), and its spans would not fit span_t.
  if (static_cast<size_t>(end - text) > size_t{INT32_MAX}) return nullptr;
  // The scratch engine: only its scanner's and parser's fields are used.
  eng_t scratch;
  alignas(16) char codemem[64 * sizeof(ins_t)];
  alignas(16) char namemem[16 * sizeof(pname_t)], arenamem[512];
  static_assert(sizeof namemem >= 16 && sizeof arenamem >= 16, "pack copies a short array as 16 bytes");
  comp_t cc;
  comp_t *volatile c = &cc;
  cc.s = &scratch;
  cc.sp = cc.maxsp = 0;
  cc.heap = false;
  cc.code = grow_t{codemem, 0, 64, false};
  cc.names = grow_t{namemem, 0, 16, false};
  cc.arena = grow_t{arenamem, 0, sizeof arenamem, false};
  scaninit(&scratch, text, end);
  // What the scanner and the parser read of the engine: its functions and
  // whether names are strict. Neither changes but by calls the caller
  // makes on the engine's thread (a function added later is found at run
  // time: the program then evaluates a copy of its text).
  scratch.strict = e->strict;
  scratch.nfuncs = e->nfuncs;
  scratch.funcs = e->funcs;
  scratch.fidx = e->fidx;
  scratch.fbits = e->fbits;
  scratch.depth = 0;
  scratch.npend = 0;
  scratch.nest = 0;
  scratch.look = -1;
  prog_t *p = nullptr;
  if (exprsetjmp(scratch.buf)) {
    eng_t *s = c->s;
    if (s->err == C_NOMEM) goto done;
    // The failure as the evaluator reports it, after everything before it.
    if (exprsetjmp(s->buf)) goto done;
    emit(c, P_FAIL, s->p)->a = s->err;
  } else {
    val_t val = cexpr(c);
    if (scratch.look != 0) exprerror(&scratch, ERR_END);
    if (val.t) emit(c, P_ENDK, scratch.p)->k = val;
    else emit(c, P_END, scratch.p);
  }
  // The text itself goes after the arena's strings, which arenaroom keeps
  // under 2 GB: its offset fits 32 bits.
  p = pack(e, c, text, static_cast<size_t>(end - text));
done:
  if (c->heap) {
    freegrow(&c->code);
    freegrow(&c->names);
    freegrow(&c->arena);
  }
  return p;
}

void progfree(prog_t *p) { std::free(p); }

static_assert(offsetof(prog_t, e) == 0, "progeng reads a program's first member");


static inline rv_t rvof(const val_t &v) {
  rv_t r;
  std::memcpy(&r.b, &v.v, sizeof r.b);
  r.t = v.t;
  return r;
}
static inline val_t valof(rv_t r) {
  val_t v;
  v.t = static_cast<int16_t>(r.t);
  std::memcpy(&v.v, &r.b, sizeof r.b);
  return v;
}
// memcpy, not std::bit_cast: libc++ 13 (the WebAssembly build) has none.
static inline double dbl(uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}
static inline rv_t rvdbl(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return rv_t{b, 'd'};
}

// The operators that may fail, out of the loop so that its registers stay
// its own.
[[gnu::noinline]] static rv_t slowbinop(prog_t *p, eng_t *e, const ins_t *ip, int16_t op, rv_t l, rv_t r) {
  p->cur = ip;
  return rvof(binop(e, op, valof(l), valof(r)));
}

static inline double dblof(rv_t v) { return v.t == 'd' ? dbl(v.b) : static_cast<double>(static_cast<int32_t>(v.b)); }

// The operators as binopquick and binop compute them, in line for what
// cannot fail and a division by a non-zero double; the rest through them.
// Tags here are 'i' or 'd', never 0.
// A call of the caller's function, its arguments the stack's from args up
// and acc last; funccall's name is the row's own, the span the program's.
[[gnu::noinline]] static rv_t ucall(eng_t *e, const ins_t *ip, const rv_t *args, rv_t last) {
  val_t a[EXPRDEPTH + 1];
  int n = ip->d;
  for (int i = 0; i + 1 < n; i++) a[i] = valof(args[i]);
  if (n) a[n - 1] = valof(last);
  const char *name = funcrow(e, ip->a)->name;
  return rvof(funccall(e, ip->a, a, n, reinterpret_cast<const unsigned char *>(name)));
}

template <int k>
[[gnu::always_inline]] static inline rv_t runbin(prog_t *p, eng_t *e, const ins_t *ip, rv_t l, rv_t r) {
  constexpr int16_t op = opchars[k];
  constexpr bool quick = op == ',' || op == '+' || op == '-' || op == '*';
  if (l.t == 'i' && r.t == 'i') {
    if constexpr (quick) {
      uint32_t x = static_cast<uint32_t>(l.b), y = static_cast<uint32_t>(r.b);
      return rv_t{op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : y, 'i'};
    } else {
      return slowbinop(p, e, ip, op, l, r);
    }
  }
  double x = dblof(l), y = dblof(r);
  if constexpr (op == ',') return rvdbl(y);
  if constexpr (op == '+' || op == '-' || op == '*') {
    if (nanleft(x)) [[unlikely]]
      return rvdbl(x);
    return rvdbl(op == '+' ? x + y : op == '-' ? x - y : x * y);
  }
  if constexpr (op == '/') {
    if (y < 0.0 || y > 0.0) [[likely]]
      return rvdbl(x / y);
  }
  return slowbinop(p, e, ip, op, l, r);
}

#define BINCASES(K)                                               \
  case P_BS + K:                                                  \
    --sp;                                                         \
    acc = runbin<K>(p, e, ip, *sp, acc);                          \
    break;                                                        \
  case P_BK + K:                                                  \
    --sp;                                                         \
    acc = runbin<K>(p, e, ip, *sp, rvof(ip->k));                  \
    break;                                                        \
  case P_BA + K:                                                  \
    acc = runbin<K>(p, e, ip, acc, rvof(ip->k));                  \
    break;                                                        \
  case P_BL + K:                                                  \
    acc = runbin<K>(p, e, ip, rvof(ip->k), acc);                  \
    break;                                                        \
  case P_BV + K:                                                  \
    acc = runbin<K>(p, e, ip, acc, rvof(vt[slot[ip->a]].val));    \
    break;                                                        \
  case P_VV + K:                                                  \
    acc = runbin<K>(p, e, ip, rvof(vt[slot[ip->a]].val), rvof(vt[slot[ip->s1]].val)); \
    break;                                                        \
  case P_VA + K:                                                  \
    acc = runbin<K>(p, e, ip, rvof(vt[slot[ip->a]].val), rvof(ip->k)); \
    break;                                                        \
  case P_LV + K:                                                  \
    acc = runbin<K>(p, e, ip, rvof(ip->k), rvof(vt[slot[ip->a]].val)); \
    break;

// The instructions, up to the end or a failure; calls that may raise an
// error note their instruction in p->cur first.
[[gnu::noinline]] static val_t exec(prog_t *p, eng_t *e, const ins_t *ip, const ins_t **last, rv_t acc, rv_t *sp) {
  const var_t *vt = e->vtab;
  int16_t *slot = p->slot;
  char *arena = p->arena;
  for (;; ip++) {
    switch (ip->op) {
      case P_LIT:
        acc = rvof(ip->k);
        break;
      case P_VAR:
        acc = rvof(vt[slot[ip->a]].val);
        break;
      case P_PUSH:
        *sp++ = acc;
        break;
      case P_NEG:
        acc = rvof(negate(valof(acc)));
        break;
      case P_CALL:
        acc = rvof(apply(e, ip->a, valof(acc)));
        break;
      case P_SET:
        varset(e, slot[ip->a], valof(acc));
        break;
      case P_SETK:
        varset(e, slot[ip->a], ip->k);
        break;
      case P_SVAR:
        p->cur = ip;
        acc = rvof(varget(e, varread(e, arena + ip->s1, nullptr)));
        break;
      case P_PUSHK:
        *sp++ = rvof(ip->k);
        break;
      case P_UCALL:
        p->cur = ip;
        sp -= ip->d > 0 ? ip->d - 1 : 0;
        acc = ucall(e, ip, sp, acc);
        break;
      case P_SLEN:
        acc = rvof(mkint(strIapply(e, ip->a, arena + ip->s1)));
        break;
      case P_SF:
        strapply(e, ip->a, arena + ip->s1);
        break;
      case P_SFIRST:
        if (std::strlen(arena + ip->s1) > STRARGMAX) {
          p->cur = ip;
          exprerror(e, ERR_OVERFLOW);
        }
        break;
      case P_SCAT: {
        p->cur = ip;
        char *r = str2apply(e, ip->a, arena + ip->s1, arena + ip->s2);
        std::memcpy(arena + ip->d, r, STRMAX + 1);
        break;
      }
      case P_SK: {
        val_t n = valof(acc);
        if (n.t != 'i' || n.v.ival > STRCOUNTMAX || (n.v.ival < 0 && strcountnonneg(ip->a))) {
          p->cur = ip;
          exprerror(e, ERR_FRPAREN);
        }
        char *r = str2Iapply(e, ip->a, arena + ip->s1, n);
        std::memcpy(arena + ip->d, r, STRMAX + 1);
        break;
      }
      case P_FAIL:
        *last = ip;
        return valof(rv_t{static_cast<uint32_t>(ip->a), 0});
      case P_END:
        *last = ip;
        return valof(acc);
      case P_ENDK:
        *last = ip;
        return ip->k;
        BINCASES(0)
        BINCASES(1)
        BINCASES(2)
        BINCASES(3)
        BINCASES(4)
        BINCASES(5)
        BINCASES(6)
      default:
        __builtin_unreachable();
    }
  }
}

// The list for doubles. Its binary operators give what dblop gives and
// never raise: a zero divisor or a base not above 0 ends the run with the
// error binop would raise, at the instruction's span, so that a run of
// this list needs no recovery point. 0 for a value in *r, else the error.
//
// A leaf run (leaf true) is one of a list that calls nothing: no % or ^
// and no function; its loop then keeps everything in registers that a
// call may clobber, with nothing to save as it starts.
template <int k, bool leaf>
[[gnu::always_inline]] static inline int dop(double x, double y, double &r) {
  constexpr int16_t op = opchars[k];
  if constexpr (leaf && (op == '%' || op == '^')) {
    __builtin_unreachable();
  } else if constexpr (op == ',') {
    r = y;
  } else if constexpr (op == '+' || op == '-' || op == '*') {
    r = nanleft(x) ? x : op == '+' ? x + y : op == '-' ? x - y : x * y;
  } else if constexpr (op == '/') {
    if (!(y < 0.0 || y > 0.0)) [[unlikely]]
      return ERR_DIV0;
    r = x / y;
  } else if constexpr (op == '%') {
    if (!(y < 0.0 || y > 0.0)) [[unlikely]]
      return ERR_MOD0;
    r = std::fmod(x, y);
  } else {
    if (!(x > 0.0)) [[unlikely]]
      return ERR_POW;
    double w = std::pow(x, y);
    r = std::isinf(w) ? DBL_MAX : w;  // as powcalc: beyond the range, the largest double
  }
  return 0;
}


// A variable's double; false when it holds none (the run goes on in the
// lean list).
[[gnu::always_inline]] static inline bool dvar(const val_t *v, double &x) {
  x = v->v.dval;
  return v->t == 'd';
}

// Form f, operator k, of acc and the stack: 0 and the value in *r, -1 when
// a variable read holds no double (nothing popped then), else the error.
template <int f, int k, bool leaf>
[[gnu::always_inline]] static inline int dbin(const dins_t *ip, double acc, rv_t *&sp, double &r) {
  double x, y;
  if constexpr (f == F_S || f == F_K) {
    x = dbl((--sp)->b);
    y = f == F_S ? acc : ip->k;
  } else if constexpr (f == F_A || f == F_L) {
    x = f == F_A ? acc : ip->k;
    y = f == F_A ? ip->k : acc;
  } else if constexpr (f == F_V) {
    x = acc;
    if (!dvar(ip->va, y)) [[unlikely]]
      return -1;
  } else if constexpr (f == F_VV) {
    bool a = dvar(ip->va, x), b = dvar(ip->vb, y);
    if (!(a & b)) [[unlikely]]
      return -1;
  } else if constexpr (f == F_VA) {
    y = ip->k;
    if (!dvar(ip->va, x)) [[unlikely]]
      return -1;
  } else {
    x = ip->k;
    if (!dvar(ip->va, y)) [[unlikely]]
      return -1;
  }
  return dop<k, leaf>(x, y, r);
}


#define DNEXT(n) \
  ip += (n);     \
  continue
// An operator's failure at instruction ip + n; a variable that holds no
// double at ip sends the run on in the lean list from there.
#define DCHECK(s, n)              \
  if ((s) != 0) [[unlikely]] {    \
    if ((s) < 0) goto gen;        \
    err = (s);                    \
    at = ip + (n);                \
    goto fail;                    \
  }

#define DBIN(F, K)                                  \
  case P_BS + (F)*7 + (K): {                        \
    int s = dbin<F, K, leaf>(ip, acc, sp, acc);           \
    DCHECK(s, 0)                                    \
    DNEXT(1);                                       \
  }
#define DBIN8(K) DBIN(F_S, K) DBIN(F_K, K) DBIN(F_A, K) DBIN(F_L, K) DBIN(F_V, K) DBIN(F_VV, K) DBIN(F_VA, K) DBIN(F_LV, K)
#define DPX(F, K)                                   \
  case D_PX + ((F)-F_VV) * 7 + (K): {               \
    double r;                                       \
    int s = dbin<F, K, leaf>(ip, acc, sp, r);             \
    DCHECK(s, 1)                                    \
    *sp++ = rvdbl(acc);                             \
    acc = r;                                        \
    DNEXT(2);                                       \
  }
#define DPX3(K) DPX(F_VV, K) DPX(F_VA, K) DPX(F_LV, K)
#define DX(F, K, M)                                 \
  case D_X + (((F)-F_VV) * 7 + (K)) * 7 + (M): {    \
    double r;                                       \
    int s = dbin<F, K, leaf>(ip, acc, sp, r);             \
    DCHECK(s, 1)                                    \
    s = dop<M, leaf>(acc, r, acc);                        \
    DCHECK(s, 2)                                    \
    DNEXT(3);                                       \
  }
#define DX7(F, K) DX(F, K, 0) DX(F, K, 1) DX(F, K, 2) DX(F, K, 3) DX(F, K, 4) DX(F, K, 5) DX(F, K, 6)
#define DX21(K) DX7(F_VV, K) DX7(F_VA, K) DX7(F_LV, K)
#define DLS(K, M)                                   \
  case D_LS + (K)*7 + (M): {                        \
    double r;                                       \
    int s = dop<K, leaf>(ip->k, acc, r);                  \
    DCHECK(s, 0)                                    \
    s = dop<M, leaf>(dbl((--sp)->b), r, acc);             \
    DCHECK(s, 1)                                    \
    DNEXT(2);                                       \
  }
#define DLS7(K) DLS(K, 0) DLS(K, 1) DLS(K, 2) DLS(K, 3) DLS(K, 4) DLS(K, 5) DLS(K, 6)
#define DEND(F, K)                                  \
  case (F == F_A ? D_AEND : D_SEND) + (K): {        \
    int s = dbin<F, K, leaf>(ip, acc, sp, acc);           \
    DCHECK(s, 0)                                    \
    return dend(p, mkdbl(acc), off, len);           \
  }
#define DEND2(K) DEND(F_A, K) DEND(F_S, K)
#define DCALLS(M)                                                \
  case D_XCALL + (M): {                                          \
    if constexpr (leaf) __builtin_unreachable();                 \
    double v;                                                    \
    if (!dvar(ip->vb, v)) [[unlikely]]                           \
      goto gen;                                                  \
    int s = dop<M, leaf>(acc, ip->fn(v), acc);                   \
    DCHECK(s, 3)                                                 \
    DNEXT(4);                                                    \
  }                                                              \
  case D_CALLS + (M): {                                          \
    if constexpr (leaf) __builtin_unreachable();                 \
    double r = ip->fn(acc);                                      \
    int s = dop<M, leaf>(dbl((--sp)->b), r, acc);                \
    DCHECK(s, 1)                                                 \
    DNEXT(2);                                                    \
  }
#define DALL(M) M(0) M(1) M(2) M(3) M(4) M(5) M(6)

// Whether op of the list for doubles may call out: a function, % or ^
// (every operator it applies counted, the joined ones' too).
static bool dcalls(uint16_t op) {
  auto heavy = [](int k) { return k == 5 || k == 6; };  // % ^
  if (op == P_CALL || op == D_VCALL || op == D_PVCALL) return true;
  if (op >= P_BS && op < P_NOPS) return heavy(opfam.k[op]);
  if (op >= D_PX && op < D_X) return heavy((op - D_PX) % 7);
  if (op >= D_X && op < D_LS) return heavy((op - D_X) / 7 % 7) || heavy((op - D_X) % 7);
  if (op >= D_LS && op < D_PVAR) return heavy((op - D_LS) / 7) || heavy((op - D_LS) % 7);
  if (op >= D_AEND && op < D_XCALL) return heavy((op - D_AEND) % 7);
  if (op >= D_XCALL && op < D_NOPS) return true;
  return false;
}

// The value, with the span of the list's last instruction, where every
// run that does not fail ends.
static inline val_t dend(const prog_t *p, val_t v, size_t *off, size_t *len) {
  *off = p->endat.off;
  *len = p->endat.len;
  return v;
}

static inline val_t dspan(const prog_t *p, const dins_t *at, val_t v, size_t *off, size_t *len) {
  const span_t &s = p->lean[at - p->dlean].at;
  *off = s.off;
  *len = s.len;
  return v;
}

static val_t dgen(prog_t *p, eng_t *e, const dins_t *ip, rv_t acc, rv_t *sp, size_t *off, size_t *len);

// The lean list with every value a double: no tags to test but those of
// the variables read and of the results of the few functions without a
// routine on doubles (int, fix, the draws; apply calls them as the lean
// list does). A function with one is called on acc's double as it is, and
// its double comes back in a register: no value record, no tag, no
// conversion. Where a value is no double, or the instruction is D_GEN,
// exec goes on from the same index
// with the same acc and stack (each entry tagged 'd'). Its plain twin is
// exec itself: the differential fuzzer holds the two equal.
template <bool leaf>
[[gnu::noinline]] static val_t dexec(prog_t *p, eng_t *e, size_t *off, size_t *len) {
  const dins_t *ip = p->dlean, *at;
  rv_t *sp = p->stack;
  double acc = 0.0;
  int err;
  for (;;) {
    switch (ip->op) {
      case P_LIT:
        acc = ip->k;
        DNEXT(1);
      case P_VAR:
        if (!dvar(ip->va, acc)) [[unlikely]]
          goto gen;
        DNEXT(1);
      case P_PUSH:
        *sp++ = rvdbl(acc);
        DNEXT(1);
      case P_PUSHK:
        *sp++ = rvdbl(ip->k);
        DNEXT(1);
      case D_PLIT:
        *sp++ = rvdbl(acc);
        acc = ip->k;
        DNEXT(2);
      case D_PVAR: {
        double v;
        if (!dvar(ip->va, v)) [[unlikely]]
          goto gen;
        *sp++ = rvdbl(acc);
        acc = v;
        DNEXT(2);
      }
      case P_NEG:
        acc = dbl(rvdbl(acc).b ^ uint64_t{1} << 63);
        DNEXT(1);
      case P_CALL: {
        if constexpr (leaf) __builtin_unreachable();
        if (ip->fn) [[likely]] {
          acc = ip->fn(acc);
          DNEXT(1);
        }
        val_t r = apply(e, ip->a, mkdbl(acc));
        if (r.t != 'd') [[unlikely]]
          return dgen(p, e, ip + 1, rvof(r), sp, off, len);
        acc = r.v.dval;
        DNEXT(1);
      }
      case D_VCALL:
      case D_PVCALL: {
        if constexpr (leaf) __builtin_unreachable();
        double v;
        if (!dvar(ip->vb, v)) [[unlikely]]
          goto gen;
        int w = 2;
        if (ip->op == D_PVCALL) {
          *sp++ = rvdbl(acc);
          w = 3;
        }
        acc = ip->fn(v);
        DNEXT(w);
      }
      case P_SET:
        varset(e, p->slot[ip->a], mkdbl(acc));
        DNEXT(1);
      case P_SETK:
        varset(e, p->slot[ip->a], p->lean[ip - p->dlean].k);
        DNEXT(1);
      case P_END:
        return dend(p, mkdbl(acc), off, len);
      case P_ENDK:
        return dend(p, p->lean[ip - p->dlean].k, off, len);
        DALL(DBIN8)
        DALL(DPX3)
        DALL(DX21)
        DALL(DLS7)
        DALL(DEND2)
        DALL(DCALLS)
      case D_GEN:
        goto gen;
      default:
        __builtin_unreachable();
    }
  }
gen:
  // Before its first instruction the lean list's acc holds no value yet.
  return dgen(p, e, ip, ip == p->dlean ? rv_t{0, 0} : rvdbl(acc), sp, off, len);
fail:
  val_t v;
  v.t = 0;
  v.v.ival = err;
  return dspan(p, at, v, off, len);
}

#undef DNEXT
#undef DCHECK
#undef DBIN
#undef DBIN8
#undef DPX
#undef DPX3
#undef DX
#undef DX7
#undef DX21
#undef DLS
#undef DLS7
#undef DEND
#undef DEND2
#undef DCALLS
#undef DALL

static inline val_t finish(val_t v, const ins_t *at, size_t *off, size_t *len) {
  const span_t &s = at->at;
  *off = s.off;
  *len = s.len;
  return v;
}

// A program that may fail in the lean list runs it under a recovery
// point; the instruction that failed says where.
[[gnu::noinline]] static val_t genraising(prog_t *p, eng_t *e, const ins_t *from, rv_t acc, rv_t *sp, size_t *off,
                                          size_t *len) {
  const ins_t *last;
  if (exprsetjmp(e->buf)) {
    val_t v;
    v.t = 0;
    v.v.ival = e->err;
    return finish(v, p->cur, off, len);
  }
  val_t v = exec(p, e, from, &last, acc, sp);
  return finish(v, last, off, len);
}

// The run goes on in the lean list at ip's index with acc and the stack
// as the list for doubles left them.
[[gnu::noinline]] static val_t dgen(prog_t *p, eng_t *e, const dins_t *ip, rv_t acc, rv_t *sp, size_t *off, size_t *len) {
  const ins_t *from = p->lean + (ip - p->dlean), *last;
  if (p->leanraises) return genraising(p, e, from, acc, sp, off, len);
  val_t v = exec(p, e, from, &last, acc, sp);
  return finish(v, last, off, len);
}

// dlean's variables where the engine's table holds them now that every
// name has its slot; they stay there until the table starts afresh.
static void dpatch(prog_t *p, const eng_t *e) {
  bool leaf = true;
  for (size_t i = 0; i < p->nlean; i++) {
    dins_t &d = p->dlean[i];
    if (d.vars & 1) d.va = &e->vtab[p->slot[d.a]].val;
    if (d.vars & 2) d.vb = &e->vtab[p->slot[d.b]].val;
    leaf &= !dcalls(d.op);
  }
  p->dx = leaf ? dexec<true> : dexec<false>;
}

// The text evaluated: a name the program read as a variable may be a
// function now, or some name it reads is not in the table yet.
[[gnu::noinline]] static val_t progeval(prog_t *p, eng_t *e, size_t *off, size_t *len) {
  const char *text = p->arena + p->textat;
  val_t v = expreval(e, text, text + p->textlen);
  scanspan(e, off, len);
  return v;
}

// Every name's slot, when the table holds them all.
static bool findall(prog_t *p, const eng_t *e) {
  for (int i = 0; i < p->nnames; i++) {
    const pname_t &n = p->names[i];
    int16_t v = varfindh(e, p->arena + n.at, n.hash);
    if (v < 0) return false;
    p->slot[i] = v;
  }
  return true;
}

// Every run but those of a program ready for the list for doubles: the
// text evaluated, which makes the names the list reads by their slots;
// the list readied once they are all there (with a function added since
// compiling, never: the text may mean something else now).
[[gnu::noinline]] static val_t progslow(prog_t *p, eng_t *e, size_t *off, size_t *len) {
  if (p->nfuncs == e->nfuncs && findall(p, e)) {
    dpatch(p, e);
    p->okgen = e->gen;
    return p->dx(p, e, off, len);
  }
  val_t v = progeval(p, e, off, len);
  if (p->nfuncs == e->nfuncs && findall(p, e)) {
    dpatch(p, e);
    p->okgen = e->gen;
  }
  return v;
}

// One word decides: the engine's generation, which a fresh table and a
// new function of the caller's both change, is the one the list for
// doubles was readied for.
val_t progrun(prog_t *p, size_t *off, size_t *len) {
  eng_t *e = p->e;
  e->wrote = false;
  if (p->okgen == e->gen) [[likely]]
    return p->dx(p, e, off, len);
  return progslow(p, e, off, len);
}
