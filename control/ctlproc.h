// SPDX-License-Identifier: MIT
// The control procedure the model names: the host calls it for every
// message to every instance. It keeps the window at the picture's size,
// paints the picture and recomputes the three outputs on property messages.
#pragma once
#include "libexport.h"
#include "vbapi.h"

// Exported as CALVIXCTLPROC. wp and lp are never examined: every property
// message runs the same steps, whichever property it names.
extern "C" LONG CalvixCtlProc(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp);
CALVIX_EXPORT LONG CALVIXCTLPROC(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp);

// Copies the loaded picture to the window's top-left corner through a
// memory device context, and ends the paint on every path.
void PaintControl(HWND hwnd);
