// SPDX-License-Identifier: MIT
#include "progbench.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "benches.h"
#include "calvix.h"
#include "countalloc.h"

#ifdef CALVIX_MUPARSER
#include <muParser.h>
#endif

// The program run, the caller setting its variables by handle first
// (calvix_hsetdouble).
static void bmrun(benchmark::State &st, const progcase *c) {
  calvix_engine *e;
  calvix_program *p;
  calvix_var hx, hy;
  // The text is compiled and both names are looked up once, before the timing. y's handle is
  // fetched for every case, though the loop sets y only where c->y is true.
  if (calvix_new(nullptr, &e) != 0 || calvix_compile(e, c->text.data(), c->text.size(), &p) != 0 ||
      calvix_lookup(e, "x", &hx) != 0 || calvix_lookup(e, "y", &hy) != 0) {
    st.SkipWithError("no engine, program or handle");
    return;
  }
  calvix_result r;
  // Counted from here, so the allocations of the engine, the compile and the lookups stay out of
  // the average per run.
  long i = 0, a = alloccount();
  for (auto _ : st) {
    // x comes from the iteration number and y from x; working them out and setting them is timed
    // along with the run.
    double x = xval(i++);
    calvix_hsetdouble(e, hx, x);
    if (c->y) calvix_hsetdouble(e, hy, yval(x));
    benchmark::DoNotOptimize(calvix_run(p, &r));
  }
  countallocs(&st, a);
  calvix_progfree(p);
  calvix_free(e);
}

// The run alone: the variables as the last run left them.
static void bmrunonly(benchmark::State &st, const progcase *c) {
  calvix_engine *e;
  calvix_program *p;
  if (calvix_new(nullptr, &e) != 0 || calvix_compile(e, c->text.data(), c->text.size(), &p) != 0) {
    st.SkipWithError("no engine or no program");
    return;
  }
  // Set once, outside the timing: the loop holds calvix_run and nothing else, so the gap to
  // bmrun's time is what setting the variables costs.
  calvix_setdouble(e, "x", 1.5);
  calvix_setdouble(e, "y", 2.5);
  calvix_result r;
  long a = alloccount();
  for (auto _ : st) benchmark::DoNotOptimize(calvix_run(p, &r));
  countallocs(&st, a);
  calvix_progfree(p);
  calvix_free(e);
}

// The way before programs: the same values set by name, then the text
// evaluated.
static void bmeval(benchmark::State &st, const progcase *c) {
  calvix_engine *e;
  if (calvix_new(nullptr, &e) != 0) {
    st.SkipWithError("no engine");
    return;
  }
  calvix_result r;
  long i = 0, a = alloccount();
  for (auto _ : st) {
    double x = xval(i++);
    // The names are passed as text on every pass, where bmrun uses handles found once.
    calvix_setdouble(e, "x", x);
    if (c->y) calvix_setdouble(e, "y", yval(x));
    benchmark::DoNotOptimize(calvix_evaln(e, c->text.data(), c->text.size(), &r));
  }
  countallocs(&st, a);
  calvix_free(e);
}

// One evaluation of the text with nothing set: what compiling is held to.
static void bmeval1(benchmark::State &st, const progcase *c) {
  calvix_engine *e;
  if (calvix_new(nullptr, &e) != 0) {
    st.SkipWithError("no engine");
    return;
  }
  // Set before the loop, so the evaluation alone is timed; printprograms divides the compile time
  // by this one.
  calvix_setdouble(e, "x", 1.5);
  calvix_setdouble(e, "y", 2.5);
  calvix_result r;
  for (auto _ : st) benchmark::DoNotOptimize(calvix_evaln(e, c->text.data(), c->text.size(), &r));
  calvix_free(e);
}

// Each pass compiles the text and frees the program again, so the time covers both and programs do
// not pile up over the run.
static void bmcompile(benchmark::State &st, const progcase *c) {
  calvix_engine *e;
  if (calvix_new(nullptr, &e) != 0) {
    st.SkipWithError("no engine");
    return;
  }
  for (auto _ : st) {
    calvix_program *p;
    benchmark::DoNotOptimize(calvix_compile(e, c->text.data(), c->text.size(), &p));
    calvix_progfree(p);
  }
  calvix_free(e);
}

#ifdef CALVIX_MUPARSER
// muparser's compiled Eval: the text parsed once, its variables bound to
// the caller's doubles, which are set before each Eval. muparser has no
// "%", so it gets one with the engine's meaning on doubles (fmod).
static mu::value_type mufmod(mu::value_type a, mu::value_type b) { return std::fmod(a, b); }

