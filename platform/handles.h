// SPDX-License-Identifier: MIT
// The 16-bit handle table that modules, windows, device contexts and
// bitmaps share, and the lookups from a handle to its record. Internal to
// libstandin.so.
#pragma once
#include <array>
#include <cstdint>

#include "state.h"
#include "win16.h"

namespace standin {

// Handles windows may not take, so that a form full of windows can still
// paint: every WM_PAINT needs two DCs, and a picture needs a bitmap.
constexpr unsigned spare = 256;

enum class kind : uint8_t { none, module, window, dc, bitmap };

// 16-bit handles of every kind come from one table, so a handle of the
// wrong kind (a DC passed where a bitmap belongs) is recognised as such.
// Handles are handed out cyclically from 32 up: a stale handle is unlikely
// to name a new object soon after, which keeps use-after-free visible.
// One byte for every possible handle, so taking and releasing one (two per
// WM_PAINT) never allocates. Beside it the record of each module, window,
// bitmap and DC, bound once the record is in its map or pool: a lookup by
// handle is one test and one load instead of a walk down a map's tree, and
// a paint looks up its DCs, its window and the bitmaps a dozen times. The
// maps and the pool still own the records, and the maps give their order.
struct handles {
  std::array<kind, 0x10000> used{};  // kind::none where free
  std::array<void *, 0x10000> rec{};  // null until bound, and once released
  // Where the cyclic search goes on. It starts at 0, not 32, so that the
  // whole table is zero and takes no room in the library's file: the first
  // search passes over the handles below 32, as every search does at a wrap.
  WORD next = 0;
  unsigned taken = 0;
  // 0 when all are in use (for a window: all but the spare ones). The next
  // handle is nearly always free, and that case costs no call.
  WORD alloc(kind k) { return ready(k) ? take(k) : search(k); }
  // Whether alloc would hand out the next handle in the cycle, and handing
  // it out, for callers that check first and then need no call at all.
  bool ready(kind k) const { return taken < limit(k) && next >= 32 && used[next] == kind::none; }
  WORD take(kind k) {
    WORD h = next;
    next = h == 0xFFFF ? 32 : static_cast<WORD>(h + 1);
    used[h] = k;
    ++taken;
    return h;
  }
  void bind(WORD h, void *r) { rec[h] = r; }
  void release(WORD h) {
    if (used[h] != kind::none) --taken;
    used[h] = kind::none;
    rec[h] = nullptr;
  }
  bool is(WORD h, kind k) const { return k != kind::none && used[h] == k; }
  template <class T>
  T *find(WORD h, kind k) const { return is(h, k) ? static_cast<T *>(rec[h]) : nullptr; }

 private:
  static unsigned limit(kind k) { return 0x10000 - 32 - (k == kind::window ? spare : 0); }
  WORD search(kind k);
};

// The one table. Outside the platform's state, which is built on first use,
// because it needs no building: it is all zero when the library is loaded,
// so every lookup is a load from a fixed place, with no test that the state
// exists (a paint makes a score of lookups).
extern constinit handles hs;

// What the host found last: the control, as one message looks its control
// up several times, and the host string, as a control dereferences its
// input on every property message. Plain values outside the state, so a
// hit costs no test that the state exists. ctlforget clears the control
// wherever a record may go, strfree the string when it goes, reset both.
struct lastfound {
  HCTL ctl = 0;
  control *rec = nullptr;
  HSZ hsz = 0;
  char *text = nullptr;
};
extern constinit lastfound last;

// The record a handle names; null when it names no such object.
inline module *findmod(HINSTANCE h) { return hs.find<module>(h, kind::module); }
inline window *findwnd(HWND h) { return hs.find<window>(h, kind::window); }
inline dc *finddc(HDC h) { return hs.find<dc>(h, kind::dc); }
inline bitmap *findbmp(HBITMAP h) { return hs.find<bitmap>(h, kind::bitmap); }
client *findclient(HCLIENT h);
form *findform(HFORM h);
control *findctlmap(HCTL h);
inline control *findctl(HCTL h) { return h == last.ctl ? last.rec : findctlmap(h); }
inline void ctlforget() {
  last.ctl = 0;
  last.rec = nullptr;
}

}  // namespace standin
