// SPDX-License-Identifier: MIT
#include "shared.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#endif

#include "exprvars.h"

// Made at compile time, so the first call may come from any thread, even
// before static constructors ran; the lock is initialised statically for
// the same reason.
constinit static var_t vtab[VARSLOTS] = {varconst[0], varconst[1], varconst[2], varconst[3]};
constinit static varidx_t<VARNAMES> vidx = varidxconst<VARNAMES>();
static char heap[VARHEAP];
constinit eng_t sharedengine = engstatic(vtab, VARNAMES, vidx.at, heap, VARHEAP);

#ifdef _WIN32
static SRWLOCK lock = SRWLOCK_INIT;
void sharedlock() { AcquireSRWLockExclusive(&lock); }
void sharedunlock() { ReleaseSRWLockExclusive(&lock); }
#else
// One flag, taken with one atomic exchange and given back with a plain
// store: a mutex's two atomic read-modify-writes and its calls cost more
// than a third of evaluating a short text. A thread that finds the engine
// taken spins a little (an evaluation holds it for a fraction of a
// microsecond), then sleeps in naps until it finds it free.
//
// Why naps and not a futex that the unlock wakes: to wake a sleeper the
// unlock must learn that there is one, which a plain store cannot; an
// atomic exchange there costs as much as the lock does today, and the
// wake is a system call made by the thread that holds the engine, as
// often as waiters give up spinning. Measured with eight threads calling
// EXPRES in a loop, waking kept 0.3x to 0.6x of one thread's rate, and so
// did waiters that yield (each one polling takes the flag's cache line
// from the thread that holds it); napping waiters stay off the processor
// and off the line, and the engine goes on at one thread's rate. The
// price is that a waiter that has gone to sleep takes the engine up to a
// nap (and the system's timer slack) after it is given back.
constexpr int spinmax = 64;        // pauses before a waiter naps: about 2 us
constexpr long napns = 50 * 1000;  // the timer's slack is about as long
// Pauses after each nap, so that a waiter finds the engine free between
// two calls of a thread that evaluates without pause.
constexpr int spinafter = 16;

constinit std::atomic<bool> sharedheld{false};

static void waitfree() {
  for (int spins = 0;;) {
    while (sharedheld.load(std::memory_order_relaxed)) {
      if (spins < spinmax) {
        spins++;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
      } else {
        struct timespec ts{0, napns};
        nanosleep(&ts, nullptr);
        spins = spinmax - spinafter;
      }
    }
    if (!sharedheld.exchange(true, std::memory_order_acquire)) return;
  }
}

static inline void take() {
  if (sharedheld.exchange(true, std::memory_order_acquire)) waitfree();
}

// A fork copies the lock as it is: held by a thread that the child does
// not have, it would hang the child's first call. So a fork waits for the
// engine to be free and holds it across, and both sides let go after; the
// child thus also never sees an evaluation half done. The lock is not
// fair: a thread calling EXPRES in a loop would take it again at once, and
// the fork could wait for seconds, so while a fork waits no new call
// starts.
constinit std::atomic<int> sharedforking{0};
static void forkhold() {
  sharedforking.fetch_add(1);
  take();
}
static void forkfree() {
  sharedunlock();
  sharedforking.fetch_sub(1);
}
// Registered when the library is loaded, not at the first call, which
// would pay for the check every time.
__attribute__((constructor)) static void forkinit() { pthread_atfork(forkhold, forkfree, forkfree); }

// sharedlock's way when a fork waits or another thread holds the engine.
[[gnu::noinline]] void sharedwait() {
  while (sharedforking.load(std::memory_order_acquire)) sched_yield();
  take();
}
#endif
