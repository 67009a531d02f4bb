// Rectangles and regions in plain int coordinates. A region is a list of
// disjoint rectangles; the platform's regions (invalid parts, clip areas,
// visible parts of a window) hold a handful of them, so lists beat anything
// cleverer. Coordinates are int, not the 16-bit INT of the control-facing
// records: a window origin plus a client offset may pass 32767.
#pragma once
#include <vector>
#include "win16.h"

namespace standin {

struct box {
  int l = 0, t = 0, r = 0, b = 0;
  bool empty() const { return r <= l || b <= t; }
  box moved(int dx, int dy) const { return {l + dx, t + dy, r + dx, b + dy}; }
  bool contains(int x, int y) const { return x >= l && x < r && y >= t && y < b; }
};

box meet(const box &a, const box &b);  // intersection (may be empty)
bool overlaps(const box &a, const box &b);

struct region {
  std::vector<box> r;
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
RECT torect(const box &b);
box tobox(const RECT &r);

}  // namespace standin
