/* SPDX-License-Identifier: MIT */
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

  /* Every calvix_ function once, each of a different argument size. */
  calvix_engine *e = NULL;
  calvix_options o = {100};
  calvix_result r;
  char name[CALVIX_NAME_MAX + 1];
  bad += calvix_version() != CALVIX_VERSION_NUMBER;
  bad += calvix_new(&o, &e) != 0 || !e;
  bad += calvix_setdouble(e, "x", 0.1) != 0 || calvix_setint(e, "n", 16777217) != 0;
  bad += calvix_eval(e, "x * 3 + n", &r) != 0 || r.type != CALVIX_DOUBLE || r.dval != 0.1 * 3 + 16777217;
  bad += calvix_evaln(e, "(1\0)", 4, &r) != 2 || r.offset != 2 || r.length != 0;
  bad += calvix_get(e, "n", &r) != 0 || r.type != CALVIX_INT || r.ival != 16777217;
  bad += calvix_count(e) != 6 || calvix_slot(e, 5, name, sizeof name, &r) != 0 || strcmp(name, "n") != 0;
  bad += calvix_reset(e) != 0 || calvix_count(e) != 4;
  bad += strcmp(calvix_message(CALVIX_ENAME), "not a variable's name") != 0;
  bad += calvix_setint(e, "sin", 1) != CALVIX_ENAME;
  calvix_program *p = NULL;
  bad += calvix_compile(e, "x = x + 1, x * 2", 16, &p) != 0 || !p;
  bad += calvix_run(p, &r) != 0 || r.type != CALVIX_INT || r.ival != 2;
  bad += calvix_run(p, &r) != 0 || r.ival != 4;
  calvix_progfree(p);
  calvix_free(e);
  bad += calvix_eval(calvix_shared(), "k", &r) != 0 || r.ival != 1000;
  printf("calvix.dll through calvix.h and the import library: %d failures\n", bad);
  return bad ? 1 : 0;
}
