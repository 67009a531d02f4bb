// SPDX-License-Identifier: MIT
// Painting. A control instance draws on its form's surface, clipped to its
// own visible client area (siblings above it and the form's edges cut it).
#include "painting.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diag.h"
#include "gdi.h"
#include "handles.h"
#include "win.h"

namespace standin {

namespace {

// The visible part of a child's whole window, on its form's surface.
region viswin(const window &w) {
  window *f = formof(w);
  if (!f || !shown(w)) return {};
  if (w.isform) return single({0, 0, w.cx, w.cy});
  region v = single(meet(winbox(w), {0, 0, f->cx, f->cy}));
  window *p = findwnd(w.parent);
  if (!p) return {};
  // Among many siblings only those listed near it are looked at, topmost
  // first, from the lists of the cells it touches; once nothing shows,
  // none (a stack of windows in one place). A large window, or one of a
  // few, looks at every sibling above it; the topmost at none.
  if (w.z == p->ztop) return v;
  box near = v.bounds();
  static std::vector<const std::vector<zgrid::entry> *> lists;
  static std::vector<size_t> at;  // in each list, how many entries are still to come
  if (!v.empty() && p->kids.size() > zgrid::fewkids && p->kidsat && p->kidsat->lists(near, 64, lists)) {
    at.resize(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) at[i] = lists[i]->size();
    while (!v.empty()) {
      uint64_t top = 0;
      HWND h = 0;
      for (size_t i = 0; i < lists.size(); ++i)
        if (at[i] && (*lists[i])[at[i] - 1].z > top) top = (*lists[i])[at[i] - 1].z, h = (*lists[i])[at[i] - 1].h;
      if (top <= w.z) break;  // the rest lie below
      for (size_t i = 0; i < lists.size(); ++i)
        if (at[i] && (*lists[i])[at[i] - 1].z == top) --at[i];
      window *s = findwnd(h);
      if (s && shown(*s) && overlaps(winbox(*s), near)) v.sub(winbox(*s));
    }
    return v;
  }
  for (auto k = p->kids.rbegin(); k != p->kids.rend() && !v.empty(); ++k) {
    if (*k == w.h) break;  // the rest lie below
    window *s = findwnd(*k);
    if (s && shown(*s) && overlaps(winbox(*s), near)) v.sub(winbox(*s));
  }
  return v;
}

}  // namespace

void exposed(window &f, const region &area, HWND except) {
  if (area.empty()) return;
  f.upd.add(area);
  // Only the children listed near it, or all of them for a large area.
  box near = area.bounds();
  static std::vector<const std::vector<zgrid::entry> *> lists;
  static std::vector<HWND> todo;
  todo.clear();
  if (f.kids.size() > zgrid::fewkids && f.kidsat && f.kidsat->lists(near, 256, lists)) {
    for (const auto *l : lists)
      for (const zgrid::entry &e : *l) todo.push_back(e.h);
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
  } else {
    todo = f.kids;
  }
  for (HWND k : todo) {
    window *c = findwnd(k);
    if (!c || k == except || !shown(*c) || !overlaps(winbox(*c), near)) continue;
    box cb = clientbox(*c);
    region in = area;
    in.clip(winbox(*c));
    if (in.empty()) continue;
    region cl = in;
    cl.clip(cb);
    c->upd.add(cl.moved(-cb.l, -cb.t));
    in.sub(cb);
    if (!in.empty()) c->framedirty = true;
  }
}

void paintforms() {
  for (auto &[h, fp] : st().forms) {
    window *f = findwnd(h);
    if (!f) continue;
    region bg = f->upd;
    bg.clip({0, 0, f->cx, f->cy});
    for (HWND k : f->kids)
      if (window *c = findwnd(k); c && shown(*c)) bg.sub(winbox(*c));
    formfill(*f, bg, white);
    f->upd.clear();
    for (HWND k : f->kids) {
      window *c = findwnd(k);
      if (!c || !c->framedirty) continue;
      c->framedirty = false;
      if (!border(*c)) continue;
      region ring = viswin(*c);
      ring.sub(clientbox(*c));
      formfill(*f, ring, black);
    }
  }
}

bool invalid(const window &w) {
  region u = w.upd;
  u.clip(clientsize(w));
  return !u.empty();
}

region visclient(const window &w) {
  region v = viswin(w);
  v.clip(clientbox(w));
  if (w.isform)  // a form does not paint over its children
    for (HWND k : w.kids)
      if (window *c = findwnd(k); c && shown(*c)) v.sub(winbox(*c));
  return v;
}

void formfill(window &f, const region &where, uint32_t colour) {
  for (box r : where.r) {
    r = meet(r, {0, 0, f.cx, f.cy});
    for (int y = r.t; y < r.b; ++y)  // a row at a time: one fill, not a store per pixel
      std::fill_n(f.surface.begin() + (static_cast<ptrdiff_t>(y) * f.cx + r.l), r.r - r.l, colour);
  }
}

void validate(window &w) {
  window *f = formof(w);
  if (!f) return;
  box cb = clientbox(w);
  region u = w.upd;
  u.clip(clientsize(w));
  // A valid window (a WM_PAINT's default processing after the control
  // painted it) has nothing to fill, so no visible region to work out.
  if (!u.empty()) formfill(*f, u.moved(cb.l, cb.t).meet(visclient(w)), white);
  w.upd.clear();
}

}  // namespace standin

