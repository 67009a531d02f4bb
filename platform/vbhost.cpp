// SPDX-License-Identifier: MIT
// The host functions a control calls on its instances: VBDerefControl,
// VBGetMode and VBDefControlProc. Host strings, model registration and
// message delivery each have a file of their own.
#include <cstring>

#include "diag.h"
#include "handles.h"
#include "message.h"
#include "painting.h"

using namespace standin;

STANDIN_API void *VBDerefControl(HCTL hctl) {
  control *c = findctl(hctl);
  if (!c) {
    // A zeroed stand-in keeps a control with a stale handle from writing
    // through a null pointer.
    static std::max_align_t scratch[65536 / sizeof(std::max_align_t) + 1];
    warn("VBDerefControl(%u): not a control instance", hctl);
    memset(scratch, 0, sizeof scratch);
    return scratch;
  }
  return c->data();
}

STANDIN_API USHORT VBGetMode(void) {
  client *c = findclient(st().current);
  USHORT m = c ? c->mode : MODE_DESIGN;
  if (!c) warn("VBGetMode: called outside any client; answered design mode");
  tracef("VBGetMode() = %u", m);
  return m;
}

static LONG defproc(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) {
  tracef("VBDefControlProc(%u, %u, %s, %u, %d)", hctl, hwnd, msgname(msg), wp, lp);
  LONG at = logentry(HOSTMSG_DEFPROC, hctl, hwnd, msg, wp, lp);
  control *c = findctl(hctl);
  if (!c) {
    warn("VBDefControlProc(%u): not a control instance", hctl);
    return 0;
  }
  if (c->hwnd != hwnd) warn("VBDefControlProc(%u, %u): the window is not that instance's", hctl, hwnd);
  // The host's own part of every message is done before or after the
  // control procedure runs; what is left is to leave no window invalid.
  if (msg == WM_PAINT)
    if (window *w = findwnd(c->hwnd)) validate(*w);
  logresult(at, 0);
  return 0;
}

[[gnu::noinline]] static LONG defproccall(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) {
  return guard(LONG(0), [&] { return defproc(hctl, hwnd, msg, wp, lp); });
}

STANDIN_API LONG VBDefControlProc(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) {
  // The usual call costs no frame: nothing traces or logs it, and the host
  // has nothing left to do for the instance it names, as its window is
  // valid or the message is not WM_PAINT.
  if (!watched())
    if (control *c = findctl(hctl); c && c->hwnd == hwnd) [[likely]] {
      if (msg != WM_PAINT) [[likely]]
        return 0;
      if (window *w = findwnd(hwnd); !w || w->upd.empty()) return 0;
    }
  return defproccall(hctl, hwnd, msg, wp, lp);
}
