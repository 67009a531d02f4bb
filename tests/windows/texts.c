/* SPDX-License-Identifier: MIT */
#include "texts.h"

#include <stddef.h>
#include <string.h>

#define A10 "aaaaaaaaaa"
#define A120 A10 A10 A10 A10 A10 A10 A10 A10 A10 A10 A10 A10
#define D10 "1000000000"
#define D120 D10 D10 D10 D10 D10 D10 D10 D10 D10 D10 D10 D10
#define O10 "(((((((((("
#define C10 "))))))))))"
#define O190 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10 O10
#define C190 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10 C10

/* Kept in an order that matters: the cases that create variables come last,
 * since the table has room for only six, and the last ones run with it full. */
static const char *const fixed[] = {
    /* integers and doubles, and their rounding to float */
    "1+2", "7/2", "7.0/2", "-7/2", "7 % -3", "-7.5 % 2", "100/3", "200/3", "2^3^2", "2^30*2",
    "(2^30*2) / -1", "2.0^-1", "2^-1", "7^11", "2^31", "16777217", "int(16777217)", "int(16777219)",
    "int(2^31)", "int(1e10)", "123456789012345678", "0.1", "1/3.0", "2.0^0.5", "e^pi", "1e+5", "2e",
    ".", "1e-", "-0.0", "1e-45", "1e-46", "5e-324", "3.4028235e38", "3.40282357e38", "3.4028236e38",
    "1e39", "-1e39", "1e999", "-1e999", "1e999-1e999", "2^(100*100)", "1, 2.5", "1.5, 2",
    "--3", "+-3", " \t\n 4 \t\n ",
    /* the functions, in and out of their domains */
    "sin(1)", "cos(1)", "tan(1)", "ctg(1)", "asin(0.5)", "acos(0.5)", "atg(1)", "atn(2)", "sqrt(2)",
    "sqrt3(27)", "sqrt3(2)", "exp(1)", "exp(700)", "exp(710)", "exp(-1000)", "ln(2)", "lg(1000)",
    "log10(2)", "abs(-3)", "abs(-2.5)", "double(3)", "fix(-2.7)", "int(-2.7)", "sin(1e6)",
    "sin(2147483647.0)", "sin(2147483648.0)", "cos(-1e300)", "tan(1.5707963267948966)", "sqrt(-1)",
    "ln(0)", "lg(-1)", "asin(2)", "acos(-1.5)", "sqrt3(-8)", "-sqrt3(8)", "sin(1, 2)",
    "rnd(32767)", "rand(1)", "rnd(32767)", "rnd(1e300)",
    /* the predefined constants */
    "pi", "PI", "Pi", "e", "pi/2", "2*pi*e",
    /* failures: the value 0.0 and "invalid" */
    "", " ", "\x01", "\xff", "\x1a", "1\r", "1+", "()", "*2", "&", "(1", "(1 2)", "sin 1", "sin(1",
    "sin + 1", "7/0", "7.0/0", "7/0.0", "7/-0.0", "7%0", "7.5%0", "0^2", "0^0", "-2^2", "0.0^2",
    "(-8.0)^3", "1)", "1 2", "1.2.3", "1 = 2", "pi/(1-1)", "sin(1)sin",
    /* limits: a number of 127 characters fits at the very end only; depth 199 */
    D120 "0000000", D120 "00000000", D120 "0000000 ", O190 "(((((((((1" C190 ")))))))))",
    O190 "((((((((((1" C190 "))))))))))",
    /* variables: each evaluation runs the effects anew, so x = x + 1 counts
     * twice per case (once for EXPRES, once for CHKEXPR) */
    "x = 3, x + 1", "x = x + 1", "x", "2 * x = 3 + 4", "x = y = 5", "y + 1", "x = 2.5", "x * 2",
    "ucase(pi)", "len(abc)", "len(12.50)", "x1 = 5, cat(x, 1)", "pi = 3", "pi * 2", "pi = 3.141592653589793",
    A120 "aaaaaaa", A120 "aaaaaaaa", "n = 1", "m = 2", "x", "2x", "w(3)", "SIN(1)", "1e5e3", "x + y + n",
};

enum { NFIXED = sizeof fixed / sizeof fixed[0] };

/* Texts longer than 65535 bytes, for the count's wrap, and past the
 * scanner's buffer in blanks, which are never stored. */
static char blanks[70001 + 1];

int ntexts(void) { return NFIXED + 2; }

const char *text(int i) {
  if (i < NFIXED) return fixed[i];
  if (i == NFIXED) {
    memset(blanks, ' ', sizeof blanks - 2);
    blanks[sizeof blanks - 2] = '1';
    blanks[sizeof blanks - 1] = 0;
    return blanks;
  }
  return NULL;
}