using namespace standin;

// What the paint of an invalid window adds: the clip, the background
// erased there (so a control that draws nothing shows its window's white,
// never stale pixels) and the bounds of what was invalid. The DC's clip
// starts empty, as a fresh record's does.
static void paintinvalid(const window &w, window &f, dc &d, PAINTSTRUCT &ps) {
  region inv = w.upd;
  inv.clip(clientsize(w));
  if (inv.empty()) return;
  d.clip = inv.moved(d.ox, d.oy).meet(visclient(w));
  if (!d.clip.empty()) formfill(f, d.clip, white);
  ps.rcPaint = torect(inv.bounds());
}

// A paint begun on the window with handle h and record d, before anything
// invalid is looked at.
static void paintbegun(window &w, HWND hwnd, HDC h, dc &d, PAINTSTRUCT &ps) {
  w.paintfailed = false;
  box cb = clientbox(w);
  d.paint = true;
  d.hwnd = hwnd;
  d.ox = cb.l;
  d.oy = cb.t;
  ps.hdc = h;
  ps.fErase = 0;
}

static HDC beginpaint(HWND hwnd, PAINTSTRUCT *ps) {
  if (!ps) {
    warn("BeginPaint(%u): no PAINTSTRUCT", hwnd);
    return 0;
  }
  memset(ps, 0, sizeof *ps);
  window *w = findwnd(hwnd);
  window *f = w ? formof(*w) : nullptr;
  if (!f) {
    warn("BeginPaint(%u): not a window", hwnd);
    return 0;
  }
  HDC h = hs.alloc(kind::dc);
  if (!h) {
    // No handle left for the DC: nothing is drawn, and the window counts as
    // painted, so the pump does not ask again and again. The EndPaint that
    // closes this paint has nothing to release and nothing to say.
    w->upd.clear();
    w->paintfailed = true;
    tracef("BeginPaint(%u) = 0, out of handles", hwnd);
    return fail("BeginPaint(%u): no handle left for a DC", hwnd), 0;
  }
  dc *d = dcadd(h);
  paintbegun(*w, hwnd, h, *d, *ps);
  // A valid window (every property message after the first repaints one)
  // has nothing to clip, fill or bound: its DC keeps the empty clip.
  if (!w->upd.empty()) paintinvalid(*w, *f, *d, *ps);
  w->upd.clear();
  tracef("BeginPaint(%u) = %u, rcPaint (%d, %d, %d, %d)", hwnd, h, ps->rcPaint.left, ps->rcPaint.top,
         ps->rcPaint.right, ps->rcPaint.bottom);
  return h;
}

[[gnu::noinline]] static HDC beginpaintcall(HWND hwnd, PAINTSTRUCT *ps) {
  return guard(HDC(0), [&] { return beginpaint(hwnd, ps); });
}

STANDIN_API void EndPaint(HWND hwnd, const PAINTSTRUCT *ps) {
  if (ps && !ps->hdc)
    if (window *w = findwnd(hwnd); w && w->paintfailed) {
      w->paintfailed = false;
      tracef("EndPaint(%u, 0)", hwnd);
      return;
    }
  dc *d = ps ? finddc(ps->hdc) : nullptr;
  if (!d || !d->paint || d->hwnd != hwnd) {
    warn("EndPaint(%u): not a paint begun for this window", hwnd);
    return;
  }
  // Freed before the trace line, which then costs no frame.
  HDC h = ps->hdc;
  dcfree(h);
  tracef("EndPaint(%u, %u)", hwnd, h);
}

static INT invalidcall(HWND hwnd, RECT *rects, INT max) {
  window *w = findwnd(hwnd);
  if (!w) return 0;
  region u = w->upd;
  u.clip(clientsize(*w));
  for (size_t i = 0; rects && i < u.r.size() && static_cast<INT>(i) < max; ++i) rects[i] = torect(u.r[i]);
  return static_cast<INT>(u.r.size() > 32767 ? 32767 : u.r.size());
}

static void invalidate(HWND hwnd, const RECT *rect) {
  window *w = findwnd(hwnd);
  if (!w) return;
  box b = rect ? meet(tobox(*rect), clientsize(*w)) : clientsize(*w);
  w->upd.add(b);
}

// The paint of nearly every property message is answered here, without a
// call and so without a frame: an untraced paint of a valid window, with
// the next handle and a freed DC record there for the taking. Any other
// goes the whole way.
STANDIN_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT *ps) {
  window *w = findwnd(hwnd);
  if (ps && w && w->upd.empty() && !tracing() && dcready() && formof(*w)) {
    memset(ps, 0, sizeof *ps);
    dc *d;
    HDC h = dctake(&d);
    paintbegun(*w, hwnd, h, *d, *ps);
    return h;
  }
  return beginpaintcall(hwnd, ps);
}

STANDIN_API INT host_invalid(HWND hwnd, RECT *rects, INT max) {
  return guard(INT(0), [&] { return invalidcall(hwnd, rects, max); });
}

STANDIN_API void host_invalidate(HWND hwnd, const RECT *rect) {
  guard([&] { invalidate(hwnd, rect); });
}
