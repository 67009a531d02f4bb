// SPDX-License-Identifier: MIT
// The scanner: bytes of one text in, tokens out. Token codes are character
// codes: 0 end, 'i' integer literal, 'd' real literal, 'f' numeric
// function, 'F' 'I' 'G' 'K' string functions, 'u' a function of the
// caller's own, 'v' variable, 'n' under strict names a name the table
// lacks; any other code is that single character.
#pragma once
#include <cstddef>
#include <cstdint>

#include "expreng.h"
#include "exprnum.h"

// Install the text, the bytes from text to end (none of them zero; the
// text ends there as at a terminator); once per evaluation.
inline void scaninit(eng_t *e, const char *text, const char *end) {
  e->text = e->p = e->tokp = reinterpret_cast<const unsigned char *>(text);
  e->end = reinterpret_cast<const unsigned char *>(end);
  e->numtext = nullptr;
}

// The character classes: the scanner asks several questions of every byte,
// and one lookup answers them without locale-dependent <cctype>.
enum { C_LETTER = 1, C_DIGIT = 2, C_BLANK = 4, C_POINT = 8 };
typedef struct cls_t {
  uint8_t c[256];
} cls_t;
extern const cls_t scancls;

// The digit's value, or 10 and more for any other byte.
inline unsigned digval(unsigned char c) { return static_cast<unsigned char>(c - '0'); }

// A name or a number, from its first byte at p.
int16_t scanword(eng_t *e, const unsigned char *p);

// scanword for a reader that makes no variable (a compiler): a variable's
// name is left in e->sb, its varhash in *hash, and e->tokarg as it was.
int16_t scanwordonly(eng_t *e, const unsigned char *p, uint32_t *hash);

// What scanchar answers when a name or a number starts at p.
enum { T_WORD = 256 };

// The next token from p, where the parser keeps its scan position in a
// register, when it is one character or the end: p moves past it. For a
// name or a number, T_WORD, and p stays at its first byte for scanword or
// scannumshort. Either way e->tokp is where the token begins; e->p is the
// caller's to store before anything else reads it.
[[gnu::always_inline]] inline int16_t scanchar(eng_t *e, const unsigned char *&p, const unsigned char *end) {
  for (;; p++) {
    if (p == end) {
      e->tokp = p;
      return 0;
    }
    unsigned char c = *p;
    uint8_t k = scancls.c[c];
    if (!k) {
      e->tokp = p++;
      return c;
    }
    if (!(k & C_BLANK)) {
      e->tokp = p;
      return T_WORD;
    }
  }
}

// The exponent letter, either case.
inline bool isexpmark(unsigned char c) { return (c | 0x20) == 'e'; }

// A literal's digits before any exponent, from its first byte at q:
// digits [ "." digits ]. The one reader of them, the short way's and the
// long way's: m the digits as one integer (exact for up to 15 of them),
// nd how many there are, leading zeros counted, ex the power of ten the
// point gives (0 without one). Returns the byte after them.
typedef struct mant_t {
  uint64_t m;
  long nd, ex;
  bool point;
} mant_t;
[[gnu::always_inline]] inline const unsigned char *scanmant(const unsigned char *q, const unsigned char *end, mant_t *n) {
  const unsigned char *s = q;
  uint64_t m = 0;
  unsigned d;
  while (q < end && (d = digval(*q)) < 10) m = m * 10 + d, q++;
  long nd = q - s, ex = 0;
  bool point = q < end && *q == '.';
  if (point) {
    const unsigned char *f = ++q;
    while (q < end && (d = digval(*q)) < 10) m = m * 10 + d, q++;
    nd += q - f;
    ex = f - q;
  }
  *n = {m, nd, ex, point};
  return q;
}

// A literal of up to 15 digits with no exponent, from its first byte at s,
// as scanword reads it: its token ('i' or 'd') and value, p past it, its
// text noted for scanbuf; e->p is not stored. 0, with nothing changed, for
// any other literal: those take scanword's long way.
[[gnu::always_inline]] inline int16_t scannumshort(eng_t *e, const unsigned char *&p, const unsigned char *end, val_t *val) {
  mant_t n;
  const unsigned char *s = p, *q = scanmant(p, end, &n);
  if (n.nd > 15 || (q < end && isexpmark(*q))) return 0;
  p = q;
  e->numtext = s;
  e->numlen = static_cast<size_t>(q - s);
  double v = static_cast<double>(static_cast<int64_t>(n.m));
  if (n.point) {
    *val = mkdbl(v / pow10tab[-n.ex]);
    return 'd';
  }
  *val = n.m <= LITINTMAX ? mkint(static_cast<int32_t>(n.m)) : mkdbl(v);
  return 'i';
}

// The next token's code, read from p on as scanchar reads it, names and
// numbers too: those take the out-of-line path (scanword), which stores
// e->p. Names are looked up (and new variables created) at once, so this
// may raise errors 13, 14 and 15; a literal is converted at once, its value
// in scanlit. Reading on after the end gives the end again.
[[gnu::always_inline]] inline int16_t scanfrom(eng_t *e, const unsigned char *&p, const unsigned char *end) {
  int16_t t = scanchar(e, p, end);
  if (t == T_WORD) {
    t = scanword(e, p);
    p = e->p;
  }
  return t;
}

// The next token from e->p on, and e->p past it.
inline int16_t scan(eng_t *e) {
  const unsigned char *p = e->p;
  int16_t t = scanchar(e, p, e->end);
  if (t == T_WORD) return scanword(e, p);
  e->p = p;
  return e->tokarg = t;
}

// After a name token: its index in the function table (exprfunc.h) or the
// variable table (none for 'n'); after a single-character token that scan read, that character (0
// at the end). The parser's own scanchar leaves it as it was.
inline int16_t scantok(const eng_t *e) { return e->tokarg; }

// After a literal token: its value. An integer literal above 180 is a
// double.
inline val_t scanlit(const eng_t *e) { return e->lit; }

// The text of the last name or number read in this text (the buffer
// itself, at most 127 characters); single-character tokens leave it as it
// was.
void scanbufget(eng_t *e);
inline char *scanbuf(eng_t *e) {
  if (e->numtext) scanbufget(e);
  return e->sb;
}

// The bytes of the last token read, as an offset into the text and a
// length: the end's token has length 0, and a token cut short by an error
// spans what was read of it.
inline void scanspan(const eng_t *e, size_t *off, size_t *len) {
  *off = static_cast<size_t>(e->tokp - e->text);
  *len = static_cast<size_t>(e->p - e->tokp);
}

// Whether the scanner reads all of name as one variable's name: a letter,
// then letters and digits, at most 127 bytes, and no function's name.
bool scanvarname(const char *name);
