/* calvix-linked-test: a C program built with calvix.h and linked with the
 * import library, as one written for the DLL would be; a wrong decoration
 * fails its link, a wrong calling convention its results. */
#include <stdio.h>
#include <string.h>

#include "calvix.h"

int main(void) {
  int bad = 0;
  for (int i = 0; i < 1000; i++) bad += EXPRES("k = k + 1") != (float)(i + 1);
  bad += EXPRES("sqrt(2)/2") != (float)0.7071067811865476;
  bad += EXPRES("(1") != 0.0f;
  bad += CHKEXPR("1+2") != -1 || CHKEXPR("(1") != 0;
  char big[70001];
  memset(big, '1', sizeof big - 1);
  big[sizeof big - 1] = 0;
  bad += MATSTRLEN(big) != (unsigned short)(sizeof big - 1) || MATSTRLEN(NULL) != 0;
  printf("calvix.dll through calvix.h and the import library: %d failures\n", bad);
  return bad ? 1 : 0;
}
