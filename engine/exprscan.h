// The scanner: bytes of one text in, tokens out. Token codes are character
// codes: 0 end, 'i' integer literal, 'd' real literal, 'f' numeric
// function, 'F' 'I' 'G' 'K' string functions, 'v' variable; any other code
// is that single character.
#pragma once
#include <cstddef>
#include <cstdint>

#include "expreng.h"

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

// A name or a number, from its first byte at p.
int16_t scanword(eng_t *e, const unsigned char *p);

// The next token's code. Names are looked up (and new variables created) at
// once, so this may raise errors 13, 14 and 15; a literal is converted at
// once, its value in scanlit. Reading on after the end gives the end again.
// Inline: the parser asks for every token, and most are one character.
inline int16_t scan(eng_t *e) {
  const unsigned char *p = e->p, *end = e->end;
  while (p < end && (scancls.c[*p] & C_BLANK)) p++;
  e->tokp = p;
  if (p == end) {
    e->p = p;
    return e->tokarg = 0;
  }
  unsigned char c = *p;
  if (scancls.c[c] & (C_LETTER | C_DIGIT | C_POINT)) return scanword(e, p);
  e->p = p + 1;
  return e->tokarg = c;
}

// After a name token: its index in its function table or the variable
// table; after a single-character token, that character (0 at the end).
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
void scanspan(const eng_t *e, size_t *off, size_t *len);

// Whether the scanner reads all of name as one variable's name: a letter,
// then letters and digits, at most 127 bytes, and no function's name.
bool scanvarname(const char *name);
