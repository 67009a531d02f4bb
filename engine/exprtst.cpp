#include "exprtst.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <cmath>

#include "calvix.h"
#include "expreval.h"
#include "matfun.h"

static const unsigned char *p;

static int16_t get() { return *p++; }

// A null text is taken as the empty text rather than dereferenced.
static val_t evaltext(const char *argvs) {
  p = reinterpret_cast<const unsigned char *>(argvs ? argvs : "");
  return expreval(get);
}

// Doubles at or beyond the rounding boundary above the largest float become
// infinities here: the plain conversion would be undefined for them.
float valfloat(val_t val) {
  if (val.t == 'i') return static_cast<float>(val.v.ival);
  if (val.t != 'd') return 0.0f;
  double d = val.v.dval;
  if (std::fabs(d) >= 0x1.ffffffp127) return d > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(d);
}

float expres(const char *argvs) { return valfloat(evaltext(argvs)); }

int16_t chkexpr(const char *argvs) {
  val_t val = evaltext(argvs);
  return val.t == 'i' || val.t == 'd' ? -1 : 0;
}

#define CALVIX_EXPORT extern "C" __attribute__((visibility("default")))

// The engine is one process-wide state (variables, random state, lookahead,
// recovery point), and clients such as threaded scripts and servers call the
// exports from several threads: each evaluation holds this lock, so they run
// one after another as the engine requires. MATSTRLEN touches only the
// caller's text and takes no lock. The recovery jump never leaves expreval,
// so it cannot skip the unlock. Both locks are initialised statically: the
// first call may come from any thread, even before static constructors ran.
#ifdef _WIN32
static SRWLOCK exprlock = SRWLOCK_INIT;
static void lock() { AcquireSRWLockExclusive(&exprlock); }
static void unlock() { ReleaseSRWLockExclusive(&exprlock); }
#else
static pthread_mutex_t exprlock = PTHREAD_MUTEX_INITIALIZER;
static void lock() { pthread_mutex_lock(&exprlock); }
static void unlock() { pthread_mutex_unlock(&exprlock); }
#endif

CALVIX_EXPORT float CALVIX_API EXPRES(const char *text) {
  lock();
  float r = expres(text);
  unlock();
  return r;
}
CALVIX_EXPORT short CALVIX_API CHKEXPR(const char *text) {
  lock();
  short r = chkexpr(text);
  unlock();
  return r;
}
CALVIX_EXPORT unsigned short CALVIX_API MATSTRLEN(const char *text) { return MatStrlen(text); }
