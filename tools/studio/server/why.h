// SPDX-License-Identifier: MIT
// The Studio's evaluations through the loaded library's own calvix_ API:
// the Immediate pane's, on the process-wide engine the controls share, and
// why a text is no valid expression, asked of a fresh engine of its own
// (its variables are not the ones the controls share), so every answer
// starts from the same state.
#pragma once
#include <string>

#include "hostcmd.h"

struct studiowhyres {
  bool valid = false;     // the text evaluated without an error
  int number = 0;         // the error number, 1..15
  std::string message;    // its text
  size_t column = 0;      // 1-based byte where the token that stopped it begins
};

// lib is the client's loaded control library. False, with the reason in
// error, when it offers no engines of its own.
bool studiowhy(HINSTANCE lib, const std::string &text, studiowhyres &r, std::string &error);

// The text evaluated once on the process-wide engine, with its effects, as
// the exact value (its text as the calvix tool prints it) or the error.
struct studioevalres {
  bool valid = false;
  std::string value;   // 42, 0.5, 1e+16, ... for a value
  int number = 0;      // the error number, 1..15
  std::string message;
  size_t column = 0;   // 1-based byte where the token that stopped it begins
};
bool studioeval(HINSTANCE lib, const std::string &text, studioevalres &r, std::string &error);
