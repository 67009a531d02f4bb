// SPDX-License-Identifier: MIT
// The instance record of the Calvix control: the host allocates one per
// instance (the model's cbCtlExtra bytes) and the property records name its
// fields by offset, so the layout is an interface and is checked below.
#pragma once
#include <cstddef>

#include "vbapi.h"

typedef struct tagCALVIX {
  HSZ hszStringIn;        // StrInput: the input text; the host owns the string
  float usReal;           // NumValue: the value from EXPRES, 0.0 when invalid
  INT bBooleanValue;      // IsNumExpr: -1 valid numeric expression, 0 not
  USHORT usIntegerValue;  // StrLength: bytes before the terminating zero
} CALVIX;

static_assert(sizeof(float) == 4, "NumValue is a single-precision real");
static_assert(sizeof(tagCALVIX) == 12, "the host allocates cbCtlExtra = 12 bytes");
static_assert(offsetof(tagCALVIX, hszStringIn) == 0);
static_assert(offsetof(tagCALVIX, usReal) == 4);
static_assert(offsetof(tagCALVIX, bBooleanValue) == 8);
static_assert(offsetof(tagCALVIX, usIntegerValue) == 10);
