// SPDX-License-Identifier: MIT
// Compiled programs against evaluation: two engines in the same state, one
// evaluating each text, the other running the text's program, over a
// sequence of steps, and everything a caller can observe compared after
// each step: the result (tag, value bits, error, span), the write note,
// every slot's name and value in order, the name heap's use, the
// generator's state. A program compiled at one step runs again at later
// ones, after resets, sets and other texts; compiling must leave its
// engine exactly as it was.
//
// The input is split at bytes 1 (which no text needs: the scanner takes it
// for an unknown character, as it takes 2). The first byte of the input
// sizes the engines, and its top bit makes their names strict; both have
// functions of the caller's own: twice(x), which fails on a negative x,
// tick() (a count kept per engine), wsum(...) of any number (each argument
// times its place, so that their order shows). Each step's
// first byte says what it does with the rest, its text:
//   0-3  compile the text for A, run it on A, evaluate it on B; then
//        again (a first run that made names evaluates the text; the
//        second runs the list)
//   4    run an earlier program again (the text's length picks which) on
//        A, and evaluate its text on B
//   5    reset both engines
//   6    set the variable named by the text, on both, to a value the text
//        gives (on A by calvix_lookup and calvix_hsetint or hsetdouble, on
//        B by calvix_setint or calvix_setdouble; refusals compared)
//   7    lower both name heaps to four times the text's length, in bytes
//        (error 14); with a text starting "f", add a function of that name
//        of one argument instead (a name programs read as a variable
//        before may be a call now)
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calvix.h"
#include "expreng.h"
#include "fuzzcheck.h"

