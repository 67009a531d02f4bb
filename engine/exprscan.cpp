#include "exprscan.h"

#include "exprerr.h"
#include "exprfunc.h"
#include "exprvars.h"

static char sb[128];
static int16_t sc = -1;
static int16_t tok;
static getfn get;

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

void scaninit(getfn u_get) {
  get = u_get;
  sc = -1;
}

static inline int16_t scanchar() {
  if (sc == -1) sc = get();
  return sc;
}

static inline void scanskip() { sc = -1; }

// Inside a name or a number the next character is fetched straight into a
// local, and only the one that ends the token is left in the lookahead:
// what scanchar and scanskip would do, without a store and a reload of sc
// around every call of the source, which profiling showed in every byte.

/* scanname: letter { letter | digit } */
[[gnu::noinline]] static int16_t scanname(int16_t c) {
  int i = 0;
  do {
    sb[i] = static_cast<char>(c);
    c = get();
    if (i >= 127) exprerror(15);
    i++;
  } while (isalnum8(c));
  sc = c;
  sb[i] = 0;
  // Function names win over variables, in this order.
  if ((tok = func(sb)) != -1) return 'f';
  if ((tok = strfunc(sb)) != -1) return 'F';
  if ((tok = strIfunc(sb)) != -1) return 'I';
  if ((tok = str2func(sb)) != -1) return 'G';
  if ((tok = str2Ifunc(sb)) != -1) return 'K';
  tok = var(sb);
  return 'v';
}

/* scannum: ( digit | "." ) { digit | "." | ("e"|"E") ["-"] }
   The character that ends the number is stored before the length test, so a
   number of 127 characters fits only at the very end of the text. A '+'
   after the exponent letter is not part of the number: 1e+5 is 1e, +, 5. */
[[gnu::noinline]] static int16_t scannum(int16_t c) {
  enum { FRAC = 1, EXP = 2 };
  int seen = c == '.' ? FRAC : 0;
  char *q = sb;  // where the next character goes
  *q++ = static_cast<char>(c);
  c = get();
  while (c != 0) {
    *q = static_cast<char>(c);
    if (q - sb >= 127) exprerror(15);
    if (isdig(c)) {
      q++;
      c = get();
    } else if (c == '.' && !seen) {
      seen = FRAC;
      q++;
      c = get();
    } else if ((c == 'e' || c == 'E') && !(seen & EXP)) {
      seen |= EXP;
      c = get();
      if (c == '-') {
        *++q = '-';
        if (q - sb >= 127) exprerror(15);
        c = get();
      }
      q++;
    } else {
      break;
    }
  }
  sc = c;
  *q = 0;
  return seen ? 'd' : 'i';
}

int16_t scan() {
  int16_t c = scanchar();
  scanskip();
  while (cls.c[static_cast<uint8_t>(c)] & C_BLANK) c = get();
  uint8_t k = cls.c[static_cast<uint8_t>(c)];
  if (k & C_LETTER) return scanname(c);
  if (k & (C_DIGIT | C_POINT)) return scannum(c);
  return tok = c;  // the end (0) too
}

int16_t scantok() { return tok; }

char *scanbuf() { return sb; }
