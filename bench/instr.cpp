// SPDX-License-Identifier: MIT
// calvix_instr NAME COUNT WHAT: evaluate the bench formula NAME (f1 to f6,
// ref, bad1, bad2, chain10 and the like) or the variable case NAME (var-x
// and the like, varcases.h) COUNT times, WHAT being "EXPRES", "private"
// (calvix_eval on an engine of its own) or, for a formula, "floor" (a
// variable case's engine is readied before the loop), or the program case
// NAME (p1 to p5, progcases.h) with WHAT "run", "eval", "compile" or "mu"
// (muparser's compiled Eval, its variables set before each); or
// send the control
// COUNT messages through the stand-in host, the instance's StrInput
// holding the formula NAME: WHAT "get" (VBM_GETPROPERTY of NumValue), "set"
// (VBM_SETPROPERTY of StrInput) or "paint" (WM_PAINT) in a compiled
// program, "get-design" or "set-design" in the design environment with the
// window invalidated before each message, as calvix_bench's rows do, so
// that each paints the whole picture. bench/instr runs it under callgrind
// twice and takes the difference, so what the program does around the
// loop, building the message world included, cancels out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calvix.h"
#include "formulas.h"
#ifdef CALVIX_LIBRARY
#include "msgworld.h"
#endif
#include "progcases.h"
#ifdef CALVIX_MUPARSER
#include <cmath>
#include <muParser.h>
#endif
#include "varcases.h"

static const formula *byname(const std::string &name, formula &made) {
  for (const formula &f : formulas())
    if (f.name == name) return &f;
  if (name == "f3x") {
    made = assigning();
    return &made;
  }
  if (name.rfind("chain", 0) == 0) {
    made = chain(std::atoi(name.c_str() + 5));
    return &made;
  }
  return nullptr;
}

static int usage() {
  std::fprintf(stderr, "usage: calvix_instr NAME COUNT EXPRES|private|floor|get|set|paint|get-design|set-design\n");
  return 2;
}

// 1 when WHAT names no message, 0 when the messages were sent, 3 when they
// cannot be (no control in this build, or no world).
static int sendmsgs(const char *what, const char *text, long n) {
#ifdef CALVIX_LIBRARY
  static const struct {
    const char *what;
    USHORT msg;
    bool fRuntime;
  } msgs[] = {
      {"get", VBM_GETPROPERTY, true},
      {"set", VBM_SETPROPERTY, true},
      {"paint", WM_PAINT, true},
      {"get-design", VBM_GETPROPERTY, false},
      {"set-design", VBM_SETPROPERTY, false},
      {nullptr, 0, false},
  };
  for (int i = 0; msgs[i].what; i++)
    if (std::strcmp(what, msgs[i].what) == 0) {
      msgworld w(msgs[i].fRuntime, text);
      if (!w.ctl) {
        std::fprintf(stderr, "calvix_instr: no control to send to: %s\n", host_error());
        return 3;
      }
      USHORT wp = msgwp(msgs[i].msg);
      HWND repaint = msgs[i].fRuntime ? 0 : host_ctl_hwnd(w.ctl);
      for (long k = 0; k < n; k++) {
        if (repaint) host_invalidate(repaint, nullptr);
        host_ctl_send(w.ctl, msgs[i].msg, wp, 0);
      }
      return 0;
    }
  return 1;
#else
  (void)text, (void)n;
  for (const char *m : {"get", "set", "paint", "get-design", "set-design"})
    if (std::strcmp(what, m) == 0) {
      std::fprintf(stderr, "calvix_instr: this build has no control and no stand-in host to send %s to\n", what);
      return 3;
    }
  return 1;
#endif
}

static int varloop(const varcase &c, long n, const char *what) {
  volatile int sink = 0;
  calvix_result r;
  if (std::strcmp(what, "EXPRES") == 0) {
    if (c.names || varcaseready(nullptr, c)) return 1;
    for (long i = 0; i < n; i++) sink = sink + static_cast<int>(EXPRES(c.text));
  } else if (std::strcmp(what, "private") == 0) {
    calvix_engine *e = nullptr;
    calvix_options o{c.names};
    if (calvix_new(&o, &e) != 0) return 1;
    if (varcaseready(e, c)) return 1;
    for (long i = 0; i < n; i++) sink = sink + calvix_eval(e, c.text, &r);
    calvix_free(e);
  } else {
    return 2;
  }
  return 0;
}

