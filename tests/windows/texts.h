// SPDX-License-Identifier: MIT
/* The texts that calvix.dll must evaluate exactly as libcalvix.so does. The
 * native generator and the Windows client walk the same list in the same
 * order, each calling EXPRES, CHKEXPR and MATSTRLEN on every text, so the
 * engine's state (variables, random generator) evolves alike on both. */
#ifndef CALVIX_WIN_TEXTS_H
#define CALVIX_WIN_TEXTS_H

/* The number of texts. */
int ntexts(void);

/* Text i, 0 <= i < ntexts(); may be null. */
const char *text(int i);

#endif
