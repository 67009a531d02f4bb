// Why a text is no valid expression: the text evaluated once more by the
// loaded library, in a fresh engine of its own (its variables are not the
// ones the controls share), so every answer starts from the same state.
// The one place that answers it.
#pragma once
#include <string>

#include "hostcmd.h"

struct studiowhyres {
  bool valid = false;     // the text evaluated without an error
  int number = 0;         // the error number, 1..15
  std::string message;    // its text
  size_t column = 0;      // 1-based byte where the token that stopped it begins
};

// False, with the reason in error, when the session has no library that
// offers engines of their own.
bool studiowhy(const hostsession &s, const std::string &text, studiowhyres &r, std::string &error);
