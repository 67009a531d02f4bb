// SPDX-License-Identifier: MIT
// Texts as quoted words, the way form files and calvix-host write them:
// "..." with \" \\ \n \r \t and \xHH inside, so that any text but one with
// a zero byte goes on one line of plain ASCII and reads back the same.
#pragma once
#include <string>
#include <string_view>

namespace qword {

// How a writer spells a control byte or one above 126: always \xHH (form
// files, whose stored bytes must not change), or \n \r \t where they fit
// and \xHH for the rest. Either reads back with read().
enum style { hexonly, named };

std::string quote(std::string_view text, style how);

// Reads the quoted word at s[at] (its opening quote) into out, leaving at
// just past the closing quote. False with the reason in err: no closing
// quote, an unknown escape, \x without two hexadecimal digits, or \x00.
bool read(std::string_view s, size_t &at, std::string &out, std::string &err);

}  // namespace qword
