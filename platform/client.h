// SPDX-License-Identifier: MIT
// Client programs, their control libraries and modes. Internal to
// libstandin.so.
#pragma once
#include "state.h"

namespace standin {

// The client gone: its forms, then its libraries, then itself.
void clientend(client &c);

}  // namespace standin
