// SPDX-License-Identifier: MIT
// Names as the host's forms use them, compared as the host compares them:
// ASCII letters without regard to case, whatever the C locale. The one
// such compare of the platform and the tools (standin_text).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// A name as the host's forms use it: a letter, then letters, digits, '_'.
inline bool isident(const std::string &s) {
  if (s.empty() || s.size() > 40) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!(alpha || (i > 0 && (c == '_' || (c >= '0' && c <= '9'))))) return false;
  }
  return true;
}
bool sameword(std::string_view a, std::string_view b);  // ASCII case-insensitive
// The key names are looked up by: two names are the same word exactly
// when their keys are equal.
std::string namekey(std::string_view s);

}  // namespace standin
