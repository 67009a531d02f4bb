/* SPDX-License-Identifier: MIT */
/* calvix-dll-test: uses calvix.dll as VBA and C programs on Windows do. It
 * loads the DLL at run time, looks the entries up by name and by ordinal,
 * calls them with the convention a Declare assumes (WINAPI: __stdcall on
 * x86) and compares every answer with libcalvix.so's, read from standard
 * input as written by calvix-win-expect: EXPRES, CHKEXPR and MATSTRLEN on
 * the process-wide engine, calvix_eval's exact result on an engine of the
 * test's own. Exit status 0 when all agree. */
#include <windows.h>

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "texts.h"
#ifndef _WIN64
#include "stdcall32.h"
#endif

/* Declared here, not taken from calvix.h: the test must hold the DLL to
 * what a client declares, not to what the header happens to say. */
typedef float(WINAPI *expres_fn)(const char *);
typedef short(WINAPI *chkexpr_fn)(const char *);
typedef unsigned short(WINAPI *matstrlen_fn)(const char *);

/* The result record as examples/vba/Calvix.bas declares its Type: Longs,
 * a Double, and pointer-sized fields (LongPtr). */
typedef struct vbresult {
  int32_t kind, ival;
  double dval;
  int32_t number;
  const char *message;
  size_t offset, length;
} vbresult;
typedef int(WINAPI *new_fn)(const void *, void **);
typedef int(WINAPI *eval_fn)(void *, const char *, vbresult *);
typedef const char *(WINAPI *message_fn)(int);
typedef void(WINAPI *free_fn)(void *);

typedef struct entry_t {
  const char *name;
  WORD ord;
  FARPROC fn;
} entry_t;

/* The order of this table is the order of the fields in each call below;
 * then the calvix_ functions, with their ordinals in exports.txt. */
static entry_t entries[] = {
    {"EXPRES", 5, NULL},          {"CHKEXPR", 8, NULL},         {"MATSTRLEN", 7, NULL},
    {"calvix_version", 9, NULL},  {"calvix_message", 10, NULL}, {"calvix_new", 11, NULL},
    {"calvix_free", 12, NULL},    {"calvix_shared", 13, NULL},  {"calvix_eval", 14, NULL},
    {"calvix_evaln", 15, NULL},   {"calvix_setint", 16, NULL},  {"calvix_setdouble", 17, NULL},
    {"calvix_get", 18, NULL},     {"calvix_count", 19, NULL},   {"calvix_slot", 20, NULL},
    {"calvix_reset", 21, NULL},   {"calvix_create", 22, NULL},  {"calvix_double", 23, NULL},
    {"calvix_lookup", 24, NULL},  {"calvix_hsetint", 25, NULL}, {"calvix_hsetdouble", 26, NULL},
    {"calvix_hget", 27, NULL},    {"calvix_addfunc", 28, NULL}, {"calvix_compile", 40, NULL},
    {"calvix_run", 41, NULL},     {"calvix_progfree", 42, NULL}};
enum { NENTRIES = sizeof entries / sizeof entries[0], E_MESSAGE = 4, E_NEW = 5, E_FREE = 6, E_EVAL = 8 };

static int failures;

__attribute__((format(printf, 1, 2))) static void fail(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  printf("FAIL: ");
  vprintf(fmt, ap);
  printf("\n");
  va_end(ap);
  failures++;
}

/* What a text is called in a message: printable bytes as they are, others
 * in hex, long texts cut. */
static const char *show(const char *t) {
  static char b[96];
  if (!t) return "(null)";
  size_t n = 0;
  for (const unsigned char *p = (const unsigned char *)t; *p && n < sizeof b - 8; p++) {
    if (*p >= 32 && *p < 127)
      b[n++] = (char)*p;
    else
      n += (size_t)snprintf(b + n, sizeof b - n, "\\x%02x", *p);
  }
  if (strlen(t) > n) strcpy(b + n, "...");
  else b[n] = 0;
  return b;
}

/* The names and ordinals of exports.txt's engine entries, and nothing else:
 * no decorated name, no lower-case name, no other ordinal. */
