// SPDX-License-Identifier: MIT
// Windows: made, shown, destroyed, and the geometry every other part of
// USER asks of them. A form is a top-level window that owns a screen
// surface; its children, the control instances, draw on that surface.
// Internal to libstandin.so.
#pragma once
#include <string>

#include "state.h"

namespace standin {

inline int border(const window &w) { return w.style & WS_BORDER ? 1 : 0; }
inline box winbox(const window &w) { return {w.x, w.y, w.x + w.cx, w.y + w.cy}; }
// The client area in the parent's client coordinates. In line: a paint
// asks it of its window several times.
inline box clientbox(const window &w) {
  if (w.isform) return {0, 0, w.cx, w.cy};
  int b = border(w);
  int cw = w.cx - 2 * b, ch = w.cy - 2 * b;
  return {w.x + b, w.y + b, w.x + b + (cw > 0 ? cw : 0), w.y + b + (ch > 0 ? ch : 0)};
}
// The client area in its own coordinates.
inline box clientsize(const window &w) {
  box c = clientbox(w);
  return {0, 0, c.r - c.l, c.b - c.t};
}
inline bool shown(const window &w) { return (w.style & WS_VISIBLE) != 0; }
inline LONG makelong(int lo, int hi) {
  return static_cast<LONG>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                           static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
}
// The form whose surface the window draws on: itself, or its parent. A
// paint asks it of its window several times, so the window keeps it.
inline window *formof(const window &w) { return w.form; }

HWND wndcreate(HWND parent, const std::string &cls, WORD clsstyle, DWORD style, int x, int y, int cx, int cy,
               HCTL ctl);
void wnddestroy(HWND h);
void wndshow(window &w);
void wndcreated(HWND h);  // WM_SIZE and WM_MOVE of a new window

}  // namespace standin