static void bmmu(benchmark::State &st, const progcase *c) {
  mu::Parser p;
  double x = 1.5, y = 2.5;
  try {
    p.DefineVar("x", &x);
    p.DefineVar("y", &y);
    // "%" gets the priority of * and /, so 1+7%4 is 1+3 = 4 and not 8%4 = 0.
    p.DefineOprt("%", mufmod, mu::prMUL_DIV);
    p.SetExpr(c->text);
    // muparser parses at the first Eval, not in SetExpr: this call keeps the parse out of the
    // timed loop and lets a bad text throw inside the try.
    p.Eval();
  } catch (mu::Parser::exception_type &ex) {
    st.SkipWithError(ex.GetMsg().c_str());
    return;
  }
  long i = 0, a = alloccount();
  for (auto _ : st) {
    // The parser holds the addresses of x and y, so a plain assignment is all the next Eval needs.
    x = xval(i++);
    if (c->y) y = yval(x);
    benchmark::DoNotOptimize(p.Eval());
  }
  countallocs(&st, a);
}
#endif

// The names are the keys printprograms looks up, so a suffix changed here has to change there too.
// Each benchmark keeps &c until it runs, after this function has returned.
void regprograms() {
  for (const progcase &c : progcases()) {
    benchmark::RegisterBenchmark((c.name + "/run").c_str(), bmrun, &c);
    benchmark::RegisterBenchmark((c.name + "/run-only").c_str(), bmrunonly, &c);
    benchmark::RegisterBenchmark((c.name + "/eval").c_str(), bmeval, &c);
    benchmark::RegisterBenchmark((c.name + "/eval1").c_str(), bmeval1, &c);
    benchmark::RegisterBenchmark((c.name + "/compile").c_str(), bmcompile, &c);
#ifdef CALVIX_MUPARSER
    benchmark::RegisterBenchmark((c.name + "/mu-eval").c_str(), bmmu, &c);
#endif
  }
}

void printprograms(collector &t, FILE *out) {
  auto cell = [](const median *m) {
    char b[32];
    if (!m) return std::string("-");
    // One decimal below 100 ns, none from there on: 42.37 prints as 42.4 and 250.4 as 250.
    std::snprintf(b, sizeof b, m->ns < 100 ? "%.1f" : "%.0f", m->ns);
    return std::string(b);
  };
  // Above 1 means a took longer: 50 ns against 40 gives 1.25. A missing median, or a divisor of
  // zero, gives a dash.
  auto ratio = [](const median *a, const median *b) {
    char s[32];
    if (!a || !b || b->ns <= 0) return std::string("-");
    std::snprintf(s, sizeof s, "%.2f", a->ns / b->ns);
    return std::string(s);
  };
  auto allocs = [](const median *m) {
    char b[32];
    if (!m) return std::string("-");
    std::snprintf(b, sizeof b, "%.1f", m->allocs);
    // An exact zero prints as a bare "0", so an average such as 0.04, which rounds to "0.0", can
    // still be told from no allocations.
    return m->allocs == 0 ? std::string("0") : std::string(b);
  };
  std::fprintf(out, "\nCompiled programs, the variables set by handle (calvix_hsetdouble) before each run, beside\n");
  std::fprintf(out, "muparser's compiled Eval with its variables bound; CPU ns per run.\n\n");
  std::fprintf(out, "| text | run | run alone | muparser Eval | run / Eval | run alone / Eval | set by name + eval | compile | compile / eval | allocs run |\n");
  std::fprintf(out, "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  for (const progcase &c : progcases()) {
    const median *run = t.find(c.name + "/run"), *only = t.find(c.name + "/run-only"), *mu = t.find(c.name + "/mu-eval");
    const median *ev = t.find(c.name + "/eval"), *ev1 = t.find(c.name + "/eval1"), *co = t.find(c.name + "/compile");
    // Labels hold at most 36 characters of text: a longer one is cut to 33 plus the three dots.
    std::string label = c.name + " `" + (c.text.size() > 36 ? c.text.substr(0, 33) + "..." : c.text) + "`";
    std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", label.c_str(), cell(run).c_str(),
                 cell(only).c_str(), cell(mu).c_str(), ratio(run, mu).c_str(), ratio(only, mu).c_str(),
                 cell(ev).c_str(), cell(co).c_str(), ratio(co, ev1).c_str(), allocs(run).c_str());
  }
}
