#include "exprscan.h"

#include "exprerr.h"
#include "exprfunc.h"
#include "exprvars.h"

// Character classes as a table: the scanner asks several questions of every
// byte, and one lookup answers them without locale-dependent <cctype>.
enum { C_LETTER = 1, C_DIGIT = 2, C_BLANK = 4, C_POINT = 8 };
static constexpr struct cls_t {
  uint8_t c[256];
  constexpr cls_t() : c{} {
    for (int i = 'a'; i <= 'z'; i++) c[i] = C_LETTER;
    for (int i = 'A'; i <= 'Z'; i++) c[i] = C_LETTER;
    for (int i = '0'; i <= '9'; i++) c[i] = C_DIGIT;
    c[int{'\t'}] = c[int{'\n'}] = c[int{' '}] = C_BLANK;
    c[int{'.'}] = C_POINT;
  }
} cls;

static inline bool isdig(int16_t c) { return cls.c[static_cast<uint8_t>(c)] & C_DIGIT; }
static inline bool isalnum8(int16_t c) { return cls.c[static_cast<uint8_t>(c)] & (C_LETTER | C_DIGIT); }

// The next byte of the text, 0 at its end. The end is never passed, so a
// character fetched is at p - 1 when it is not 0 and at p when it is.
static inline int16_t get(eng_t *e) { return e->p < e->end ? *e->p++ : 0; }

void scaninit(eng_t *e, const char *text, const char *end) {
  e->text = e->p = e->tokp = reinterpret_cast<const unsigned char *>(text);
  e->end = reinterpret_cast<const unsigned char *>(end);
  e->sc = -1;
}

static inline int16_t scanchar(eng_t *e) {
  if (e->sc == -1) e->sc = get(e);
  return e->sc;
}

static inline void scanskip(eng_t *e) { e->sc = -1; }

// Inside a name or a number the next character is fetched straight into a
// local, and only the one that ends the token is left in the lookahead:
// what scanchar and scanskip would do, without a store and a reload of sc
// around every call of the source, which profiling showed in every byte.

/* scanname: letter { letter | digit } */
[[gnu::noinline]] static int16_t scanname(eng_t *e, int16_t c) {
  char *sb = e->sb;
  int i = 0;
  do {
    sb[i] = static_cast<char>(c);
    c = get(e);
    if (i >= 127) exprerror(e, 15);
    i++;
  } while (isalnum8(c));
  e->sc = c;
  sb[i] = 0;
  // Function names win over variables, in this order.
  if ((e->stok = func(sb)) != -1) return 'f';
  if ((e->stok = strfunc(sb)) != -1) return 'F';
  if ((e->stok = strIfunc(sb)) != -1) return 'I';
  if ((e->stok = str2func(sb)) != -1) return 'G';
  if ((e->stok = str2Ifunc(sb)) != -1) return 'K';
  e->stok = var(e, sb);
  return 'v';
}

/* scannum: ( digit | "." ) { digit | "." | ("e"|"E") ["-"] }
   The character that ends the number is stored before the length test, so a
   number of 127 characters fits only at the very end of the text. A '+'
   after the exponent letter is not part of the number: 1e+5 is 1e, +, 5. */
[[gnu::noinline]] static int16_t scannum(eng_t *e, int16_t c) {
  enum { FRAC = 1, EXP = 2 };
  char *sb = e->sb;
  int seen = c == '.' ? FRAC : 0;
  char *q = sb;  // where the next character goes
  *q++ = static_cast<char>(c);
  c = get(e);
  while (c != 0) {
    *q = static_cast<char>(c);
    if (q - sb >= 127) exprerror(e, 15);
    if (isdig(c)) {
      q++;
      c = get(e);
    } else if (c == '.' && !seen) {
      seen = FRAC;
      q++;
      c = get(e);
    } else if ((c == 'e' || c == 'E') && !(seen & EXP)) {
      seen |= EXP;
      c = get(e);
      if (c == '-') {
        *++q = '-';
        if (q - sb >= 127) exprerror(e, 15);
        c = get(e);
      }
      q++;
    } else {
      break;
    }
  }
  e->sc = c;
  *q = 0;
  return seen ? 'd' : 'i';
}

int16_t scan(eng_t *e) {
  int16_t c = scanchar(e);
  scanskip(e);
  while (cls.c[static_cast<uint8_t>(c)] & C_BLANK) c = get(e);
  e->tokp = e->p - (c != 0);
  uint8_t k = cls.c[static_cast<uint8_t>(c)];
  if (k & C_LETTER) return scanname(e, c);
  if (k & (C_DIGIT | C_POINT)) return scannum(e, c);
  return e->stok = c;  // the end (0) too
}

// A name or number leaves the character after it in the lookahead, at
// p - 1 unless it is the end; a single-character token leaves none, and a
// token cut short by an error has read up to p.
void scanspan(const eng_t *e, size_t *off, size_t *len) {
  const unsigned char *end = e->p - (e->sc > 0);
  *off = static_cast<size_t>(e->tokp - e->text);
  *len = static_cast<size_t>(end - e->tokp);
}

bool scanvarname(const char *name) {
  if (!(cls.c[static_cast<uint8_t>(name[0])] & C_LETTER)) return false;
  size_t n = 1;
  for (; name[n]; n++)
    if (!isalnum8(name[n]) || n >= 127) return false;
  return func(name) == -1 && strfunc(name) == -1 && strIfunc(name) == -1 && str2func(name) == -1 &&
         str2Ifunc(name) == -1;
}
