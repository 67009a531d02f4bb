// SPDX-License-Identifier: MIT
// Line input of the interactive calculator and of calvix-host at a
// terminal: a prompt with line editing, history and Tab completion
// (libedit) where the build has it, plain lines otherwise.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The names that complete a word beginning with prefix.
typedef std::vector<std::string> (*completefn)(std::string_view prefix);

// Start reading lines from the terminal on standard input. histfile keeps
// the history between sessions (its newest 1000 lines are recalled); an
// empty name keeps none, and so does a
// file that is neither empty nor a history file (it is left as it is, and
// standard error says so once). complete, when not null, is what Tab
// completes from.
void editopen(const char *prog, const std::string &histfile, completefn complete);

// Show the prompt and read one line, without its line feed, byte for byte
// as typed (bytes that are no character of the terminal's encoding
// included). False at the end of input (Ctrl-D on an empty line). Ctrl-C
// drops the line being typed and yields an empty one.
bool editread(const char *prompt, std::string &line);

// Add a line to the history (not the newest again) and to the end of the
// history file, where other sessions add theirs too. A file that cannot be
// written is reported once on standard error; the file is then left as it
// was.
void editkeep(const std::string &line);

// Restore the terminal.
void editclose();
