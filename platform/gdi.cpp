// SPDX-License-Identifier: MIT
// GDI: device bitmaps, memory and paint device contexts, BitBlt. The
// display is a true-colour device; a device bitmap holds 0x00RRGGBB pixels.
#include <algorithm>
#include <cstring>

#include "diag.h"
#include "dib.h"
#include "gdi.h"
#include "loader.h"
#include "win.h"

namespace standin {

HBITMAP bmpnew(int w, int h, std::vector<uint32_t> px, int bpp) {
  HBITMAP hb = hs.alloc(kind::bitmap);
  if (!hb) return 0;
  auto b = std::make_unique<bitmap>();
  b->w = w;
  b->h = h;
  b->bpp = bpp;
  b->px = std::move(px);
  hs.bind(hb, (st().bitmaps[hb] = std::move(b)).get());
  return hb;
}

void bmpfree(HBITMAP h) {
  st().bitmaps.erase(h);
  hs.release(h);
}

STANDIN_CONSTINIT dcpool dcs;

dc *dcpool::grow() {
  recs.push_back(std::make_unique<dc>());
  ++live;
  return recs.back().get();
}

// Every memory DC starts with this one-pixel monochrome bitmap selected, so
// SelectObject always has a previous object to hand back.
static HBITMAP stock() {
  if (!dcs.stock) {
    dcs.stock = bmpnew(1, 1, {white}, 1);
    if (bitmap *b = findbmp(dcs.stock)) b->stock = true;
  }
  return dcs.stock;
}

// Where a DC's pixels are: a bitmap's, or the surface of a window's form.
struct target {
  uint32_t *px = nullptr;
  int stride = 0;
  box bounds;        // in DC coordinates
  int ox = 0, oy = 0;  // DC coordinates to pixel-array coordinates
  const region *clip = nullptr;  // in pixel-array coordinates, or none
};

static bool targetof(HDC h, target &t) {
  dc *d = finddc(h);
  if (!d) return false;
  if (!d->paint) {
    bitmap *b = findbmp(d->bmp);
    if (!b) return false;
    t.px = b->px.data();
    t.stride = b->w;
    t.bounds = {0, 0, b->w, b->h};
    return true;
  }
  window *w = findwnd(d->hwnd);
  window *f = w ? formof(*w) : nullptr;
  if (!f) return false;
  box cb = clientbox(*w);
  t.px = f->surface.data();
  t.stride = f->cx;
  t.ox = d->ox;
  t.oy = d->oy;
  // A window may reach past its form's edges; its pixels end there.
  box surf{0, 0, f->cx, f->cy};
  t.bounds = meet(box{0, 0, cb.r - cb.l, cb.b - cb.t}, surf.moved(-t.ox, -t.oy));
  t.clip = &d->clip;
  return true;
}

}  // namespace standin

using namespace standin;

static HBITMAP loadbitmap(HINSTANCE hinst, const char *name) {
  unsigned id = 0;
  if (name && IS_INTRESOURCE(name))
    id = INTRESOURCE_ID(name);
  else if (name && name[0] == '#')
    id = static_cast<unsigned>(strtoul(name + 1, nullptr, 10));
  if (faulty(HOSTFAULT_LOADBITMAP)) {
    tracef("LoadBitmap(%u, %u) = 0 (fault)", hinst, id);
    return 0;
  }
  if (!findmod(hinst)) {
    warn("LoadBitmap(%u, %u): not a module", hinst, id);
    return 0;
  }
  const modres *r = id && id <= 0xFFFF ? findres(hinst, RT_BITMAP, static_cast<WORD>(id)) : nullptr;
  if (!r) {
    warn("LoadBitmap(%u, %u): no such bitmap resource", hinst, id);
    return 0;
  }
  dibimage img;
  std::string err;
  if (!dibdecode(r->data, r->size, img, err)) {
    warn("LoadBitmap(%u, %u): %s", hinst, id, err.c_str());
    return 0;
  }
  HBITMAP h = bmpnew(img.w, img.h, std::move(img.px), 32);
  tracef("LoadBitmap(%u, %u) = %u", hinst, id, h);
  return h;
}

STANDIN_API INT GetObject(HGDIOBJ hobj, INT cb, void *lpv) {
  bitmap *b = findbmp(hobj);
  if (!b) {
    warn("GetObject(%u): not a bitmap", hobj);
    return 0;
  }
  if (!lpv) return sizeof(BITMAP);
  if (cb <= 0) return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = static_cast<INT>(b->w);
  bm.bmHeight = static_cast<INT>(b->h);
  int bytes = (b->w * b->bpp + 15) / 16 * 2;  // rows are word-aligned
  bm.bmWidthBytes = static_cast<INT>(bytes > 32767 ? 32767 : bytes);
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<BYTE>(b->bpp);
  bm.bmBits = 0;
  INT n = cb < static_cast<INT>(sizeof bm) ? cb : static_cast<INT>(sizeof bm);
  memcpy(lpv, &bm, static_cast<size_t>(n));
  tracef("GetObject(%u, %d) = %d", hobj, cb, n);
  return n;
}

