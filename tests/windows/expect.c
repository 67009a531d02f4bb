/* Prints what libcalvix.so answers for each text of texts.c, one line per
 * text: the float's bits in hex, CHKEXPR's flag and MATSTRLEN's count. The
 * Windows client reads these lines and must answer the same. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "calvix.h"
#include "texts.h"

int main(void) {
  for (int i = 0; i < ntexts(); i++) {
    const char *t = text(i);
    float f = EXPRES(t);
    short valid = CHKEXPR(t);
    unsigned short len = MATSTRLEN(t);
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    printf("%08lx %d %u\n", (unsigned long)bits, valid, len);
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
