// SPDX-License-Identifier: MIT
#include "qword.h"

namespace qword {

// Gives -1 for anything but a hexadecimal digit, which read() tests for.
static int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string quote(std::string_view text, style how) {
  static const char hex[] = "0123456789ABCDEF";
  std::string q = "\"";
  // The bytes must be unsigned: 0xE9 as a signed char would be negative and index before the start
  // of hex. As it is, 0xE9 becomes \xE9.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (how == named && (c == '\n' || c == '\r' || c == '\t')) {
      q += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      q += "\\x";
      q += hex[c >> 4];
      q += hex[c & 15];
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

// Appends to out without clearing it. On failure at stays where it was, but out may already hold
// part of the word.
bool read(std::string_view s, size_t &at, std::string &out, std::string &err) {
  size_t i = at + 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      at = i + 1;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character leaves the loop and is reported as a missing quote.
    if (++i >= s.size()) break;
    switch (s[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        int hi = i + 2 < s.size() ? hexval(s[i + 1]) : -1, lo = i + 2 < s.size() ? hexval(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return err = "\\x needs two hexadecimal digits", false;
        if (hi == 0 && lo == 0) return err = "a text cannot hold a zero byte", false;
        out += static_cast<char>(hi * 16 + lo);
        // Skips both digits; the loop's own step then moves past the second one.
        i += 2;
        break;
      }
      default: return err = std::string("unknown escape \\") + s[i], false;
    }
  }
  return err = "the closing quote is missing", false;
}

}  // namespace qword
