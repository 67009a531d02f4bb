// SPDX-License-Identifier: MIT
#include "zgrid.h"

#include <algorithm>

namespace standin {

namespace {

// The cells a nonempty box touches, as first and last cell on each axis.
struct span {
  int x0, y0, x1, y1;
  size_t count() const { return static_cast<size_t>(x1 - x0 + 1) * static_cast<size_t>(y1 - y0 + 1); }
};

span spanof(const box &b, int shift) { return {b.l >> shift, b.t >> shift, (b.r - 1) >> shift, (b.b - 1) >> shift}; }

// A list stays ordered by z: a new window comes last, a moved one keeps
// its z and goes where that puts it.
void put(std::vector<zgrid::entry> &v, HWND h, uint64_t z) {
  if (v.empty() || v.back().z < z) {
    v.push_back({z, h});
    return;
  }
  auto at = std::lower_bound(v.begin(), v.end(), z, [](const zgrid::entry &e, uint64_t k) { return e.z < k; });
  v.insert(at, {z, h});
}

void take(std::vector<zgrid::entry> &v, HWND h, uint64_t z) {
  auto at = std::lower_bound(v.begin(), v.end(), z, [](const zgrid::entry &e, uint64_t k) { return e.z < k; });
  if (at != v.end() && at->h == h) v.erase(at);
}

}  // namespace

bool zgrid::wide(const box &b) { return spanof(b, shift).count() > widecells; }

void zgrid::add(HWND h, uint64_t z, const box &b) {
  if (b.empty()) return;
  if (wide(b)) return put(widelist, h, z);
  span s = spanof(b, shift);
  for (int y = s.y0; y <= s.y1; ++y)
    for (int x = s.x0; x <= s.x1; ++x) put(cells[key(x, y)], h, z);
}

void zgrid::remove(HWND h, uint64_t z, const box &b) {
  if (b.empty()) return;
  if (wide(b)) return take(widelist, h, z);
  span s = spanof(b, shift);
  for (int y = s.y0; y <= s.y1; ++y)
    for (int x = s.x0; x <= s.x1; ++x) {
      auto it = cells.find(key(x, y));
      if (it == cells.end()) continue;
      take(it->second, h, z);
      if (it->second.empty()) cells.erase(it);  // the map holds only the cells in use
    }
}

void zgrid::clear() {
  cells.clear();
  widelist.clear();
}

bool zgrid::lists(const box &b, size_t most, std::vector<const std::vector<entry> *> &out) const {
  out.clear();
  if (b.empty()) return true;
  span s = spanof(b, shift);
  if (s.count() > most) return false;
  if (!widelist.empty()) out.push_back(&widelist);
  for (int y = s.y0; y <= s.y1; ++y)
    for (int x = s.x0; x <= s.x1; ++x)
      if (auto it = cells.find(key(x, y)); it != cells.end()) out.push_back(&it->second);
  return true;
}

}  // namespace standin
