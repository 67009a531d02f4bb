// The library's view of a result, for the calvix tool's --float and --check:
// what EXPRES and CHKEXPR answer for an evaluated value.
#pragma once
#include <string>

#include "exprerr.h"
#include "exprtst.h"  // valfloat: the float EXPRES returns for a value

// CHKEXPR's answer for val: -1 valid, 0 failed.
inline int valcheck(val_t val) { return val.t == 'i' || val.t == 'd' ? -1 : 0; }

// A float in the shortest form that reads back to the same float, always
// marked as a real: 3.1415927, 16777216.0, 1e+38, inf, nan.
std::string fmtfloat(float f);
