// SPDX-License-Identifier: MIT
// Control libraries: what the rest of the platform asks of a loaded one.
// Internal to libstandin.so.
#pragma once
#include "state.h"

namespace standin {

// The resource of that type and id in the module, or null.
const modres *findres(HINSTANCE h, WORD type, WORD id);

}  // namespace standin
