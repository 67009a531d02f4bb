// SPDX-License-Identifier: MIT
// Messages: their delivery to control procedures, the pump that paints,
// and the log entries of both. Internal to libstandin.so.
#pragma once
#include "diag.h"
#include "state.h"

namespace standin {

// A message to an instance's procedure, as the host sends it: one nesting
// level deeper, the instance busy until it returns, traced and logged when
// that is on. Dropped (0) beyond 64 levels.
LONG deliver(control &c, USHORT msg, USHORT wp, LONG lp);
// The same to the instance a window shows; 0 for a window that shows none.
LONG sendwnd(HWND h, USHORT msg, USHORT wp, LONG lp);

// A log entry for a call about to be made, handed to the hook too: its
// index, to note the result in (logresult), or -1 when none was made. The
// test in line and the entry out of line: with neither the log nor a hook
// on, a delivery makes no entry and pays no frame for one.
[[gnu::noinline]] LONG logmake(WORD kind, HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) noexcept;
inline LONG logentry(WORD kind, HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) {
  return sw.hook || sw.logon ? logmake(kind, hctl, hwnd, msg, wp, lp) : -1;
}

}  // namespace standin
