// SPDX-License-Identifier: MIT
// The calculator's history file: the format libedit reads and writes (a
// first line "_HiStOrY_V2_", then one line of the history per line of the
// file, escaped as vis(3) escapes), read and written by bytes, so a line
// that is no text of any encoding is kept as it was typed. Several
// calculators may share one file: each appends its lines under a lock, as
// shells do, and none rewrites what another wrote.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char histcookie[] = "_HiStOrY_V2_\n";  // the first line, its line feed included

// The history lines of a file's bytes, oldest first: every line after the
// first, unescaped. Never fails: an escape it does not know stands for
// itself, a last line without its line feed counts, empty lines do not.
std::vector<std::string> histread(std::string_view bytes);

// One history line as the file holds it, with its line feed: printable
// ASCII and whole UTF-8 characters as they are, blanks, backslashes and
// every other byte as a three-digit octal escape that libedit reads too.
std::string histline(std::string_view line);

// The last most lines of the file at path (none when there is no file
// yet). False, with the system's reason, when it cannot be read.
bool histload(const std::string &path, size_t most, std::vector<std::string> &lines, std::string &why);

// Add line at the file's end under an exclusive lock, making the file if
// there is none. A file that has grown past most lines by a tenth is
// written anew with its last most, beside it and renamed over it. A write
// that fails leaves the file as it was. False, with the reason, on failure.
bool histappend(const std::string &path, std::string_view line, size_t most, std::string &why);
