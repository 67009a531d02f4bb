// SPDX-License-Identifier: MIT
#include "region.h"

#include <algorithm>

namespace standin {

void boxlist::reserve(size_t want) {
  if (want <= cap) return;
  size_t c = cap * 2 > want ? cap * 2 : want;
  std::unique_ptr<box[]> h(new box[c]);
  std::copy(begin(), end(), h.get());
  heap = std::move(h);
  cap = c;
}

void boxlist::push_back(box b) {
  reserve(n + 1);
  data()[n++] = b;
}

void boxlist::append(const box *from, const box *to) {
  size_t k = static_cast<size_t>(to - from);
  reserve(n + k);
  std::copy(from, to, data() + n);
  n += k;
}

// A list on the heap hands its block over; an inline one is copied, and
// this list keeps whatever room it has.
void boxlist::take(boxlist &o) noexcept {
  if (o.heap) {
    heap = std::move(o.heap);
    cap = o.cap;
    n = o.n;
    o.cap = inl;
  } else {
    std::copy(o.begin(), o.end(), data());  // o's boxes fit in inl, so in any room
    n = o.n;
  }
  o.n = 0;
}

// The parts of a that lie outside b: at most four bands, top, bottom, left, right.
static void cut(const box &a, const box &b, boxlist &out) {
  box m = meet(a, b);
  if (m.empty()) {
    out.push_back(a);
    return;
  }
  if (a.t < m.t) out.push_back({a.l, a.t, a.r, m.t});
  if (m.b < a.b) out.push_back({a.l, m.b, a.r, a.b});
  if (a.l < m.l) out.push_back({a.l, m.t, m.l, m.b});
  if (m.r < a.r) out.push_back({m.r, m.t, a.r, m.b});
}

void region::add(const box &b) {
  if (b.empty()) return;
  // Keep the list disjoint: add only the parts of b nothing covers yet.
  boxlist pieces;
  pieces.push_back(b);
  for (const box &have : r) {
    boxlist next;
    for (const box &p : pieces) cut(p, have, next);
    pieces = std::move(next);
    if (pieces.empty()) return;
  }
  r.append(pieces.begin(), pieces.end());
}

void region::add(const region &o) {
  for (const box &b : o.r) add(b);
}

void region::sub(const box &b) {
  if (b.empty() || r.empty()) return;
  boxlist next;
  for (const box &have : r) cut(have, b, next);
  r = std::move(next);
}

void region::sub(const region &o) {
  for (const box &b : o.r) sub(b);
}

void region::clip(const box &b) {
  if (r.empty()) return;  // nothing to cut, and no list to build
  boxlist next;
  for (const box &have : r) {
    box m = standin::meet(have, b);
    if (!m.empty()) next.push_back(m);
  }
  r = std::move(next);
}

region region::meet(const region &o) const {
  region out;
  for (const box &a : r)
    for (const box &b : o.r) {
      box m = standin::meet(a, b);
      if (!m.empty()) out.r.push_back(m);  // both lists are disjoint, so the pieces are
    }
  return out;
}

region region::moved(int dx, int dy) const {
  region out;
  for (const box &b : r) out.r.push_back(b.moved(dx, dy));
  return out;
}

box region::bounds() const {
  if (r.empty()) return {};
  box u = r.front();
  for (const box &b : r) u = {std::min(u.l, b.l), std::min(u.t, b.t), std::max(u.r, b.r), std::max(u.b, b.b)};
  return u;
}

long region::area() const {
  long a = 0;
  for (const box &b : r) a += static_cast<long>(b.r - b.l) * (b.b - b.t);
  return a;
}

region single(const box &b) {
  region g;
  g.add(b);
  return g;
}

}  // namespace standin
