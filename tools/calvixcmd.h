// SPDX-License-Identifier: MIT
// The interactive calculator's own commands, and the names Tab completes.
// A line whose first non-blank is ':' is a command, never an expression;
// only the calculator at a terminal reads them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "calvix.h"

// The engine the commands work on: the process-wide one (null) unless the
// tool made one of its own.
void calcuse(calvix_engine *e);

// True when line is a command line (blanks, then ':').
bool iscalccmd(std::string_view line);

// Runs a command line: what it prints, line feeds included, goes to out.
// False for an unknown command (out then holds the message). quit is set
// by :quit.
bool calccmd(std::string_view line, std::string &out, bool &quit);

// The function and variable names that begin with prefix, sorted, each
// once. Completing a name never creates one.
std::vector<std::string> calcnames(std::string_view prefix);
