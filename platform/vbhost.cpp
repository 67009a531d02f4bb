// SPDX-License-Identifier: MIT
// The host functions a control calls, host strings, and the delivery of
// messages to control procedures.
#include <algorithm>
#include <cstring>

#include "diag.h"
#include "state.h"

namespace standin {

HSZ strnew(const std::string &s) {
  state &t = st();
  std::string text = s;  // out of memory here or in the map, nothing is kept
  HSZ h = t.nexthsz++;
  if (t.nexthsz == 0) t.nexthsz = 0x10001;  // 32 bits of handles: only a wrap skips 0
  t.strings.emplace(h, std::move(text));
  return h;
}

void strfree(HSZ h) {
  if (h == last.hsz) last.hsz = 0, last.text = nullptr;
  st().strings.erase(h);
}

[[gnu::noinline]] static LONG logmake(WORD kind, HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) noexcept {
  state &s = st();
  hostmsg m{kind, static_cast<WORD>(s.depth), hctl, hwnd, msg, wp, lp, 0};
  if (sw.hook) sw.hook(&m, sw.hookctx);
  if (!sw.logon || s.log.size() >= 1000000) return -1;
  // Out of memory the entry is lost; the delivery it logs goes on.
  try {
    s.log.push_back(m);
  } catch (...) {
    return -1;
  }
  return static_cast<LONG>(s.log.size() - 1);
}

// The test inline and the entry out of line: with neither the log nor a
// hook on, a delivery makes no entry and pays no frame for one.
static inline LONG logentry(WORD kind, HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) {
  return sw.hook || sw.logon ? logmake(kind, hctl, hwnd, msg, wp, lp) : -1;
}

static void logresult(LONG i, LONG result) {
  if (i < 0) return;  // no entry was made
  auto &l = st().log;
  if (static_cast<size_t>(i) < l.size()) l[static_cast<size_t>(i)].result = result;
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

namespace standin {

const stdprop stdprops[] = {
    {STDPROP_NAME, "Name", DT_HSZ, true},      {STDPROP_TAG, "Tag", DT_HSZ, false},
    {STDPROP_LEFT, "Left", DT_SHORT, true},    {STDPROP_TOP, "Top", DT_SHORT, true},
    {STDPROP_WIDTH, "Width", DT_SHORT, true},  {STDPROP_HEIGHT, "Height", DT_SHORT, true},
    {0, nullptr, 0, false},
};

const stdprop *findstd(int n) {
  for (const stdprop *sp = stdprops; sp->n; ++sp)
    if (sp->n == n) return sp;
  return nullptr;
}

// A property record for one of the host's standard properties.
static void stdpropset(prop &p, const stdprop &sp) { p.std = sp.n, p.name = sp.name, p.dt = sp.type; }

// Checks a model record before the host relies on it: every field the host
// will read or write through must lie inside the instance record.
static bool checkmodel(const MODEL &m, model &out) {
  if (m.usVersion != VB_VERSION) return fail("model version 0x%04X is not 3.00", m.usVersion);
  if (!m.pctlproc) return fail("the model names no control procedure");
  if (!m.npszClassName || !isident(m.npszClassName)) return fail("the model's class name is not a name");
  out.cls = m.npszClassName;
  out.defname = m.npszDefCtlName ? m.npszDefCtlName : m.npszClassName;
  if (!isident(out.defname)) return fail("%s: the default name is not a name", out.cls.c_str());
  for (int i = 0; m.npproplist && m.npproplist[i]; ++i) {
    if (i >= 512) return fail("%s: the property list has no end", out.cls.c_str());
    prop p;
    p.index = i;
    if (PPROPINFO_ISSTD(m.npproplist[i])) {
      int n = static_cast<int>(reinterpret_cast<intptr_t>(m.npproplist[i]));
      const stdprop *sp = findstd(n);
      if (!sp) {
        warn("%s: standard property %d is not offered by this host; ignored", out.cls.c_str(), n);
        continue;
      }
      stdpropset(p, *sp);
    } else {
      p.pi = m.npproplist[i];
      if (!p.pi->npszName || !isident(p.pi->npszName))
        return fail("%s: property %d has no proper name", out.cls.c_str(), i);
      p.name = p.pi->npszName;
      int t = p.dt = static_cast<int>(p.pi->fl & PF_datatype);
      if (t != DT_HSZ && t != DT_SHORT && t != DT_BOOL && t != DT_REAL)
        return fail("%s: property %s has data type %d, which this host does not know", out.cls.c_str(),
                    p.name.c_str(), t);
      if ((p.pi->fl & (PF_fSetData | PF_fGetData)) && p.pi->offsetData + fieldsize(t) > m.cbCtlExtra)
        return fail("%s: property %s lies outside the %u-byte instance record", out.cls.c_str(), p.name.c_str(),
                    m.cbCtlExtra);
      for (const stdprop *sp = stdprops; sp->n; ++sp)
        if (sameword(p.name, sp->name)) return fail("%s: property name %s is the host's own", out.cls.c_str(), sp->name);
    }
    for (const prop &q : out.props)
      if (sameword(q.name, p.name)) return fail("%s: property %s is listed twice", out.cls.c_str(), p.name.c_str());
    out.props.push_back(p);
  }
  for (const stdprop *sp = stdprops; sp->n; ++sp) {
    bool listed = false;
    for (const prop &q : out.props) listed |= q.std == sp->n;
    if (sp->always && !listed) {
      prop p;
      stdpropset(p, *sp);
      out.props.push_back(p);
    }
  }
  return true;
}

}  // namespace standin

using namespace standin;

static BOOL registermodel(HINSTANCE hmodule, const MODEL *lpmodel) {
  tracef("VBRegisterModel(%u, %s)", hmodule, lpmodel && lpmodel->npszClassName ? lpmodel->npszClassName : "?");
  client *c = findclient(st().current);
  if (!c) {
    warn("VBRegisterModel: called outside any client's VBINITCC");
    return 0;
  }
  if (!findmod(hmodule) || std::find(c->libs.begin(), c->libs.end(), hmodule) == c->libs.end()) {
    warn("VBRegisterModel(%u): not a module this client has loaded", hmodule);
    return 0;
  }
  // A model belongs to the library that registers it: it goes when that
  // library is unloaded, before its code and records do.
  if (st().starting && hmodule != st().starting) {
    warn("VBRegisterModel(%u): module %u is starting, not this one", hmodule, st().starting);
    return 0;
  }
  if (faulty(HOSTFAULT_REGISTER)) return 0;
  if (!lpmodel) {
    warn("VBRegisterModel: no model");
    return 0;
  }
  auto m = std::make_unique<model>();
  m->m = *lpmodel;
  m->mod = hmodule;
  if (!checkmodel(*lpmodel, *m)) {
    warn("VBRegisterModel refused: %s", host_error());
    return 0;
  }
  for (auto &have : c->models)
    if (sameword(have->cls, m->cls)) {
      if (have->mod != hmodule) {
        warn("VBRegisterModel: class %s is already registered by another library", m->cls.c_str());
        return 0;
      }
      // The same library registering again (a second VBINITCC would not
      // reach here; a library registering twice does): the newer record.
      bool inuse = false;
      for (auto &[h, ctl] : st().ctls) inuse |= ctl->mdl == have.get();
      if (inuse) {
        warn("VBRegisterModel: class %s has instances; registration kept", m->cls.c_str());
        return 1;
      }
      have = std::move(m);
      return 1;
    }
  c->models.push_back(std::move(m));
  return 1;
}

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

STANDIN_API char *VBDerefHsz(HSZ hsz) {
  // No string reads as empty text, so the control always has something
  // zero-terminated to look at; the byte is rewritten in case it was not.
  if (hsz && hsz == last.hsz) return last.text;
  static char empty[1];
  empty[0] = 0;
  if (!hsz) return empty;
  state &s = st();
  auto it = s.strings.find(hsz);
  if (it == s.strings.end()) {
    warn("VBDerefHsz(%u): not a host string", hsz);
    return empty;
  }
  last.hsz = hsz;
  return last.text = it->second.data();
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

STANDIN_API BOOL VBRegisterModel(HINSTANCE hmodule, const MODEL *lpmodel) {
  return guard(BOOL(0), [&] { return registermodel(hmodule, lpmodel); });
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
