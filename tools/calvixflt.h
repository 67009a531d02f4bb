// The library's view of a result, for the calvix tool's --float and --check:
// what EXPRES and CHKEXPR answer for an evaluated value.
#pragma once
#include "exprerr.h"
#include "exprtst.h"  // valfloat: the float EXPRES returns for a value

// CHKEXPR's answer for val: -1 valid, 0 failed.
inline int valcheck(val_t val) { return val.t == 'i' || val.t == 'd' ? -1 : 0; }