static void checkexports(HMODULE h) {
  for (int i = 0; i < NENTRIES; i++) {
    entry_t *e = &entries[i];
    e->fn = GetProcAddress(h, e->name);
    FARPROC byord = GetProcAddress(h, MAKEINTRESOURCEA(e->ord));
    if (!e->fn) fail("%s is not exported by name", e->name);
    if (byord != e->fn) fail("%s and ordinal %d are not the same entry", e->name, e->ord);
  }
  static const char *const absent[] = {"_EXPRES@4", "EXPRES@4", "expres", "_CHKEXPR@4", "CHKEXPR@4",
                                       "MatStrlen", "MATSTRLEN@4", "VBINITCC", "WEP", "calvix_eval@12",
                                       "_calvix_eval@12", "CALVIX_EVAL"};
  for (size_t i = 0; i < sizeof absent / sizeof absent[0]; i++)
    if (GetProcAddress(h, absent[i])) fail("%s is exported", absent[i]);
  static const WORD noord[] = {1, 2, 3, 4, 6, 29, 39, 43, 50};
  for (size_t i = 0; i < sizeof noord / sizeof noord[0]; i++)
    if (GetProcAddress(h, MAKEINTRESOURCEA(noord[i]))) fail("ordinal %d is exported", noord[i]);

  /* The export directory itself, so that no extra name hides from the
   * probes above. */
  const BYTE *base = (const BYTE *)h;
  const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY *dd = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const IMAGE_EXPORT_DIRECTORY *ed = (const IMAGE_EXPORT_DIRECTORY *)(base + dd->VirtualAddress);
  if (ed->NumberOfNames != NENTRIES) fail("the DLL exports %lu names, not %d", (unsigned long)ed->NumberOfNames, NENTRIES);
  const char *dllname = (const char *)(base + ed->Name);
  if (_stricmp(dllname, "calvix.dll") != 0) fail("the DLL calls itself %s", dllname);
}

typedef struct result_t {
  uint32_t bits;
  int valid;
  unsigned len;
} result_t;

static void *engine;

#ifdef _WIN64
static result_t callall(const char *t) {
  result_t r;
  float f = ((expres_fn)(void (*)(void))entries[0].fn)(t);
  memcpy(&r.bits, &f, sizeof r.bits);
  r.valid = ((chkexpr_fn)(void (*)(void))entries[1].fn)(t);
  r.len = ((matstrlen_fn)(void (*)(void))entries[2].fn)(t);
  return r;
}
#else
static uint32_t call32(int i, const char *t, int isfloat) {
  uint32_t v = 0;
  int popped = vbcall((const void *)entries[i].fn, t, isfloat, &v);
  if (popped != 4) fail("%s popped %d bytes, not 4: not __stdcall", entries[i].name, popped);
  return v;
}

static result_t callall(const char *t) {
  result_t r;
  r.bits = call32(0, t, 1);
  r.valid = (short)call32(1, t, 0);
  r.len = (unsigned short)call32(2, t, 0);
  return r;
}
#endif

/* The operators and the parsing of numbers are exact on both sides; the
 * math functions come from each platform's own library (glibc, msvcrt),
 * whose sin and cos of a huge argument differ in the last digits. */
static int nearlysame(double got, uint64_t wantbits) {
  double want;
  memcpy(&want, &wantbits, sizeof want);
  return isfinite(want) && isfinite(got) && fabs(got - want) <= 1e-9 * fabs(want);
}

/* Every text as the native library answered it; the text passed in a
 * private copy that must come back unchanged. */
static int checktexts(void) {
  int n = 0;
  for (int i = 0; i < ntexts(); i++) {
    const char *t = text(i);
    char line[256];
    unsigned long bits, off, len2;
    int valid, kind, number;
    long ival;
    unsigned long long dbits;
    unsigned len;
    if (!fgets(line, sizeof line, stdin) ||
        sscanf(line, "%lx %d %u %d %ld %llx %d %lu %lu", &bits, &valid, &len, &kind, &ival, &dbits, &number, &off,
               &len2) != 9) {
      fail("the expected results end at text %d of %d", i, ntexts());
      return n;
    }
    char *copy = t ? _strdup(t) : NULL;
    result_t r = callall(copy);
    vbresult x;
    memset(&x, 0x55, sizeof x);
    int code = ((eval_fn)(void (*)(void))entries[E_EVAL].fn)(engine, copy, &x);
    if (t && strcmp(copy, t) != 0) fail("the DLL wrote into the text \"%s\"", show(t));
    free(copy);
    uint64_t xbits;
    memcpy(&xbits, &x.dval, sizeof xbits);
    if (xbits != dbits && nearlysame(x.dval, dbits)) {
      printf("note: text %d \"%s\": the math libraries differ in the last digits (%016llx, %016llx)\n", i, show(t),
             dbits, (unsigned long long)xbits);
      xbits = dbits;
    }
    if (code != x.number || x.kind != kind || x.ival != ival || xbits != dbits || x.number != number ||
        x.offset != off || x.length != len2)
      fail("text %d \"%s\": libcalvix.so's calvix_eval %d %ld %016llx %d %lu+%lu, calvix.dll's %d %ld %016llx %d %lu+%lu",
           i, show(t), kind, ival, dbits, number, off, len2, (int)x.kind, (long)x.ival, (unsigned long long)xbits,
           (int)x.number, (unsigned long)x.offset, (unsigned long)x.length);
    const char *m = ((message_fn)(void (*)(void))entries[E_MESSAGE].fn)(number);
    if (number && (!x.message || !m || strcmp(x.message, m) != 0)) fail("text %d: the message is not the error's", i);
    if (r.bits != bits || r.valid != valid || r.len != len) {
      float fw, fg;
      uint32_t w = (uint32_t)bits;
      memcpy(&fw, &w, sizeof fw);
      memcpy(&fg, &r.bits, sizeof fg);
      printf("FAIL: text %d \"%s\": libcalvix.so %08lx (%.9g) %d %u, calvix.dll %08lx (%.9g) %d %u\n", i, show(t),
             bits, fw, valid, len, (unsigned long)r.bits, fg, r.valid, r.len);
      failures++;
    }
    n++;
  }
  char extra[8];
  if (fgets(extra, sizeof extra, stdin)) fail("more expected results than the %d texts", ntexts());
  return n;
}

