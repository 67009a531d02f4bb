// SPDX-License-Identifier: MIT
// USER: windows, their positions and invalid regions, painting and the
// message pump. A form is a top-level window that owns a screen surface; its
// children, the control instances, draw on that surface, each clipped to its
// own visible client area (siblings above it and the form's edges cut it).
#include <algorithm>
#include <cstring>

#include "diag.h"
#include "state.h"

namespace standin {

namespace {

int border(const window &w) { return w.style & WS_BORDER ? 1 : 0; }

box winbox(const window &w) { return {w.x, w.y, w.x + w.cx, w.y + w.cy}; }

box clientsize(const window &w) {
  box c = clientbox(w);
  return {0, 0, c.r - c.l, c.b - c.t};
}

bool shown(const window &w) { return (w.style & WS_VISIBLE) != 0; }

LONG makelong(int lo, int hi) {
  return static_cast<LONG>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                           static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
}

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

LONG sendwnd(HWND h, USHORT msg, USHORT wp, LONG lp) {
  window *w = findwnd(h);
  if (!w || !w->ctl) return 0;
  control *c = findctl(w->ctl);
  return c ? deliver(*c, msg, wp, lp) : 0;
}

// Something on the form's surface needs painting again: the form's own
// background there and whatever of its children lies there.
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

// Moves the pixels of dst.moved(-dx, -dy) to dst on the surface.
void surfmove(window &f, const region &dst, int dx, int dy) {
  box b = dst.bounds();
  int w = b.r - b.l, h = b.b - b.t;
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> tmp(static_cast<size_t>(w) * h);
  for (const box &r : dst.r)
    for (int y = r.t; y < r.b; ++y)
      for (int x = r.l; x < r.r; ++x)
        tmp[static_cast<size_t>(y - b.t) * w + (x - b.l)] = f.surface[static_cast<size_t>(y - dy) * f.cx + (x - dx)];
  for (const box &r : dst.r)
    for (int y = r.t; y < r.b; ++y)
      for (int x = r.l; x < r.r; ++x)
        f.surface[static_cast<size_t>(y) * f.cx + x] = tmp[static_cast<size_t>(y - b.t) * w + (x - b.l)];
}

// The host's own painting: form backgrounds where they are invalid, then
// the frames of bordered windows.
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

// The children's z follows their new order, and the grid with it.
void restack(window &p) {
  p.ztop = 0;
  if (p.kidsat) p.kidsat->clear();
  for (HWND k : p.kids)
    if (window *c = findwnd(k)) {
      c->z = ++p.ztop;
      if (p.kidsat) p.kidsat->add(k, c->z, winbox(*c));
    }
}

bool invalid(const window &w) {
  region u = w.upd;
  u.clip(clientsize(w));
  return !u.empty();
}

}  // namespace

box clientbox(const window &w) {
  if (w.isform) return {0, 0, w.cx, w.cy};
  int b = border(w);
  int cw = w.cx - 2 * b, ch = w.cy - 2 * b;
  return {w.x + b, w.y + b, w.x + b + (cw > 0 ? cw : 0), w.y + b + (ch > 0 ? ch : 0)};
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

bool setpos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  window *w = findwnd(h);
  if (!w) {
    warn("SetWindowPos(%u): not a window", h);
    return false;
  }
  if (w->isform) {
    warn("SetWindowPos(%u): a form is not moved this way", h);
    return false;
  }
  window *f = formof(*w);
  window *p = findwnd(w->parent);
  if (!f || !p) return false;
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
  int nx = flags & SWP_NOMOVE ? w->x : x, ny = flags & SWP_NOMOVE ? w->y : y;
  int ncx = flags & SWP_NOSIZE ? w->cx : cx, ncy = flags & SWP_NOSIZE ? w->cy : cy;
  bool moved = nx != w->x || ny != w->y, sized = ncx != w->cx || ncy != w->cy;

  // Where in the z-order it goes: 0 the top, 1 the bottom, else below that
  // sibling. Worked out topmost first, and only when asked: the siblings
  // are not copied for every move.
  std::vector<HWND> order;
  bool restacked = false;
  if (!(flags & SWP_NOZORDER)) {
    order.assign(p->kids.rbegin(), p->kids.rend());
    std::vector<HWND> was = order;
    std::erase(order, h);
    auto at = order.begin();
    if (after == 1)
      at = order.end();
    else if (after != 0) {
      at = std::find(order.begin(), order.end(), after);
      if (at == order.end()) {
        warn("SetWindowPos(%u): %u is not a sibling; z-order kept", h, after);
        order = was;
      } else {
        ++at;
      }
    }
    if (order.size() != was.size()) order.insert(at, h);
    restacked = order != was;
    std::reverse(order.begin(), order.end());
  }
  if (!moved && !sized && !restacked) return true;
  if (sized && w->sizedepth >= 16) {
    // A control that answers every WM_SIZE with yet another size would
    // recurse until the stack is gone; cut it off here.
    warn("SetWindowPos(%u): WM_SIZE nested 16 deep; size change refused", h);
    return false;
  }

  box oldwin = winbox(*w), oldcl = clientbox(*w);
  region oldvis = visclient(*w);
  int ocx = w->cx, ocy = w->cy;
  w->x = nx;
  w->y = ny;
  w->cx = ncx;
  w->cy = ncy;
  box newwin = winbox(*w), newcl = clientbox(*w);
  if (restacked) {
    p->kids = std::move(order);
    restack(*p);
  } else if (p->kidsat) {
    p->kidsat->remove(h, w->z, oldwin);
    p->kidsat->add(h, w->z, newwin);
  }
  if (shown(*w)) {
    region newvis = visclient(*w);
    bool redraw = ((w->clsstyle & CS_HREDRAW) && ncx != ocx) || ((w->clsstyle & CS_VREDRAW) && ncy != ocy);
    if (redraw || restacked) {
      w->upd = single(clientsize(*w));
    } else {
      // Carry over what was on the screen and still shows; the rest of the
      // new visible area is invalid. Nothing is invalidated by a plain move.
      int dx = newcl.l - oldcl.l, dy = newcl.t - oldcl.t;
      region keep = oldvis.moved(dx, dy).meet(newvis);
      if (dx || dy) surfmove(*f, keep, dx, dy);
      w->upd.clip(clientsize(*w));
      region fresh = newvis;
      fresh.sub(keep);
      w->upd.add(fresh.moved(-newcl.l, -newcl.t));
    }
    w->framedirty = true;
    region left = single(oldwin);
    if (!restacked) left.sub(newwin);
    exposed(*f, left, h);
  } else {
    w->upd.clip(clientsize(*w));
  }

  // WM_MOVE first and WM_SIZE last: a control may set its size again from
  // inside WM_SIZE, and nothing of this outer call may run after that.
  if (moved) sendwnd(h, WM_MOVE, 0, makelong(newcl.l, newcl.t));
  if (sized) {
    if (window *again = findwnd(h)) {
      ++again->sizedepth;
      box cs = clientsize(*again);
      sendwnd(h, WM_SIZE, 0, makelong(cs.r, cs.b));
      if ((again = findwnd(h))) --again->sizedepth;
    }
  }
  return true;
}

}  // namespace standin

using namespace standin;

static BOOL setwindowpos(HWND hwnd, HWND hwndInsertAfter, INT x, INT y, INT cx, INT cy, UINT flags) {
  tracef("SetWindowPos(%u, %u, %d, %d, %d, %d, 0x%04X)", hwnd, hwndInsertAfter, x, y, cx, cy, flags);
  return setpos(hwnd, hwndInsertAfter, x, y, cx, cy, flags) ? 1 : 0;
}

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

STANDIN_API BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, INT x, INT y, INT cx, INT cy, UINT flags) {
  return guard(BOOL(0), [&] { return setwindowpos(hwnd, hwndInsertAfter, x, y, cx, cy, flags); });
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

STANDIN_API INT host_pump(void) {
  return guard(INT(0), [&] { return pump(); });
}

STANDIN_API INT host_invalid(HWND hwnd, RECT *rects, INT max) {
  return guard(INT(0), [&] { return invalidcall(hwnd, rects, max); });
}

STANDIN_API void host_invalidate(HWND hwnd, const RECT *rect) {
  guard([&] { invalidate(hwnd, rect); });
}
