// SPDX-License-Identifier: MIT
// The engine record: everything one evaluation reads or writes, passed to
// every routine of the engine as its first argument, as a Lua state is.
// Engines share nothing, so two of them may run on two threads at once;
// one engine serves one evaluation at a time. An engine's memory is all
// taken when it is made: evaluating never allocates.
#pragma once
#include <cstddef>
#include <cstdint>

#include "exprerr.h"
#include "exprlim.h"

struct func_t;

typedef struct var_t {
  const char *name;  // null ends the table
  val_t val;
} var_t;

// The language's table holds ten names, the four constants among them, and
// its names live in a heap of 2048 bytes. An engine may hold more names, up
// to VARMAX, with a heap of NAMEBYTES for each (never less than 2048).
enum { VARNAMES = 10, VARSLOTS = VARNAMES + 1, VARHEAP = 2048, VARMAX = 4096, NAMEBYTES = 128 };

// Nesting of parentheses, signs, calls and a caller's function's arguments
// beyond this depth fails with error 15 (docs/language.md, "Numbers": "may
// nest to a depth of 199"): the parser recurses into string calls and must
// not exhaust the stack, nor its table of pending operators.
enum { EXPRDEPTH = 200 };

// An operator waiting for its right operand (s its strength, 1 to 4), or a
// mark where a nested expression began (s 0): op is '(' for a parenthesis,
// 'f' for a call of function arg, '=' for an assignment to variable arg,
// 'u' for a call of the caller's function arg and 'a' for each of its
// arguments but the last (arg its number from 1; its val holds that
// argument's value); operators weaker than min end it. A mark keeps the
// depth before the operand it stands in for, and that operand's sign; a
// 'u' mark's val holds where the function's name starts (markat).
typedef struct pend_t {
  val_t val;
  int16_t op, arg, from;
  int16_t s, min;  // not char-sized: a char store may alias anything, e->end too
  bool neg;
} pend_t;

// An expression's part of the table starts with a floor: a mark (op 0,
// min 0) that nothing applies or closes, so the loop never compares with
// its bottom. Above a mark or the floor the operators waiting have rising
// strengths, at most four, and every mark and every nested evaluation holds
// a level of its own.
enum { PENDMAX = 5 * (EXPRDEPTH + 1) };

typedef struct eng_t {
  // The text: bytes from text up to end, with no zero byte among them.
  const unsigned char *text, *end;
  // The scanner: where the last token began and the byte after it, the
  // token's argument (a name's index in its table, or a single-character
  // token itself), a literal's value, and the text of the last name or
  // number. A number's or a function name's text reaches sb only when
  // someone asks for it (scanbuf): numtext is where it is in the text
  // until then, else null.
  const unsigned char *tokp, *p;
  int16_t tokarg;
  val_t lit;
  const unsigned char *numtext;
  size_t numlen;
  char sb[NAMEMAX + 1];
  // The parser: its lookahead token, the nesting depth, how many
  // expressions a string call's count nests in the outermost one, the
  // recovery point of the running evaluation and the error that jumps to
  // it, and the operators and marks waiting, npend of them.
  int16_t look;
  int depth, nest;
  exprjmp_t buf;
  int16_t err;
  int npend;
  pend_t pend[PENDMAX];
  // The variable table (names + 1 slots, a null name after the last one,
  // nvars of them named), its index by name (exprvars.h) and the heap its
  // created names are copied to. heapsize may be lowered by a test to make
  // an allocation fail.
  var_t *vtab;
  int16_t names, nvars;
  int16_t *vidx;
  uint32_t vmask;
  int vshift;
  char *heap;
  size_t heapsize, heapused;
  // The pseudo-random generator's state, and the string functions' result.
  uint32_t rnd;
  char sbuf[STRMAX + 1];
  // The caller's functions (rows numbered NFUNCS on, exprfunc.h) and their
  // index by name, as the variables' (1 << fbits entries, -1 where empty;
  // none at all while nfuncs is 0); busy while one of them runs, and the
  // last one's message when it failed. The library owns their memory.
  const func_t *funcs;
  int16_t nfuncs;
  int16_t *fidx;
  int fbits;
  bool busy;
  char funcmsg[128];
  // Strict names: reading a name the table lacks fails (ERR_NOVAR) and
  // makes no name; only an assignment makes one.
  bool strict;
  // What a handle of a slot (the library's) must carry to be taken as
  // this engine's since its last reset: a number no other engine and no
  // other reset of this one has had.
  uint64_t htag;
  // Whether the last evaluation (or a caller since) changed what a later
  // evaluation reads: a variable's value, a new name, the generator's
  // state. Everything else an evaluation touches it writes before it reads,
  // so after one that leaves this clear the same text evaluates the same.
  bool wrote;
  // Counts the table's fresh starts (varinit) and the caller's new
  // functions: a compiled program keeps the slots it found its names at,
  // and its way of running, for as long as this stays the same.
  uint32_t gen;
} eng_t;

// The heap for an engine of n names, and the bytes engmake needs for one.
constexpr size_t engheap(int16_t n) {
  size_t b = n * size_t{NAMEBYTES};
  return b < size_t{VARHEAP} ? size_t{VARHEAP} : b;
}
// The entries of the index of an engine of n names: a power of two, at
// least twice n and one, so that it is never more than half full.
constexpr int engidxbits(int16_t n) {
  int b = 0;
  while ((size_t{1} << b) < 2 * size_t(n) + 1) b++;
  return b;
}
constexpr size_t engidx(int16_t n) { return size_t{1} << engidxbits(n); }
size_t engsize(int16_t names);

// An engine of names names (4 to VARMAX) laid out in mem, which holds
// engsize(names) bytes aligned as for a pointer and a double; it starts as
// the language's engine starts at load.
eng_t *engmake(void *mem, int16_t names);

// An engine over storage of its own, as a constant initialiser, so that a
// process-wide engine needs no constructor to have run: vtab holds
// names + 1 slots with the constants already in place (varconst), and vidx
// engidx(names) entries that index them (varidxconst).
constexpr eng_t engstatic(var_t *vtab, int16_t names, int16_t *vidx, char *heap, size_t heapsize) {
  eng_t e{};
  e.vtab = vtab;
  e.names = names;
  e.nvars = 4;
  e.vidx = vidx;
  e.vmask = static_cast<uint32_t>(engidx(names) - 1);
  e.vshift = 32 - engidxbits(names);
  e.heap = heap;
  e.heapsize = heapsize;
  e.rnd = 1;
  e.htag = 1;  // the process-wide engine's: the library gives others theirs
  return e;
}

// Back to the state at load: the constants with their values, no created
// name, an empty heap, the generator's sequence from its start. The
// caller's functions and the strict option stay; the caller gives the
// engine a new htag. Never during an evaluation.
void engreset(eng_t *e);
