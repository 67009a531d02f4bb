// SPDX-License-Identifier: MIT
// Window positions: moving, sizing and restacking a control's window, with
// what that uncovers made invalid. Internal to libstandin.so.
#pragma once
#include "state.h"

namespace standin {

// SetWindowPos's work: false (with a warning) when it is refused.
bool setpos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags);

}  // namespace standin
