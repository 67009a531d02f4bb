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
constinit static eng_t shared = engstatic(vtab, VARNAMES, heap, VARHEAP);

eng_t *sharedeng() { return &shared; }

#ifdef _WIN32
static SRWLOCK lock = SRWLOCK_INIT;
void sharedlock() { AcquireSRWLockExclusive(&lock); }
void sharedunlock() { ReleaseSRWLockExclusive(&lock); }
#else
// One flag, taken with one atomic exchange and given back with a plain
// store: a mutex's two atomic read-modify-writes and its calls cost more
// than a third of evaluating a short text. A thread that finds the engine
// taken spins a little, then yields until it is free: an evaluation holds
// it for microseconds at most.
static std::atomic<bool> held{false};

[[gnu::noinline]] static void waitfree() {
  for (int spins = 0;;) {
    while (held.load(std::memory_order_relaxed)) {
#if defined(__x86_64__) || defined(__i386__)
      if (spins < 64) __builtin_ia32_pause();
      else sched_yield();
#else
      sched_yield();
#endif
      spins++;
    }
    if (!held.exchange(true, std::memory_order_acquire)) return;
  }
}

static inline void take() {
  if (held.exchange(true, std::memory_order_acquire)) waitfree();
}
static inline void give() { held.store(false, std::memory_order_release); }

// A fork copies the lock as it is: held by a thread that the child does
// not have, it would hang the child's first call. So a fork waits for the
// engine to be free and holds it across, and both sides let go after; the
// child thus also never sees an evaluation half done. The handlers are
// installed on the first use; forkset spares later uses the call.
static void forkhold() { take(); }
static void forkfree() { give(); }
static std::atomic<bool> forkset{false};
static void forkinit() {
  pthread_atfork(forkhold, forkfree, forkfree);
  forkset.store(true, std::memory_order_release);
}
static pthread_once_t forkonce = PTHREAD_ONCE_INIT;

void sharedlock() {
  if (!forkset.load(std::memory_order_acquire)) pthread_once(&forkonce, forkinit);
  take();
}
void sharedunlock() { give(); }
#endif
