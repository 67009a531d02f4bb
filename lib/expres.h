// SPDX-License-Identifier: MIT
// The process-wide engine's evaluations for code linked into the library
// itself: the control's evaluation step.
#pragma once

// The text's expres and then its chkexpr on the process-wide engine, as
// EXPRES and CHKEXPR would answer them one after the other, under one
// taking of the engine's lock: between the two no other thread's
// evaluation comes, and a property message pays for the lock once. A text
// whose first evaluation changed nothing (no variable written or made, no
// random draw) gives the same value the second time, so it is evaluated
// once (evalagain).
void expreschk(const char *text, float *real, short *valid);
