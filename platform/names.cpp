// SPDX-License-Identifier: MIT
// Names compared as the host compares them.
#include "names.h"

namespace standin {

// Both functions fold A-Z to a-z byte by byte, and must fold alike or direct compares and keyed
// lookups would disagree.
bool sameword(std::string_view a, std::string_view b) {
  // Equal lengths also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string namekey(std::string_view s) {
  std::string k(s);
  // Folds the copy in place, so "Tab_1" gives "tab_1" and the length stays.
  for (char &c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}

}  // namespace standin
