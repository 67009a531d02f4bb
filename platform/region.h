// SPDX-License-Identifier: MIT
// Rectangles and regions in plain int coordinates. A region is a list of
// disjoint rectangles; the platform's regions (invalid parts, clip areas,
// visible parts of a window) hold a handful of them, so lists beat anything
// cleverer. Coordinates are int, not the 16-bit INT of the control-facing
// records: a window origin plus a client offset may pass 32767.
#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include "win16.h"

namespace standin {

struct box {
  int l = 0, t = 0, r = 0, b = 0;
  bool empty() const { return r <= l || b <= t; }
  box moved(int dx, int dy) const { return {l + dx, t + dy, r + dx, b + dy}; }
  bool contains(int x, int y) const { return x >= l && x < r && y >= t && y < b; }
};

// intersection (may be empty)
inline box meet(const box &a, const box &b) {
  box m{std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
  return m.empty() ? box{} : m;
}
inline bool overlaps(const box &a, const box &b) { return !meet(a, b).empty(); }

// The boxes of a region: up to inl of them inside the list itself, more on
// the heap. Painting makes, copies and combines regions of a few boxes all
// the time (every BeginPaint and BitBlt), and none of that may allocate.
// Once on the heap a list keeps its room when cleared or assigned a short
// list, so a window's invalid region that once grew costs nothing again.
class boxlist {
 public:
  static constexpr size_t inl = 16;
  boxlist() {}  // the inline boxes stay unset until written
  // A copy of an empty list (a valid window's invalid region, copied by
  // every paint) makes no call.
  boxlist(const boxlist &o) {
    if (o.n) append(o.begin(), o.end());
  }
  boxlist(boxlist &&o) noexcept { take(o); }
  boxlist &operator=(const boxlist &o) {
    if (this != &o) {
      n = 0;
      if (o.n) append(o.begin(), o.end());
    }
    return *this;
  }
  boxlist &operator=(boxlist &&o) noexcept {
    if (this != &o) take(o);
    return *this;
  }
  ~boxlist() = default;

  size_t size() const { return n; }
  bool empty() const { return n == 0; }
  void clear() { n = 0; }
  box *begin() { return data(); }
  box *end() { return data() + n; }
  const box *begin() const { return data(); }
  const box *end() const { return data() + n; }
  box &operator[](size_t i) { return data()[i]; }
  const box &operator[](size_t i) const { return data()[i]; }
  const box &front() const { return data()[0]; }
  void push_back(box b);  // by value: b may be one of this list's own
  void append(const box *from, const box *to);  // a range outside this list

 private:
  box *data() { return heap ? heap.get() : in; }
  const box *data() const { return heap ? heap.get() : in; }
  void reserve(size_t want);
  void take(boxlist &o) noexcept;

  std::unique_ptr<box[]> heap;  // set once more than inl boxes were wanted
  size_t n = 0, cap = inl;
  union {
    box in[inl];
  };
};

struct region {
  boxlist r;
  bool empty() const { return r.empty(); }
  void clear() { r.clear(); }
  void add(const box &b);          // union with one rectangle
  void add(const region &o);
  void sub(const box &b);          // difference
  void sub(const region &o);
  void clip(const box &b);         // intersection with one rectangle
  region meet(const region &o) const;
  region moved(int dx, int dy) const;
  box bounds() const;
  long area() const;
};

region single(const box &b);
// A box as a 16-bit RECT, each coordinate clamped to the INT range.
inline RECT torect(const box &b) {
  auto c = [](int v) { return static_cast<INT>(std::clamp(v, -32768, 32767)); };
  return RECT{c(b.l), c(b.t), c(b.r), c(b.b)};
}
inline box tobox(const RECT &r) { return box{r.left, r.top, r.right, r.bottom}; }

}  // namespace standin
