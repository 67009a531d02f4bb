// SPDX-License-Identifier: MIT
// What every calvix_ call shares: the engine of a handle, held for one
// call, and a value as a result record.
#pragma once
#include "calvix.h"
#include "expreng.h"
#include "exprerr.h"
#include "shared.h"

// A handle is the engine record itself.
inline eng_t *engof(calvix_engine *h) { return h ? reinterpret_cast<eng_t *>(h) : sharedeng(); }

// The engine of a handle for the length of one call, locked when it is the
// process-wide one. The process-wide engine never runs a caller's function,
// so it is never busy: a private one is while it does, and a call from
// that function into it is refused (callers check busy first).
namespace {
struct held {
  eng_t *e;
  bool locked;
  explicit held(calvix_engine *h) : e(engof(h)), locked(e == sharedeng()) {
    if (locked) sharedlock();
  }
  bool busy() const { return e->busy; }
  ~held() {
    if (locked) sharedunlock();
  }
  held(const held &) = delete;
  held &operator=(const held &) = delete;
};
}  // namespace

inline void value(val_t v, calvix_result *r) {
  *r = calvix_result{};
  if (v.t == 'i') {
    r->type = CALVIX_INT;
    r->ival = v.v.ival;
  } else if (v.t == 'd') {
    r->type = CALVIX_DOUBLE;
    r->dval = v.v.dval;
  } else {
    r->type = CALVIX_ERROR;
    r->error = v.v.ival;
    r->message = exprerrmsg(static_cast<int16_t>(v.v.ival));
  }
}
