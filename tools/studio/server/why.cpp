// SPDX-License-Identifier: MIT
#include "why.h"

#include "calvix.h"
#include "calvixnum.h"

// True means the question was answered, also when the text is in error: the caller must look at
// r.valid. False means only that no engine could be had, and r is then untouched.
bool studiowhy(HINSTANCE lib, const std::string &text, studiowhyres &r, std::string &error) {
  auto mk = reinterpret_cast<decltype(&calvix_new)>(lib ? GetProcAddress16(lib, "calvix_new") : nullptr);
  auto ev = reinterpret_cast<decltype(&calvix_evaln)>(lib ? GetProcAddress16(lib, "calvix_evaln") : nullptr);
  auto rm = reinterpret_cast<decltype(&calvix_free)>(lib ? GetProcAddress16(lib, "calvix_free") : nullptr);
  if (!mk || !ev || !rm) return error = "the control library offers no engines of its own", false;
  calvix_engine *e = nullptr;
  // From here on the engine is this function's own, and rm must be called on it before any return.
  if (mk(nullptr, &e) != 0) return error = "the control library could not make an engine", false;
  calvix_result res;
  // The outcome is taken from res.type below, not from what the call returns.
  ev(e, text.data(), text.size(), &res);
  rm(e);
  r = studiowhyres{};
  if (res.type != CALVIX_ERROR) {
    r.valid = true;
    return true;
  }
  r.number = res.error;
  r.message = res.message ? res.message : "";
  // The offset counts from 0 and the column from 1: an error at the very first byte is column 1.
  r.column = res.offset + 1;
  return true;
}

// As with studiowhy, true covers an expression in error too. Only calvix_evaln is needed here,
// since no engine is made or freed.
bool studioeval(HINSTANCE lib, const std::string &text, studioevalres &r, std::string &error) {
  auto ev = reinterpret_cast<decltype(&calvix_evaln)>(lib ? GetProcAddress16(lib, "calvix_evaln") : nullptr);
  if (!ev) return error = "the control library offers no exact evaluation", false;
  calvix_result res;
  ev(nullptr, text.data(), text.size(), &res);  // null: the process-wide engine
  r = studioevalres{};
  if (res.type == CALVIX_INT) {
    r.valid = true;
    r.value = std::to_string(res.ival);
  } else if (res.type == CALVIX_DOUBLE) {
    r.valid = true;
    r.value = fmtdouble(res.dval);
  } else {
    // Any type that is neither integer nor double is taken as the error.
    r.number = res.error;
    r.message = res.message ? res.message : "";
    r.column = res.offset + 1;
  }
  return true;
}