namespace progcheck {

inline eng_t *engof(calvix_engine *h) { return reinterpret_cast<eng_t *>(h); }

inline uint64_t bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Everything of an engine a later evaluation or a caller can see.
inline void sameengine(calvix_engine *ha, calvix_engine *hb, const char *when) {
  eng_t *a = engof(ha), *b = engof(hb);
  FUZZCHECK(a->nvars == b->nvars, "%s: %d names against %d", when, a->nvars, b->nvars);
  for (int16_t i = 0; i < a->nvars; i++) {
    const var_t &x = a->vtab[i], &y = b->vtab[i];
    FUZZCHECK(std::strcmp(x.name, y.name) == 0, "%s: slot %d is \"%s\", evaluated \"%s\"", when, i, x.name, y.name);
    FUZZCHECK(x.val.t == y.val.t, "%s: slot %d has tag %d, evaluated %d", when, i, x.val.t, y.val.t);
    bool same = x.val.t == 'i' ? x.val.v.ival == y.val.v.ival : bits(x.val.v.dval) == bits(y.val.v.dval);
    FUZZCHECK(same, "%s: slot %d \"%s\" differs", when, i, x.name);
  }
  FUZZCHECK(a->heapused == b->heapused && a->heapsize == b->heapsize, "%s: name heap %zu/%zu against %zu/%zu", when,
            a->heapused, a->heapsize, b->heapused, b->heapsize);
  FUZZCHECK(a->rnd == b->rnd, "%s: generator %u against %u", when, a->rnd, b->rnd);
  FUZZCHECK(a->nfuncs == b->nfuncs, "%s: %d functions against %d", when, a->nfuncs, b->nfuncs);
}

inline void sameresult(const calvix_result &a, const calvix_result &b, int ra, int rb, const std::string &text) {
  const char *t = text.c_str();
  FUZZCHECK(ra == rb, "\"%s\": run returned %d, evaluation %d", t, ra, rb);
  FUZZCHECK(a.type == b.type, "\"%s\": run type %d, evaluation %d", t, a.type, b.type);
  FUZZCHECK(a.error == b.error, "\"%s\": run error %d, evaluation %d", t, a.error, b.error);
  FUZZCHECK(a.type != CALVIX_INT || a.ival == b.ival, "\"%s\": run %d, evaluation %d", t, a.ival, b.ival);
  FUZZCHECK(a.type != CALVIX_DOUBLE || bits(a.dval) == bits(b.dval), "\"%s\": run %.17g, evaluation %.17g", t, a.dval,
            b.dval);
  FUZZCHECK(a.offset == b.offset && a.length == b.length, "\"%s\": run span %zu+%zu, evaluation %zu+%zu", t, a.offset,
            a.length, b.offset, b.length);
  FUZZCHECK((a.message == nullptr) == (b.message == nullptr) &&
                (!a.message || std::strcmp(a.message, b.message) == 0),
            "\"%s\": the messages differ", t);
}

struct prog {
  calvix_program *p;
  std::string text;
};

// Runs program p on a and evaluates its text on b, then compares.
inline void step(calvix_engine *a, calvix_engine *b, const prog &p) {
  calvix_result ra, rb;
  int ca = calvix_run(p.p, &ra);
  bool wa = engof(a)->wrote;
  int cb = calvix_evaln(b, p.text.data(), p.text.size(), &rb);
  bool wb = engof(b)->wrote;
  sameresult(ra, rb, ca, cb, p.text);
  FUZZCHECK(wa == wb, "\"%s\": the run's write note %d, the evaluation's %d", p.text.c_str(), wa, wb);
  sameengine(a, b, "after a step");
}

inline const char *CALVIX_API twice(void *, int, const calvix_value *args, calvix_value *out) {
  if (args[0].dval < 0) return "a negative argument";
  out->type = CALVIX_DOUBLE;
  out->dval = args[0].dval * 2;
  return nullptr;
}
inline const char *CALVIX_API tick(void *ctx, int, const calvix_value *, calvix_value *out) {
  out->type = CALVIX_INT;
  out->ival = ++*static_cast<int32_t *>(ctx);
  return nullptr;
}
inline const char *CALVIX_API wsum(void *, int n, const calvix_value *args, calvix_value *out) {
  out->type = CALVIX_INT;
  out->ival = 0;
  out->dval = 0;
  for (int i = 0; i < n; i++) {
    if (args[i].type == CALVIX_DOUBLE) out->type = CALVIX_DOUBLE;
    out->dval += args[i].dval * (i + 1);
    out->ival += args[i].type == CALVIX_INT ? static_cast<int32_t>(static_cast<uint32_t>(args[i].ival) * (i + 1u)) : 0;
  }
  return n > 5 ? "too many" : nullptr;
}

inline void check(const uint8_t *data, size_t size) {
  if (size == 0) return;
  calvix_config o = CALVIX_CONFIG_INIT;
  o.names = 4 + (data[0] & 127) % 13;  // 4 to 16: full tables come soon
  o.strict = data[0] >> 7;
  calvix_engine *a, *b;
  if (calvix_create(&o, &a) != 0) return;
  if (calvix_create(&o, &b) != 0) {
    calvix_free(a);
    return;
  }
  int32_t ticks[2] = {0, 0};
  calvix_engine *both[2] = {a, b};
  for (int k = 0; k < 2; k++) {
    calvix_addfunc(both[k], "twice", 1, twice, nullptr);
    calvix_addfunc(both[k], "tick", 0, tick, &ticks[k]);
    calvix_addfunc(both[k], "wsum", CALVIX_VARARGS, wsum, nullptr);
  }
  std::vector<prog> progs;
  const uint8_t *s = data + 1, *end = data + size;
  while (s < end) {
    const uint8_t *q = static_cast<const uint8_t *>(std::memchr(s, 1, static_cast<size_t>(end - s)));
    if (!q) q = end;
    int cmd = s < q ? s[0] % 8 : 0;
    // The text in a block of its own length, so a read past it is caught.
    std::string text(reinterpret_cast<const char *>(s < q ? s + 1 : s), reinterpret_cast<const char *>(q));
    if (cmd <= 3) {
      const eng_t *e = engof(a);
      int16_t nvars = e->nvars;
      size_t used = e->heapused;
      uint32_t rnd = e->rnd, gen = e->gen;
      bool wrote = e->wrote;
      calvix_program *p = nullptr;
      int c = calvix_compile(a, text.data(), text.size(), &p);
      FUZZCHECK(c == 0 && p, "compiling \"%s\" returned %d", text.c_str(), c);
      FUZZCHECK(nvars == e->nvars && used == e->heapused && rnd == e->rnd && gen == e->gen && wrote == e->wrote,
                "compiling \"%s\" changed the engine", text.c_str());
      sameengine(a, b, "after compiling");
      progs.push_back(prog{p, text});
      step(a, b, progs.back());
      step(a, b, progs.back());
    } else if (cmd == 4) {
      if (!progs.empty()) step(a, b, progs[text.size() % progs.size()]);
    } else if (cmd == 5) {
      calvix_reset(a);
      calvix_reset(b);
    } else if (cmd == 6) {
      std::string name = text.substr(0, text.find('='));
      std::string num = text.find('=') == std::string::npos ? "" : text.substr(text.find('=') + 1);
      // A by handle (as a caller sets a program's variables), B by name.
      calvix_var h = 0;
      int ra = calvix_lookup(a, name.c_str(), &h), rb;
      if (!num.empty() && num.find('.') != std::string::npos) {
        double d = static_cast<double>(num.size()) / 3.0;
        if (ra == 0) ra = calvix_hsetdouble(a, h, d);
        rb = calvix_setdouble(b, name.c_str(), d);
      } else {
        int32_t v = static_cast<int32_t>(num.size()) - 2;
        if (ra == 0) ra = calvix_hsetint(a, h, v);
        rb = calvix_setint(b, name.c_str(), v);
      }
      FUZZCHECK(ra == rb, "setting \"%s\": %d against %d", name.c_str(), ra, rb);
      FUZZCHECK(engof(a)->wrote == engof(b)->wrote, "setting \"%s\": the write note %d against %d", name.c_str(),
                engof(a)->wrote, engof(b)->wrote);
      sameengine(a, b, "after a set");
    } else if (cmd == 7 && !text.empty() && text[0] == 'f') {
      int ra = calvix_addfunc(a, text.c_str(), 1, twice, nullptr);
      int rb = calvix_addfunc(b, text.c_str(), 1, twice, nullptr);
      FUZZCHECK(ra == rb, "adding \"%s\": %d against %d", text.c_str(), ra, rb);
    } else if (cmd == 7) {
      size_t n = text.size() * 4;
      engof(a)->heapsize = n;
      engof(b)->heapsize = n;
    }
    s = q + 1;
  }
  for (prog &p : progs) calvix_progfree(p.p);
  calvix_free(a);
  calvix_free(b);
}

}  // namespace progcheck
