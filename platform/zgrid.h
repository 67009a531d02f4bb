// SPDX-License-Identifier: MIT
// Where a form's child windows lie, so that the windows near a rectangle
// are found among those near it, not among all of a form's thousands.
// The plane is cut into cells of 64 x 64; a window is listed in every cell
// its box touches, by its z (higher is nearer the top), and a window whose
// box touches more than 64 cells on one list of wide ones that every
// lookup reads. A window with an empty box is in no list: it covers
// nothing and is covered by nothing.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "region.h"

namespace standin {

class zgrid {
 public:
  struct entry {
    uint64_t z;
    HWND h;
  };
  void add(HWND h, uint64_t z, const box &b);
  void remove(HWND h, uint64_t z, const box &b);
  void clear();
  // The lists a lookup in b reads (the wide one included), each ordered by
  // z from the bottom; false when b touches more than most cells, and the
  // caller had better look at every window.
  bool lists(const box &b, size_t most, std::vector<const std::vector<entry> *> &out) const;

  // Among this many siblings or fewer, looking at each directly costs
  // less than asking the grid.
  static constexpr size_t fewkids = 16;

 private:
  static constexpr int shift = 6;
  static constexpr size_t widecells = 64;
  static uint64_t key(int cx, int cy) {
    return static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32 | static_cast<uint32_t>(cy);
  }
  static bool wide(const box &b);
  std::unordered_map<uint64_t, std::vector<entry>> cells;
  std::vector<entry> widelist;
};

}  // namespace standin
