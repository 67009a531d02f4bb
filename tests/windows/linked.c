/* SPDX-License-Identifier: MIT */
/* calvix-linked-test: a C program built with calvix.h and linked with the
 * import library, as one written for the DLL would be; a wrong decoration
 * fails its link, a wrong calling convention its results. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "calvix.h"

static const char *CALVIX_API hyp(void *ctx, int n, const calvix_value *a, calvix_value *out) {
  (void)ctx;
  if (n != 2 || a[0].dval < 0) return "negative";
  out->type = CALVIX_DOUBLE;
  out->dval = sqrt(a[0].dval * a[0].dval + a[1].dval * a[1].dval);
  return NULL;
}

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

  /* The embedder's calls, a 64-bit handle and a callback of the API's
   * convention among them. */
  calvix_config c = CALVIX_CONFIG_INIT;
  c.strict = 1;
  calvix_var h;
  bad += calvix_create(&c, &e) != 0 || !e;
  bad += calvix_eval(e, "y", &r) != CALVIX_UNKNOWNVAR || r.offset != 0 || r.length != 1;
  bad += calvix_lookup(e, "y", &h) != 0 || calvix_hsetint(e, h, 7) != 0;
  bad += calvix_eval(e, "y * 2", &r) != 0 || calvix_double(&r) != 14.0;
  bad += calvix_hsetdouble(e, h, 0.5) != 0 || calvix_hget(e, h, &r) != 0 || r.dval != 0.5;
  bad += calvix_addfunc(e, "hyp", 2, hyp, NULL) != 0;
  bad += calvix_eval(e, "hyp(y * 6, 4)", &r) != 0 || r.dval != 5.0;
  bad += calvix_eval(e, "1 + hyp(-1, 0)", &r) != CALVIX_FUNCFAILED || r.offset != 4 || strcmp(r.message, "negative") != 0;
  bad += calvix_reset(e) != 0 || calvix_hsetint(e, h, 1) != CALVIX_EHANDLE;
  calvix_free(e);
  bad += calvix_eval(calvix_shared(), "k", &r) != 0 || r.ival != 1000;
  printf("calvix.dll through calvix.h and the import library: %d failures\n", bad);
  return bad ? 1 : 0;
}
