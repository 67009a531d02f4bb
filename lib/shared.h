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
void sharedlock();
void sharedunlock();
