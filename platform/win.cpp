// SPDX-License-Identifier: MIT
// Windows: made, shown and destroyed, and what a host program asks of one.
#include "win.h"

#include <algorithm>

#include "handles.h"
#include "diag.h"
#include "message.h"
#include "painting.h"

namespace standin {

HWND wndcreate(HWND parent, const std::string &cls, WORD clsstyle, DWORD style, int x, int y, int cx, int cy,
               HCTL ctl) {
  window *p = parent ? findwnd(parent) : nullptr;
  if (parent && !p) return 0;
  // Everything that may run out of memory before the handle is taken, or
  // undone if it runs out after: a failed creation leaves no trace.
  auto w = std::make_unique<window>();
  w->parent = parent;
  w->cls = cls;
  w->clsstyle = clsstyle;
  w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
  w->x = x;
  w->y = y;
  w->cx = cx < 0 ? 0 : cx;
  w->cy = cy < 0 ? 0 : cy;
  w->ctl = ctl;
  w->form = !parent ? w.get() : p->isform ? p : nullptr;
  if (!parent) {
    w->isform = true;
    w->surface.assign(static_cast<size_t>(w->cx) * w->cy, white);
    w->kidsat = std::make_unique<zgrid>();
  }
  HWND h = hs.alloc(kind::window);
  if (!h) return 0;
  w->h = h;
  window &ref = *w;
  try {
    st().windows[h] = std::move(w);
    hs.bind(h, &ref);
    if (p) {
      p->kids.push_back(h);  // a new window goes on top
      ref.z = ++p->ztop;
      if (p->kidsat) p->kidsat->add(h, ref.z, winbox(ref));
    }
  } catch (...) {
    if (p) {
      if (p->kidsat) p->kidsat->remove(h, ref.z, winbox(ref));
      if (!p->kids.empty() && p->kids.back() == h) p->kids.pop_back();
    }
    st().windows.erase(h);
    hs.release(h);
    throw;
  }
  if (style & WS_VISIBLE) wndshow(ref);
  return h;
}

void wndshow(window &w) {
  if (shown(w)) return;
  w.style |= WS_VISIBLE;
  w.upd = single(clientsize(w));
  w.framedirty = true;
}

void wnddestroy(HWND h) {
  window *w = findwnd(h);
  if (!w) return;
  for (HWND k : std::vector<HWND>(w->kids.rbegin(), w->kids.rend())) wnddestroy(k);
  if (window *p = findwnd(w->parent)) {
    if (p->kidsat) p->kidsat->remove(h, w->z, winbox(*w));
    // The newest window goes first when a form goes: look from the top.
    if (auto at = std::find(p->kids.rbegin(), p->kids.rend(), h); at != p->kids.rend())
      p->kids.erase(std::next(at).base());
    // What a form that is going away shows is never painted again. Out of
    // memory, what the window uncovers is not repainted; it goes all the same.
    form *f = shown(*w) ? findform(p->h) : nullptr;
    try {
      if (f && !f->dying) exposed(*p, single(winbox(*w)), h);
    } catch (...) {
    }
  }
  st().windows.erase(h);
  hs.release(h);
}

void wndcreated(HWND h) {
  window *w = findwnd(h);
  if (!w) return;
  ++w->sizedepth;
  box cs = clientsize(*w);
  sendwnd(h, WM_SIZE, 0, makelong(cs.r, cs.b));
  if ((w = findwnd(h))) {
    --w->sizedepth;
    box cb = clientbox(*w);
    sendwnd(h, WM_MOVE, 0, makelong(cb.l, cb.t));
  }
}

}  // namespace standin

using namespace standin;

STANDIN_API BOOL host_window_rect(HWND hwnd, RECT *wr, RECT *cr) {
  window *w = findwnd(hwnd);
  if (!w) return fail("%u is not a window", hwnd);
  if (wr) *wr = torect(winbox(*w));
  if (cr) *cr = torect(clientsize(*w));
  return 1;
}

STANDIN_API DWORD host_window_style(HWND hwnd) {
  window *w = findwnd(hwnd);
  return w ? w->style : 0;
}
