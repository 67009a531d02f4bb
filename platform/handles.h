// The 16-bit handle table that modules, windows, device contexts and
// bitmaps share. Internal to libstandin.so.
#pragma once
#include <array>
#include <cstdint>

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
  WORD next = 32;
  unsigned taken = 0;
  WORD alloc(kind k);  // 0 when all are in use (for a window: all but the spare ones)
  void bind(WORD h, void *r) { rec[h] = r; }
  void release(WORD h) {
    if (used[h] != kind::none) --taken;
    used[h] = kind::none;
    rec[h] = nullptr;
  }
  bool is(WORD h, kind k) const { return k != kind::none && used[h] == k; }
  template <class T>
  T *find(WORD h, kind k) const { return is(h, k) ? static_cast<T *>(rec[h]) : nullptr; }
};

}  // namespace standin