STANDIN_API BOOL DeleteObject(HGDIOBJ hobj) {
  bitmap *b = findbmp(hobj);
  if (!b) {
    warn("DeleteObject(%u): not a GDI object", hobj);
    return 0;
  }
  if (b->stock) return 1;
  if (b->selected) {
    // As on the real platform: a bitmap in use by a DC stays.
    warn("DeleteObject(%u): the bitmap is still selected into DC %u", hobj, b->selected);
    return 0;
  }
  bmpfree(hobj);
  tracef("DeleteObject(%u) = 1", hobj);
  return 1;
}

static HDC createdc(HDC hdc) {
  if (faulty(HOSTFAULT_CREATEDC)) {
    tracef("CreateCompatibleDC(%u) = 0 (fault)", hdc);
    return 0;
  }
  if (hdc && !finddc(hdc)) {
    warn("CreateCompatibleDC(%u): not a DC", hdc);
    return 0;
  }
  HBITMAP sb = stock();
  HDC h = sb ? hs.alloc(kind::dc) : 0;
  if (!h) return 0;
  dcadd(h)->bmp = sb;
  tracef("CreateCompatibleDC(%u) = %u", hdc, h);
  return h;
}

[[gnu::noinline]] static HDC createdccall(HDC hdc) {
  return guard(HDC(0), [&] { return createdc(hdc); });
}

STANDIN_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hobj) {
  dc *d = finddc(hdc);
  bitmap *b = findbmp(hobj);
  if (!d || !b) {
    warn("SelectObject(%u, %u): %s", hdc, hobj, d ? "not a GDI object" : "not a DC");
    return 0;
  }
  if (d->paint) {
    warn("SelectObject(%u, %u): a bitmap can only be selected into a memory DC", hdc, hobj);
    return 0;
  }
  if (b->selected && b->selected != hdc && !b->stock) {
    warn("SelectObject(%u, %u): the bitmap is already selected into DC %u", hdc, hobj, b->selected);
    return 0;
  }
  HBITMAP old = d->bmp;
  if (bitmap *ob = findbmp(old)) ob->selected = 0;
  d->bmp = hobj;
  if (!b->stock) b->selected = hdc;
  tracef("SelectObject(%u, %u) = %u", hdc, hobj, old);
  return old;
}

// Whether a DC can take part in a copy, as targetof would find, without
// working out where it draws.
static inline bool usable(HDC h) {
  dc *d = finddc(h);
  if (!d) return false;
  if (!d->paint) return findbmp(d->bmp) != nullptr;
  window *w = findwnd(d->hwnd);
  return w && formof(*w);
}

// The checks every copy passes, with their warnings: both DCs usable, and
// the one raster operation there is.
static bool blitok(bool usable, HDC hdcDest, HDC hdcSrc, DWORD rop) {
  if (!usable) [[unlikely]] {
    warn("BitBlt(%u, ..., %u): not a usable DC", hdcDest, hdcSrc);
    return false;
  }
  if (rop != SRCCOPY) [[unlikely]] {
    warn("BitBlt: raster operation 0x%08X is not supported", rop);
    return false;
  }
  return true;
}

