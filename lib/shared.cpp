#include "shared.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>

#include <atomic>
#endif

#include "exprvars.h"

// Made at compile time, so the first call may come from any thread, even
// before static constructors ran; the lock is initialised statically for
// the same reason.
constinit static var_t vtab[VARSLOTS] = {varconst[0], varconst[1], varconst[2], varconst[3]};
static char heap[VARHEAP];
constinit eng_t sharedengine = engstatic(vtab, VARNAMES, heap, VARHEAP);

#ifdef _WIN32
static SRWLOCK lock = SRWLOCK_INIT;
void sharedlock() { AcquireSRWLockExclusive(&lock); }
void sharedunlock() { ReleaseSRWLockExclusive(&lock); }
#else
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

// A fork copies the lock as it is: held by a thread that the child does
// not have, it would hang the child's first call. So a fork waits for the
// engine to be free and holds it across, and both sides let go after; the
// child thus also never sees an evaluation half done. The mutex is not
// fair: a thread calling EXPRES in a loop would take it again at once, and
// the fork could wait for seconds, so while a fork waits no new call
// starts.
static std::atomic<int> forking{0};
static void forkhold() {
  forking.fetch_add(1);
  pthread_mutex_lock(&lock);
}
static void forkfree() {
  pthread_mutex_unlock(&lock);
  forking.fetch_sub(1);
}
// Registered when the library is loaded, not at the first call, which
// would pay for the check every time.
__attribute__((constructor)) static void forkinit() { pthread_atfork(forkhold, forkfree, forkfree); }

void sharedlock() {
  while (forking.load(std::memory_order_acquire)) sched_yield();
  pthread_mutex_lock(&lock);
}
void sharedunlock() { pthread_mutex_unlock(&lock); }
#endif
