// SPDX-License-Identifier: MIT
// The functions: one table of rows, each row all there is to know about a
// function (its name, kind, arguments, handler and the line of help the
// calculator prints), the language's twenty numeric and seven string
// functions in functab and an engine's own after them. A function's index
// in that joint table is its identity: the scanner hands it to the parser
// (scantok), so the built-ins' rows must never be reordered.
#pragma once
#include <cstddef>
#include <cstdint>

#include "expreng.h"
#include "exprerr.h"

typedef struct func_t func_t;

// A row's handler, the member its kind names.
typedef union fhandler_t {
  val_t (*num)(eng_t *, val_t);             // 'f'
  char *(*str)(eng_t *, char *);            // 'F'
  int16_t (*len)(eng_t *, char *);          // 'I'
  char *(*str2)(eng_t *, char *, char *);   // 'G'
  char *(*strn)(eng_t *, char *, int16_t);  // 'K'
  // 'u', a function of the caller's own: n arguments in, the value in
  // *out; false when it failed, its message then in the engine's
  // funcmsg. The caller's callback and context are the row's fn and ctx.
  bool (*call)(eng_t *, const func_t *, const val_t *args, int n, val_t *out);
} fhandler_t;

struct func_t {
  const char *name;  // null ends functab
  int16_t kind;      // its token (exprscan.h): 'f' numeric, 'F' 'I' 'G' 'K' string, 'u' the caller's
  int16_t conv;      // 'f': its argument converted 'd' to double, 'i' to integer, ' ' not
  int16_t nargs;     // the arguments it takes: 0 to FUNCARGS, or FUNCVARARGS for any number
  fhandler_t h;
  // 'f': the function on a double argument, the very routine its handler
  // runs then, for callers that hold a double and want a double back; null
  // where the result may be no double or the call touches the engine
  // (int, fix, the draws).
  double (*dfn)(double);
  void (*fn)(void);  // 'u': the caller's callback, which h.call knows the type of
  void *ctx;         // 'u': the context it is given back
  const char *use, *help;  // "sin(x)", "sine, x in radians"; null for a caller's
};

// A function of the caller's own takes 0 to FUNCARGS arguments, or any
// number (FUNCVARARGS) as far as the nesting bound allows.
enum { FUNCARGS = 8, FUNCVARARGS = -1 };

// The built-ins, a null name after the last; NFUNCS of them. An engine's
// own functions are numbered from NFUNCS on.
extern const func_t functab[];
extern const int16_t NFUNCS;

// The row of function f of engine e.
inline const func_t *funcrow(const eng_t *e, int16_t f) {
  return f < NFUNCS ? &functab[f] : &e->funcs[f - NFUNCS];
}

// A name of up to seven bytes packed into an integer, its first byte the
// lowest; no function's name is longer, and no key is 0.
constexpr uint64_t namekey(const char *s, size_t n) {
  uint64_t k = 0;
  for (size_t i = 0; i < n; i++) k |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return k;
}

// Every built-in's name by its key: the slot of key k holds it or no name.
typedef struct fname_t {
  uint64_t key;  // 0 in an empty slot
  int16_t code, idx;
} fname_t;
enum { FNHASHBITS = 6 };
typedef struct fnhash_t {
  uint64_t mul;
  fname_t e[1 << FNHASHBITS];
} fnhash_t;
extern const fnhash_t fnhash;
constexpr unsigned fnslot(const fnhash_t &h, uint64_t k) { return static_cast<unsigned>((k * h.mul) >> (64 - FNHASHBITS)); }

// The token of the built-in whose name has key k: 'f' numeric, 'F' 'I' 'G'
// 'K' string (exprscan.h), with its index in functab in idx; 0 when the
// name is no built-in's.
inline int16_t funckey(uint64_t k, int16_t *idx) {
  const fname_t &f = fnhash.e[fnslot(fnhash, k)];
  if (f.key != k) return 0;
  *idx = f.idx;
  return f.code;
}

// Call numeric function f on val, converted as its row says.
inline val_t apply(eng_t *e, int16_t f, val_t val) {
  const func_t &fn = functab[f];
  if (fn.conv == 'd') {
    if (val.t != 'd') val = dblfunc(val);
  } else if (fn.conv == 'i') {
    val = intfunc(val);
  }
  return fn.h.num(e, val);
}

// Call string functions. Results of cat, ltrim, rtrim and string are built
// in the engine's 127-character buffer (sbuf) that each call overwrites; ucase and lcase
// change their argument's own buffer. str2Iapply takes the count's low 16
// bits (its caller has checked the tag and the range).
char *strapply(eng_t *e, int16_t f, char *val);
int16_t strIapply(eng_t *e, int16_t f, char *val);
char *str2apply(eng_t *e, int16_t f, char *sval, char *sval2);
char *str2Iapply(eng_t *e, int16_t f, char *sval, val_t val);

// The one string function whose count must not be negative.
bool strcountnonneg(int16_t f);

// The engine's pseudo-random generator: its next output, 0 to 32767.
int32_t rndnext(eng_t *e);

// The caller's function of engine e called name (varhash h), as its index
// in the joint table (NFUNCS on), or -1. Engines without functions of their
// own never search.
int16_t funcfind(const eng_t *e, const char *name, uint32_t h);

// Whether the caller's function f takes a k-th argument (k from 1).
inline bool funcmore(const eng_t *e, int16_t f, int k) {
  int n = funcrow(e, f)->nargs;
  return n == FUNCVARARGS || k < n;
}

// Call the caller's function f on its n arguments (n the count it takes,
// which the caller has checked): its value, or, when it fails, error
// ERR_FUNC with the span on its name, which starts at name in the text.
// The text's evaluation and a program run call functions through here
// alike.
val_t funccall(eng_t *e, int16_t f, const val_t *args, int n, const unsigned char *name);
