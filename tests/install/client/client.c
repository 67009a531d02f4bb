/* SPDX-License-Identifier: MIT */
/* A program outside the Calvix tree: it knows only the installed header and
 * library. Prints, for each argument, EXPRES CHKEXPR MATSTRLEN. */
#include <calvix.h>
#include <stdio.h>

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++)
    printf("%.9g %d %u\n", EXPRES(argv[i]), CHKEXPR(argv[i]), MATSTRLEN(argv[i]));
  return 0;
}
