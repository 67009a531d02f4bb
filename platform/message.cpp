// SPDX-License-Identifier: MIT
// The delivery of messages to control procedures, and the pump.
#include "message.h"

#include <vector>

#include "handles.h"
#include "painting.h"
#include "win.h"

namespace standin {

LONG logmake(WORD kind, HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) noexcept {
  hostmsg m{kind, static_cast<WORD>(st().depth), hctl, hwnd, msg, wp, lp, 0};
  if (sw.hook) sw.hook(&m, sw.hookctx);
  return sw.logon ? logadd(m) : -1;
}

// The procedure's call, one nesting level deeper, the instance busy
// until it returns.
static inline LONG callproc(state &s, HCTL hctl, HWND hwnd, PCTLPROC proc, USHORT msg, USHORT wp, LONG lp) {
  ++s.depth;
  LONG r = proc(hctl, hwnd, msg, wp, lp);
  --s.depth;
  // The record may be gone only if the host let it go, which it does not
  // while busy; look it up again all the same.
  if (control *again = findctl(hctl)) --again->busy;
  return r;
}

// A delivery the trace, the log or a hook watches: the same as any, with
// the trace line and the log entry around it.
[[gnu::noinline]] static LONG delivernoted(state &s, control &c, USHORT msg, USHORT wp, LONG lp) {
  HCTL hctl = c.h;
  HWND hwnd = c.hwnd;
  PCTLPROC proc = c.proc;
  tracef("-> %s %s(%u, %u, 0x%04X, %u, %d)", c.name.c_str(), msgname(msg), hctl, hwnd, msg, wp, lp);
  asclient as(s, c.client);
  // Busy before the hook runs: a hook must not be able to destroy the
  // instance whose procedure is about to be called.
  ++c.busy;
  LONG at = logentry(HOSTMSG_CTLPROC, hctl, hwnd, msg, wp, lp);
  LONG r = callproc(s, hctl, hwnd, proc, msg, wp, lp);
  logresult(at, r);
  return r;
}

LONG deliver(control &c, USHORT msg, USHORT wp, LONG lp) {
  state &s = st();
  if (s.depth >= 64) {
    warn("%s to %s dropped: messages nested 64 deep", msgname(msg), c.name.c_str());
    return 0;
  }
  if (watched()) return delivernoted(s, c, msg, wp, lp);
  asclient as(s, c.client);
  ++c.busy;
  return callproc(s, c.h, c.hwnd, c.proc, msg, wp, lp);
}

LONG sendwnd(HWND h, USHORT msg, USHORT wp, LONG lp) {
  window *w = findwnd(h);
  if (!w || !w->ctl) return 0;
  control *c = findctl(w->ctl);
  return c ? deliver(*c, msg, wp, lp) : 0;
}

}  // namespace standin

using namespace standin;

// Beside deliver, so that the delivery a host program asks for is one call.
static LONG ctlsend(HCTL hctl, USHORT msg, USHORT wp, LONG lp) {
  control *c = findctl(hctl);
  if (!c) return fail("%u is not a control instance", hctl), 0;
  return deliver(*c, msg, wp, lp);
}

STANDIN_API LONG host_ctl_send(HCTL hctl, USHORT msg, USHORT wp, LONG lp) {
  return guard(LONG(0), [&] { return ctlsend(hctl, msg, wp, lp); });
}

static INT pump(void) {
  INT delivered = 0;
  for (int round = 0; round < 16; ++round) {
    paintforms();
    std::vector<HWND> todo;
    for (auto &[h, w] : st().windows)
      if (!w->isform && w->ctl && shown(*w) && invalid(*w)) todo.push_back(h);
    if (todo.empty()) return delivered;
    for (HWND h : todo) {
      window *w = findwnd(h);
      if (!w || !shown(*w) || !invalid(*w)) continue;
      sendwnd(h, WM_PAINT, 0, 0);
      if (delivered < 32767) ++delivered;
    }
  }
  for (auto &[h, w] : st().windows)
    if (!w->isform && shown(*w) && invalid(*w)) {
      warn("window %u stayed invalid through 16 WM_PAINT rounds; validated", h);
      validate(*w);
    }
  paintforms();
  return delivered;
}

STANDIN_API INT host_pump(void) {
  return guard(INT(0), [&] { return pump(); });
}
