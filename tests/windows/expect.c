/* SPDX-License-Identifier: MIT */
/* Prints what libcalvix.so answers for each text of texts.c, one line per
 * text: the float's bits in hex, CHKEXPR's flag and MATSTRLEN's count, then
 * calvix_eval's result on an engine of its own (type, integer, the double's
 * bits, error, offset, length). The Windows client reads these lines and
 * must answer the same. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "calvix.h"
#include "texts.h"

int main(void) {
  calvix_engine *e = NULL;
  if (calvix_new(NULL, &e) != 0) return 1;
  for (int i = 0; i < ntexts(); i++) {
    const char *t = text(i);
    float f = EXPRES(t);
    short valid = CHKEXPR(t);
    unsigned short len = MATSTRLEN(t);
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    calvix_result r;
    calvix_eval(e, t, &r);
    uint64_t dbits;
    memcpy(&dbits, &r.dval, sizeof dbits);
    printf("%08lx %d %u %d %ld %016llx %d %lu %lu\n", (unsigned long)bits, valid, len, r.type, (long)r.ival,
           (unsigned long long)dbits, r.error, (unsigned long)r.offset, (unsigned long)r.length);
  }
  calvix_free(e);
  return fflush(stdout) == 0 ? 0 : 1;
}
