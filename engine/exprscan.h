// The scanner: characters of one text in, tokens out. Token codes are
// character codes: 0 end, 'i' integer literal, 'd' real literal, 'f' numeric
// function, 'F' 'I' 'G' 'K' string functions, 'v' variable; any other code is
// that single character.
#pragma once
#include <cstdint>

// A character source: the next character of the text, 0 at its end.
typedef int16_t (*getfn)();

// Install the source and empty the lookahead; once per evaluation.
void scaninit(getfn u_get);

// The next token's code. Names are looked up (and new variables created) at
// once, so this may raise errors 13, 14 and 15.
int16_t scan();

// After a name token: its index in its function table or the variable table.
int16_t scantok();

// The text of the last name or number read (the buffer itself, at most 127
// characters); single-character tokens leave it as it was.
char *scanbuf();