#ifdef CALVIX_MUPARSER
static mu::value_type mufmod(mu::value_type a, mu::value_type b) { return std::fmod(a, b); }

// muparser's compiled Eval as calvix_bench's row runs it: the text parsed
// once, its variables bound and set before each Eval.
static int muloop(const progcase &c, long n) {
  mu::Parser p;
  double x = 1.5, y = 2.5, sink = 0;
  try {
    p.DefineVar("x", &x);
    p.DefineVar("y", &y);
    p.DefineOprt("%", mufmod, mu::prMUL_DIV);
    p.SetExpr(c.text);
    p.Eval();
    for (long i = 0; i < n; i++) {
      x = xval(i);
      if (c.y) y = yval(x);
      sink = sink + p.Eval();
    }
  } catch (mu::Parser::exception_type &) {
    return 1;
  }
  return sink != sink ? 3 : 0;
}
#endif

// A program case: "run" sets x (and y) by handle and runs the program,
// "eval" sets them and evaluates the text, "compile" compiles it and frees
// the program.
static int progloop(const progcase &c, long n, const char *what) {
  volatile int sink = 0;
  calvix_engine *e = nullptr;
  calvix_program *p = nullptr;
  calvix_var hx, hy;
  calvix_result r;
  if (calvix_new(nullptr, &e) != 0 || calvix_compile(e, c.text.data(), c.text.size(), &p) != 0 ||
      calvix_lookup(e, "x", &hx) != 0 || calvix_lookup(e, "y", &hy) != 0)
    return 1;
#ifdef CALVIX_MUPARSER
  if (std::strcmp(what, "mu") == 0) {
    calvix_progfree(p);
    calvix_free(e);
    return muloop(c, n);
  }
#endif
  bool run = std::strcmp(what, "run") == 0, eval = std::strcmp(what, "eval") == 0;
  if (run || eval) {
    for (long i = 0; i < n; i++) {
      double x = xval(i);
      calvix_hsetdouble(e, hx, x);
      if (c.y) calvix_hsetdouble(e, hy, yval(x));
      sink = sink + (run ? calvix_run(p, &r) : calvix_evaln(e, c.text.data(), c.text.size(), &r));
    }
  } else if (std::strcmp(what, "compile") == 0) {
    for (long i = 0; i < n; i++) {
      calvix_program *q = nullptr;
      sink = sink + calvix_compile(e, c.text.data(), c.text.size(), &q);
      calvix_progfree(q);
    }
  } else {
    return 2;
  }
  calvix_progfree(p);
  calvix_free(e);
  return 0;
}

int main(int argc, char **argv) {
  if (argc == 4)
    for (const progcase &c : progcases())
      if (c.name == argv[1]) return progloop(c, std::atol(argv[2]), argv[3]);
  if (const varcase *c = argc == 4 ? varcasefind(argv[1]) : nullptr) return varloop(*c, std::atol(argv[2]), argv[3]);
  formula made;
  const formula *f = argc == 4 ? byname(argv[1], made) : nullptr;
  if (!f) return usage();
  long n = std::atol(argv[2]);
  const char *s = f->text.c_str();
  volatile double sink = 0;
  if (std::strcmp(argv[3], "EXPRES") == 0) {
    for (long i = 0; i < n; i++) sink = sink + EXPRES(s);
  } else if (std::strcmp(argv[3], "private") == 0) {
    calvix_engine *e = nullptr;
    if (calvix_new(nullptr, &e) != 0) return 1;
    calvix_result r;
    for (long i = 0; i < n; i++) sink = sink + calvix_eval(e, s, &r);
    calvix_free(e);
  } else if (std::strcmp(argv[3], "floor") == 0) {
    std::vector<double> v(f->lits.size() + 1);
    for (long i = 0; i < n; i++) sink = sink + floorpass(*f, v.data());
  } else if (int r = sendmsgs(argv[3], s, n); r != 0) {
    return r == 1 ? usage() : r;
  }
  return 0;
}
