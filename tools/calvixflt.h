// The library's view of a result, for the calvix tool's --float and --check:
// what EXPRES and CHKEXPR answer for an evaluated value.
#pragma once
#include <string>

#include "exprerr.h"

// The float EXPRES returns for val: the nearest float, an infinity of its
// sign beyond the float range, 0.0 for a failure.
float valfloat(val_t val);

// CHKEXPR's answer for val: -1 valid, 0 failed.
inline int valcheck(val_t val) { return val.t == 'i' || val.t == 'd' ? -1 : 0; }

// A float in the shortest form that reads back to the same float, always
// marked as a real: 3.1415927, 16777216.0, 1e+38, inf, nan.
std::string fmtfloat(float f);
