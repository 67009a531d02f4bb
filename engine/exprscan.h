// The scanner: bytes of one text in, tokens out. Token codes are character
// codes: 0 end, 'i' integer literal, 'd' real literal, 'f' numeric
// function, 'F' 'I' 'G' 'K' string functions, 'v' variable; any other code
// is that single character.
#pragma once
#include <cstddef>
#include <cstdint>

#include "expreng.h"

// Install the text, the bytes from text to end (none of them zero; the
// text ends there as at a terminator), and empty the lookahead; once per
// evaluation.
void scaninit(eng_t *e, const char *text, const char *end);

// The next token's code. Names are looked up (and new variables created) at
// once, so this may raise errors 13, 14 and 15.
int16_t scan(eng_t *e);

// After a name token: its index in its function table or the variable table.
inline int16_t scantok(const eng_t *e) { return e->stok; }

// The text of the last name or number read (the buffer itself, at most 127
// characters); single-character tokens leave it as it was.
inline char *scanbuf(eng_t *e) { return e->sb; }

// The bytes of the last token read, as an offset into the text and a
// length: the end's token has length 0, and a token cut short by an error
// spans what was read of it.
void scanspan(const eng_t *e, size_t *off, size_t *len);

// Whether the scanner reads all of name as one variable's name: a letter,
// then letters and digits, at most 127 bytes, and no function's name.
bool scanvarname(const char *name);
