// SPDX-License-Identifier: MIT
// GDI: bitmaps and device contexts, the pool of DC records, and the
// making and freeing of a DC that a paint does in line. Internal to
// libstandin.so.
#pragma once
#include <memory>
#include <vector>

#include "diag.h"
#include "handles.h"
#include "state.h"

namespace standin {

// Device contexts come and go twice in every WM_PAINT (the paint DC and
// the control's memory DC), so their records are pooled: a freed record is
// handed out again, and the pool grows only when more DCs are alive at once
// than ever before. The freed records are a list threaded through
// themselves, so freeing never allocates and taking one makes no call. Each
// record is allocated on its own, so it stays in place as the pool grows
// and a dc* stays good while other DCs are made. The handle table finds a
// DC's record.
struct dcpool {
  // A fresh record: a freed record is cleared when it is freed.
  dc *add() { return ready() ? take() : grow(); }
  // Whether a freed record is there, and taking it: no call.
  bool ready() const { return freed != nullptr; }
  dc *take() {
    dc *d = freed;
    freed = d->nextfree;
    d->nextfree = nullptr;
    ++live;
    return d;
  }
  // Cleared in place, for the next DC: a fresh record assigned over it would
  // be built, zeroed and copied whole, its inline boxes included, at every
  // EndPaint and DeleteDC. Nothing of the old DC survives into the next.
  void remove(dc *d) {
    d->paint = false;
    d->hwnd = 0;
    d->bmp = 0;
    d->ox = d->oy = 0;
    d->clip.clear();  // keeps whatever room it has
    d->nextfree = freed;
    freed = d;
    --live;
  }
  size_t size() const { return live; }
  HBITMAP stock = 0;  // the bitmap every memory DC starts with, made with the first

 private:
  dc *grow();  // a new record, counted as live
  std::vector<std::unique_ptr<dc>> recs;
  dc *freed = nullptr;
  size_t live = 0;
};

// The DC records' pool, like the handle table, needs no building, so it
// too lives outside the state: every paint takes two records and frees
// them again, with no test that the state exists.
extern STANDIN_CONSTINIT dcpool dcs;


HBITMAP bmpnew(int w, int h, std::vector<uint32_t> px, int bpp);
void bmpfree(HBITMAP h);
// A fresh DC record bound to the handle just taken for it. Out of memory
// for the record, the handle is given back before the failure goes on.
inline dc *dcadd(HDC h) {
  dc *d;
  try {
    d = dcs.add();
  } catch (...) {
    hs.release(h);
    throw;
  }
  hs.bind(h, d);
  return d;
}
// Whether a DC can be made with no call and nothing that can fail: the
// next handle and a freed record both there. dctake makes it: the handle,
// its record bound in *d.
inline bool dcready() { return hs.ready(kind::dc) && dcs.ready(); }
inline HDC dctake(dc **d) {
  HDC h = hs.take(kind::dc);
  *d = dcs.take();
  hs.bind(h, *d);
  return h;
}
// Releases a DC of either kind; the bitmap it held is free to go. Inline:
// every paint frees two.
inline void dcfree(HDC h) {
  dc *d = finddc(h);
  if (!d) return;
  if (bitmap *b = findbmp(d->bmp)) b->selected = 0;
  dcs.remove(d);
  hs.release(h);
}

}  // namespace standin
