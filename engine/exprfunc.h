// SPDX-License-Identifier: MIT
// The built-in functions: twenty numeric ones and seven string ones, each
// table a constant array ended by a null name. A function's index in its
// table is its identity: the scanner hands it to the parser (scantok), so
// entries must never be reordered.
#pragma once
#include <cstddef>
#include <cstdint>

#include "expreng.h"
#include "exprerr.h"

typedef struct func_t {
  const char *name;
  int16_t t;  // argument conversion: 'd' to double, 'i' to integer, ' ' none
  val_t (*func)(eng_t *, val_t);
} func_t;

typedef struct strfunc_t {
  const char *name;
  char *(*func)(eng_t *, char *);
} strfunc_t;
typedef struct strIfunc_t {
  const char *name;
  int16_t (*func)(eng_t *, char *);
} strIfunc_t;
typedef struct str2func_t {
  const char *name;
  char *(*func)(eng_t *, char *, char *);
} str2func_t;
typedef struct str2Ifunc_t {
  const char *name;
  char *(*func)(eng_t *, char *, int16_t);
} str2Ifunc_t;

extern const func_t ftab[21];
extern const strfunc_t strftab[3];
extern const strIfunc_t strIftab[2];
extern const str2func_t str2ftab[2];
extern const str2Ifunc_t str2Iftab[4];

// A name of up to seven bytes packed into an integer, its first byte the
// lowest; no function's name is longer, and no key is 0.
constexpr uint64_t namekey(const char *s, size_t n) {
  uint64_t k = 0;
  for (size_t i = 0; i < n; i++) k |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return k;
}

// Every function's name by its key: the slot of key k holds it or no name.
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

// The token of the function whose name has key k: 'f' numeric, 'F' 'I' 'G'
// 'K' string (exprscan.h), with its index in its table in idx; 0 when the
// name is no function's.
inline int16_t funckey(uint64_t k, int16_t *idx) {
  const fname_t &f = fnhash.e[fnslot(fnhash, k)];
  if (f.key != k) return 0;
  *idx = f.idx;
  return f.code;
}

// Call numeric function f on val, converted as its entry says.
inline val_t apply(eng_t *e, int16_t f, val_t val) {
  const func_t &fn = ftab[f];
  if (fn.t == 'd') {
    if (val.t != 'd') val = dblfunc(val);
  } else if (fn.t == 'i') {
    val = intfunc(val);
  }
  return fn.func(e, val);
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
