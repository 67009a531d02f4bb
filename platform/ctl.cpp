// SPDX-License-Identifier: MIT
// Control instances: made, named, moved and destroyed.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "ctl.h"
#include "diag.h"
#include "handles.h"
#include "hoststr.h"
#include "message.h"
#include "names.h"
#include "win.h"
#include "winpos.h"

namespace standin {

// A key held by self is no clash, so a control can keep its own name. ctlcreate passes 0, having
// no handle yet.
bool nameok(const form &f, const std::string &name, HCTL self) {
  if (!isident(name)) return fail("'%s' is not a name (a letter, then letters, digits or _)", name.c_str());
  if (auto it = f.names.find(namekey(name)); it != f.names.end() && it->second != self)
    if (control *o = findctl(it->second)) return fail("the form already has a control named %s", o->name.c_str());
  return true;
}

// A name that goes may have been a default name with its number: that
// number is then the first free one, if no lower one is. Allocates nothing,
// so a control on its way out never stops halfway.
void namefreed(form &f, const std::string &k, HCTL h) {
  if (auto it = f.names.find(k); it != f.names.end() && it->second == h) f.names.erase(it);
  for (auto &[def, n] : f.nextnum) {
    // With default name dial and mark 7, dial3 lowers the mark to 3. Keys such as dial03 or dial3x
    // are passed over, since ctlcreate never makes them, and so is a number too large for an int.
    if (k.size() <= def.size() || k.compare(0, def.size(), def) != 0 || k[def.size()] == '0') continue;
    int v = 0;
    const char *e = k.data() + k.size();
    auto [p, ec] = std::from_chars(k.data() + def.size(), e, v);
    if (ec == std::errc() && p == e && v < n) n = v;
  }
}

HCTL ctlcreate(form &f, const model &m, const std::string &name, int x, int y, int cx, int cy, bool fresh) {
  if (f.ctls.size() >= maxctls) return fail("a form holds at most %zu controls", maxctls), 0;
  std::string nm = name;
  if (nm.empty()) {
    // The first free number: every one below the form's mark is taken.
    int &n = f.nextnum.try_emplace(namekey(m.defname), 1).first->second;
    // n refers to the stored mark, which stays on the number chosen, not one past it. If 1 and 2
    // are taken and the mark is 2, the loop stops at 3; should creation then fail, 3 is offered
    // again.
    for (;; ++n) {
      nm = m.defname + std::to_string(n);
      if (!f.names.count(namekey(nm))) break;
    }
  } else if (!nameok(f, nm, 0)) {
    return 0;
  }
  auto c = std::make_unique<control>();
  c->h = st().nexthctl++;
  c->client = f.client;
  c->form = f.h;
  c->mdl = &m;
  c->proc = m.m.pctlproc;
  c->name = nm;
  // Rounds up to whole cells, which keeps the record aligned for any ordinary type: with 32-byte
  // cells, 40 extra bytes give (40 + 31) / 32 = 2. A model that asks for no bytes still gets one
  // cell.
  size_t cells = (m.m.cbCtlExtra + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  if (!cells) cells = 1;
  // Zeroed byte by byte: value-initialising max_align_t cells leaves the
  // padding of their long double undefined.
  c->rec.reset(new std::max_align_t[cells]);
  memset(c->rec.get(), 0, cells * sizeof(std::max_align_t));
  HCTL h = c->h;
  c->key = namekey(nm);
  const std::string &key = c->key;
  c->hwnd = wndcreate(f.h, m.cls, m.m.fsClassStyle, m.m.flWndStyle | WS_CHILD, x, y, cx, cy, h);
  if (!c->hwnd)
    return fail("no window for %s: out of window handles (%zu windows are open)", nm.c_str(), st().windows.size()), 0;
  // Moving the unique_ptr into the table leaves the control where it is, so ref and key stay valid
  // after c is empty.
  control &ref = *c;
  try {
    st().ctls[h] = std::move(c);
    f.ctls.push_back(h);
    f.names[key] = h;
  } catch (...) {
    // Erasing what was never added does no harm, so this undoes a throw from any of the three
    // steps. The name goes first because key lives in the control, which the erase from st().ctls
    // frees; the window handle is copied out for the same reason.
    f.names.erase(key);
    if (!f.ctls.empty() && f.ctls.back() == h) f.ctls.pop_back();
    HWND hw = ref.hwnd;
    ctlforget();
    st().ctls.erase(h);
    wnddestroy(hw);
    throw;
  }
  // The control is already in every table, so its procedure can be found by handle during
  // WM_CREATE. A refusal takes the ordinary way out, WM_DESTROY included, and the error then uses
  // nm because ref is gone.
  if (deliver(ref, WM_CREATE, 0, 0) == -1) {
    ctldestroy(ref);
    return fail("%s refused to be created", nm.c_str()), 0;
  }
  wndcreated(ref.hwnd);
  deliver(ref, VBM_CREATED, 0, 0);
  if (fresh && (m.m.fl & MODEL_fInitMsg)) deliver(ref, VBM_INITIALIZE, 0, 0);
  if (window *w = findwnd(ref.hwnd)) wndshow(*w);
  return h;
}

// A busy control is refused before anything changes, as its procedure is still using the record.
// After true, c no longer exists.
bool ctldestroy(control &c) {
  if (c.busy) return fail("%s is handling a message and can't be destroyed now", c.name.c_str());
  HCTL h = c.h;
  deliver(c, WM_DESTROY, 0, 0);
  // The strings the record holds are the host's.
  for (const prop &p : c.mdl->props)
    if (p.pi && p.type() == DT_HSZ && (p.pi->fl & (PF_fSetData | PF_fGetData))) {
      // Zero means no string was stored, as the record starts zeroed. The handle is copied out
      // bytewise because the model's offset need not be aligned; checkmodel has made sure that it
      // lies inside the record.
      HSZ s;
      memcpy(&s, c.data() + p.pi->offsetData, 4);
      if (s) strfree(s);
    }
  wnddestroy(c.hwnd);
  if (form *f = findform(c.form)) {
    namefreed(*f, c.key, h);
    // A form's controls go newest first: look from the end.
    if (auto at = std::find(f->ctls.rbegin(), f->ctls.rend(), h); at != f->ctls.rend())
      f->ctls.erase(std::next(at).base());
  }
  ctlforget();
  st().ctls.erase(h);
  return true;
}

}  // namespace standin

using namespace standin;

static HCTL ctlcreatecall(HFORM hf, const char *classname, const char *name, INT x, INT y, INT cx, INT cy) {
  form *f = findform(hf);
  if (!f) return fail("%u is not a form", hf), 0;
  client *c = findclient(f->client);
  if (!classname) return fail("no class named"), 0;
  // The control keeps a pointer to the model found here, which is why registermodel won't replace
  // a class that has instances. A null name becomes empty and so asks for a default one.
  for (auto &m : c->models)
    if (sameword(m->cls, classname)) return ctlcreate(*f, *m, name ? name : "", x, y, cx, cy, true);
  return fail("no control class %s is registered for this client", classname), 0;
}

static void ctldestroycall(HCTL hctl) {
  control *c = findctl(hctl);
  if (!c) {
    fail("%u is not a control instance", hctl);
    return;
  }
  ctldestroy(*c);
}

STANDIN_API HWND host_ctl_hwnd(HCTL hctl) {
  control *c = findctl(hctl);
  return c ? c->hwnd : 0;
}

STANDIN_API HFORM host_ctl_form(HCTL hctl) {
  control *c = findctl(hctl);
  return c ? c->form : 0;
}

STANDIN_API const MODEL *host_ctl_model(HCTL hctl) {
  control *c = findctl(hctl);
  return c ? &c->mdl->m : nullptr;
}

STANDIN_API const char *host_ctl_name(HCTL hctl) {
  control *c = findctl(hctl);
  // The text belongs to the control, so the pointer is good only until the control is renamed or
  // destroyed.
  return c ? c->name.c_str() : nullptr;
}

static BOOL ctlmove(HCTL hctl, INT x, INT y, INT cx, INT cy) {
  control *c = findctl(hctl);
  if (!c) return fail("%u is not a control instance", hctl);
  // SWP_NOZORDER keeps the stacking order and makes the 0 before x count for nothing.
  return setpos(c->hwnd, 0, x, y, cx, cy, SWP_NOZORDER) ? 1 : fail("%s could not be moved", c->name.c_str());
}

STANDIN_API HCTL host_ctl_create(HFORM hf, const char *classname, const char *name, INT x, INT y, INT cx, INT cy) {
  return guard(HCTL(0), [&] { return ctlcreatecall(hf, classname, name, x, y, cx, cy); });
}

STANDIN_API void host_ctl_destroy(HCTL hctl) {
  guard([&] { ctldestroycall(hctl); });
}

STANDIN_API BOOL host_ctl_move(HCTL hctl, INT x, INT y, INT cx, INT cy) {
  return guard(BOOL(0), [&] { return ctlmove(hctl, x, y, cx, cy); });
}