/* Clients call from several threads at once (a server, Excel's threaded
 * recalculation); the DLL serialises the evaluations, so no increment is
 * lost and none fails. */
enum { NTHREADS = 4, NROUNDS = 2000 };

static DWORD WINAPI bump(LPVOID arg) {
  expres_fn ex = (expres_fn)(void (*)(void))entries[0].fn;
  LONG *bad = arg;
  for (int i = 0; i < NROUNDS; i++)
    if (ex("n = n + 1") == 0.0f) InterlockedIncrement(bad);
  return 0;
}

static void checkthreads(void) {
  expres_fn ex = (expres_fn)(void (*)(void))entries[0].fn;
  HANDLE th[NTHREADS];
  LONG bad = 0;
  ex("n = 0");
  for (int i = 0; i < NTHREADS; i++) th[i] = CreateThread(NULL, 0, bump, &bad, 0, NULL);
  WaitForMultipleObjects(NTHREADS, th, TRUE, INFINITE);
  for (int i = 0; i < NTHREADS; i++) CloseHandle(th[i]);
  float n = ex("n");
  if (bad || n != (float)(NTHREADS * NROUNDS))
    fail("%d threads of %d increments: n = %g, %ld failed", NTHREADS, NROUNDS, n, (long)bad);
}

/* The engine's state belongs to the loaded DLL: a fresh load starts from
 * the constants and the generator's first number again. */
static void checkreload(HMODULE *h) {
  FreeLibrary(*h);
  *h = LoadLibraryA("calvix.dll");
  if (!*h) {
    fail("calvix.dll does not load a second time (error %lu)", (unsigned long)GetLastError());
    return;
  }
  expres_fn ex = (expres_fn)(void (*)(void))GetProcAddress(*h, MAKEINTRESOURCEA(5));
  if (!ex) {
    fail("ordinal 5 is missing after the reload");
    return;
  }
  float r = ex("rnd(32767)");
  if (r != 41.0f) fail("after a reload rnd(32767) gives %g, not 41", r);
  r = ex("x + 1");
  if (r != 1.0f) fail("after a reload x + 1 gives %g, not 1", r);
}

int main(void) {
#ifdef _WIN64
  const char *arch = "x64";
#else
  const char *arch = "x86";
#endif
  /* Unbuffered, so that what was found survives a crash inside the DLL. */
  setvbuf(stdout, NULL, _IONBF, 0);
  HMODULE h = LoadLibraryA("calvix.dll");
  if (!h) {
    printf("FAIL: calvix.dll (%s) does not load (error %lu)\n", arch, (unsigned long)GetLastError());
    return 1;
  }
  checkexports(h);
  if (failures) return 1;
  if (((new_fn)(void (*)(void))entries[E_NEW].fn)(NULL, &engine) != 0 || !engine) {
    printf("FAIL: calvix_new made no engine\n");
    return 1;
  }
  int n = checktexts();
  ((free_fn)(void (*)(void))entries[E_FREE].fn)(engine);
  printf("calvix.dll %s: exports and %d texts checked, %d failures; now %d threads at once\n", arch, n, failures,
         NTHREADS);
  checkthreads();
  checkreload(&h);
  FreeLibrary(h);
  printf("calvix.dll %s: %d failures\n", arch, failures);
  return failures ? 1 : 0;
}
