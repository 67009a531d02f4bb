// SPDX-License-Identifier: MIT
// The static description of the Calvix control handed to the host when it
// registers the control: the model, its property list and the four
// property records. All of it is constant data.
#pragma once
#include "vbapi.h"

extern const PROPINFO Property_StringIn;      // StrInput  -> hszStringIn
extern const PROPINFO Property_Result;        // NumValue  -> usReal
extern const PROPINFO Property_BooleanValue;  // IsNumExpr -> bBooleanValue
extern const PROPINFO Property_IntegerValue;  // StrLength -> usIntegerValue

// Name, Tag, Left, Top, then the four records above; a null entry ends it.
extern const PPROPINFO Calvix_Properties[9];

extern const MODEL modelCalvix;

// The first of the toolbox pictures (8000, 8001, 8003, 8006); 8000 is also
// the face every instance paints while the design environment is loaded.
#define IDBMP_CALVIX 8000