// A copy of something: out of line, so that a copy of nothing pays for
// none of its records.
[[gnu::noinline]] static BOOL blitcopy(HDC hdcDest, INT x, INT y, INT cx, INT cy, HDC hdcSrc, INT xSrc, INT ySrc,
                                       DWORD rop) {
  target dst, src;
  if (!blitok(targetof(hdcDest, dst) && targetof(hdcSrc, src), hdcDest, hdcSrc, rop)) return 0;
  // Clip in DC coordinates: the copy must lie inside both the source's
  // bounds and the destination's client area or bitmap.
  int dx = xSrc - x, dy = ySrc - y;
  box want{x, y, x + cx, y + cy};
  box ok = meet(meet(want, dst.bounds), src.bounds.moved(-dx, -dy));
  if (ok.empty()) return 1;
  if (dst.clip && dst.clip->empty()) return 1;  // a valid window repainted: its clip is empty
  region where = single(ok.moved(dst.ox, dst.oy));
  if (dst.clip) where = where.meet(*dst.clip);
  if (where.empty()) return 1;
  // Surface coordinates to source pixel-array coordinates.
  int tx = dx + src.ox - dst.ox, ty = dy + src.oy - dst.oy;
  if (src.px != dst.px) {
    // Distinct pixel arrays never overlap: copy straight across, a row at
    // a time, which needs no buffer (a bitmap painted on every WM_PAINT
    // comes this way).
    for (const box &r : where.r)
      for (int yy = r.t; yy < r.b; ++yy)
        std::copy_n(src.px + (static_cast<ptrdiff_t>(yy + ty) * src.stride + r.l + tx), r.r - r.l,
                    dst.px + (static_cast<ptrdiff_t>(yy) * dst.stride + r.l));
    return 1;
  }
  // The same pixels (a window onto its own form, a bitmap onto itself):
  // read everything first, or the copy would read what it just wrote.
  box sb = where.bounds();
  int w = sb.r - sb.l, h = sb.b - sb.t;
  std::vector<uint32_t> tmp(static_cast<size_t>(w) * h);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      int sx = sb.l + xx + tx, sy = sb.t + yy + ty;
      tmp[static_cast<size_t>(yy) * w + xx] = src.px[static_cast<size_t>(sy) * src.stride + sx];
    }
  for (const box &r : where.r)
    for (int yy = r.t; yy < r.b; ++yy)
      for (int xx = r.l; xx < r.r; ++xx)
        dst.px[static_cast<size_t>(yy) * dst.stride + xx] = tmp[static_cast<size_t>(yy - sb.t) * w + (xx - sb.l)];
  return 1;
}

// A copy of nothing (a control with no picture copies 0 x 0 on every
// paint) only checks its DCs.
static BOOL blitnone(HDC hdcDest, HDC hdcSrc, DWORD rop) {
  return blitok(usable(hdcDest) && usable(hdcSrc), hdcDest, hdcSrc, rop) ? 1 : 0;
}

[[gnu::noinline]] static BOOL bitblt(HDC hdcDest, INT x, INT y, INT cx, INT cy, HDC hdcSrc, INT xSrc, INT ySrc,
                                     DWORD rop) {
  tracef("BitBlt(%u, %d, %d, %d, %d, %u, %d, %d, 0x%08X)", hdcDest, x, y, cx, cy, hdcSrc, xSrc, ySrc, rop);
  if (cx <= 0 || cy <= 0) return blitnone(hdcDest, hdcSrc, rop);
  return guard(BOOL(0), [&] { return blitcopy(hdcDest, x, y, cx, cy, hdcSrc, xSrc, ySrc, rop); });
}

STANDIN_API BOOL DeleteDC(HDC hdc) {
  dc *d = finddc(hdc);
  if (!d) {
    warn("DeleteDC(%u): not a DC", hdc);
    return 0;
  }
  if (d->paint) {
    warn("DeleteDC(%u): a paint DC is released by EndPaint", hdc);
    return 0;
  }
  dcfree(hdc);
  tracef("DeleteDC(%u) = 1", hdc);
  return 1;
}

STANDIN_API DWORD host_bitmap_pixel(HBITMAP hbm, INT x, INT y) {
  bitmap *b = findbmp(hbm);
  if (!b || x < 0 || y < 0 || x >= b->w || y >= b->h) return 0xFFFFFFFFu;
  return b->px[static_cast<size_t>(y) * b->w + x];
}

STANDIN_API HBITMAP LoadBitmap(HINSTANCE hinst, const char *name) {
  return guard(HBITMAP(0), [&] { return loadbitmap(hinst, name); });
}

// Nearly every memory DC is made here, without a call and so without a
// frame: untraced, with no fault set, from a DC that is there (or none),
// once the stock bitmap is made, with the next handle and a freed record
// there for the taking. Any other goes the whole way.
STANDIN_API HDC CreateCompatibleDC(HDC hdc) {
  if (dcs.stock && !tracing() && !faulty(HOSTFAULT_CREATEDC) && (!hdc || finddc(hdc)) && dcready()) {
    dc *d;
    HDC h = dctake(&d);
    d->bmp = dcs.stock;
    return h;
  }
  return createdccall(hdc);
}

STANDIN_API BOOL BitBlt(HDC hdcDest, INT x, INT y, INT cx, INT cy, HDC hdcSrc, INT xSrc, INT ySrc, DWORD rop) {
  // Nothing to trace and nothing to copy: answered here, without a frame.
  if ((cx <= 0 || cy <= 0) && !tracing()) return blitnone(hdcDest, hdcSrc, rop);
  return bitblt(hdcDest, x, y, cx, cy, hdcSrc, xSrc, ySrc, rop);
}
