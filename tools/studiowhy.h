// Why a text is no valid expression: the text evaluated once more, by the
// Studio's own copy of the engine, from the engine's state at load (its
// variables are not the ones the controls share). The one place that
// answers it, so it can move to the library's own answer when it has one.
#pragma once
#include <string>

struct studiowhyres {
  bool valid = false;     // the text evaluated without an error
  int number = 0;         // the error number, 1..15
  std::string message;    // its text
  size_t column = 0;      // 1-based byte where the evaluation stopped
};

studiowhyres studiowhy(const std::string &text);
