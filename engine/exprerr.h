// SPDX-License-Identifier: MIT
// Values of the expression engine, its evaluation errors, and the single
// non-local exit that abandons an evaluation.
#pragma once
#include <cstdint>

// An evaluated value: tag 'i' (integer, ival) or 'd' (double, dval). Tag 0
// is only ever the result of a failed evaluation, with the error in ival.
typedef struct _val_t {
  int16_t t;
  union {
    double dval;
    int32_t ival;
  } v;
} val_t;

inline val_t mkint(int32_t i) {
  val_t r;
  r.t = 'i';
  r.v.ival = i;
  return r;
}
inline val_t mkdbl(double d) {
  val_t r;
  r.t = 'd';
  r.v.dval = d;
  return r;
}

struct eng_t;

// The evaluation errors: docs/language.md, "Errors", has the language's
// table of 1 to 15. The last two come only from what an embedder turned
// on: names that must be assigned before they are read (16) and functions
// of the caller's own (17). The numbers are the API's codes: never
// renumber.
enum experr_t : int16_t {
  ERR_NOFUNC = 1,    // a name that is no function followed by "("
  ERR_RPAREN = 2,    // a parenthesis not closed
  ERR_FLPAREN = 3,   // a function's name without "("
  ERR_FRPAREN = 4,   // a call not closed, a missing ",", an unusable count
  ERR_SYNTAX = 5,    // an operand missing
  ERR_IDIV0 = 6,     // integer division by zero
  ERR_DIV0 = 7,      // division by zero
  ERR_IMOD0 = 8,     // integer modulo by zero
  ERR_MOD0 = 9,      // modulo by zero
  ERR_IPOW = 10,     // a power of an integer base not above 0
  ERR_POW = 11,      // a power of a base not above 0.0
  ERR_END = 12,      // something left after a whole expression
  ERR_NOROOM = 13,   // the variable table holds all its names
  ERR_NOMEM = 14,    // the name heap is full
  ERR_OVERFLOW = 15, // a name, number or string too long; nesting too deep
  ERR_NOVAR = 16,    // strict names: a name read that nobody assigned
  ERR_FUNC = 17,     // a function of the caller's own failed
  ERR_LAST = ERR_FUNC
};

// The recovery point of an evaluation. GCC's and Clang's own setjmp keeps
// only the frame, the stack pointer and where to resume, a few instructions
// in place, where the C library's call saves every register and asks about
// the signal mask: a tenth of a short text's cost. The sanitizers follow
// only the C library's jumps, so their builds take those. WebAssembly has
// no __builtin_setjmp, and its toolchain lowers the library's setjmp with a
// table taken from malloc at every entry of the function that sets it
// (docs/wasm.md); with the module's own exceptions, which cost nothing
// until thrown, the recovery point is a catch there instead (EXPRTHROW).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define EXPRLIBJMP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GNUC__) || defined(__wasm__)
#define EXPRLIBJMP 1
#endif
#if defined(__wasm__) && defined(__cpp_exceptions)
// The evaluator recovers by a catch (thrown set while it runs); the
// program compiler's recovery points stay the library's setjmp.
#define EXPRTHROW 1
#include <csetjmp>
struct exprjump {};
struct exprjmp_t {
  std::jmp_buf jb;
  bool thrown = false;
};
#define exprsetjmp(b) setjmp((b).jb)
#define exprlongjmp(b) ((b).thrown ? throw exprjump{} : std::longjmp((b).jb, 1))
#elif defined(EXPRLIBJMP)
#include <csetjmp>
typedef std::jmp_buf exprjmp_t;
#define exprsetjmp(b) setjmp(b)
#define exprlongjmp(b) std::longjmp(b, 1)
#else
typedef void *exprjmp_t[5];
#define exprsetjmp(b) __builtin_setjmp(b)
#define exprlongjmp(b) __builtin_longjmp(b, 1)
#endif

// Abandon e's running evaluation with error msg (an experr_t): a jump to the
// recovery point that expreval set in e, not an exception. Every frame it
// crosses holds only trivially destructible locals, and it costs no
// allocation and no unwinding tables, so a failing text is no dearer than
// a valid one.
[[noreturn]] void exprerror(eng_t *e, int16_t msg);

// The message of an error number: null for 0, "unknown error" outside 0 to
// ERR_LAST. ERR_FUNC's is the general one: the failing function's own
// message is the engine's (engfuncmsg).
const char *exprerrmsg(int16_t msg);

// Conversions, also the built-ins int/fix and double. intfunc truncates
// toward zero and wraps modulo 2^32; NaN and infinities give 0.
val_t intfunc(val_t val);
val_t dblfunc(val_t val);
