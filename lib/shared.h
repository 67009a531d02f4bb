// SPDX-License-Identifier: MIT
// The process-wide engine: the one EXPRES, CHKEXPR, the control and every
// client share, and the lock that lets one thread at a time use it.
#pragma once
#include "expreng.h"

// The engine itself, for callers that hold the lock (and for test drivers
// that run on one thread).
extern eng_t sharedengine;
inline eng_t *sharedeng() { return &sharedengine; }

// The lock, taken around every use of the process-wide engine. The
// recovery jump of an evaluation never leaves expreval, so it cannot skip
// the unlock.
#ifdef _WIN32
void sharedlock();
void sharedunlock();
#else
#include <atomic>

// The lock's two flags (shared.cpp says how they work). Taking a free lock
// is one load and one exchange, in line; everything else is sharedwait's.
extern std::atomic<bool> sharedheld;
extern std::atomic<int> sharedforking;
void sharedwait();
inline void sharedlock() {
  if (sharedforking.load(std::memory_order_acquire) || sharedheld.exchange(true, std::memory_order_acquire))
    sharedwait();
}
inline void sharedunlock() { sharedheld.store(false, std::memory_order_release); }
#endif
