// SPDX-License-Identifier: MIT
// How the calvix tool writes one result: the line its output contract fixes.
#pragma once
#include <string>

#include "exprerr.h"

// An integer in plain decimal; a double in the shortest form that reads back
// to the same double, always recognisable as a double (2.0, 1e+20, -0.0,
// inf, nan); a failure as "error N: TEXT", followed by " at column C" when
// col is positive.
std::string fmtval(val_t val, int col);
