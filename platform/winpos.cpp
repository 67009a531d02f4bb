// SPDX-License-Identifier: MIT
// SetWindowPos: a window moved, sized or restacked among its siblings. What
// still shows is carried over on the surface; what it uncovers and what it
// newly shows becomes invalid.
#include "winpos.h"

#include <algorithm>
#include <vector>

#include "diag.h"
#include "handles.h"
#include "message.h"
#include "painting.h"
#include "win.h"

namespace standin {

namespace {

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

}  // namespace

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

STANDIN_API BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, INT x, INT y, INT cx, INT cy, UINT flags) {
  return guard(BOOL(0), [&] { return setwindowpos(hwnd, hwndInsertAfter, x, y, cx, cy, flags); });
}
