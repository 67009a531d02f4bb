// SPDX-License-Identifier: MIT
#include "table.h"

#include <algorithm>
#include <iostream>

#include "benches.h"
#include "formulas.h"
#include "varcases.h"

// Gathers benchmark results as they arrive and turns them into the Markdown tables of the final
// report. ReportRuns files each successful repetition under its benchmark's name and forwards a
// shortened list to the console; the first find or print call then reduces those repetitions to
// medians, once. Runs reported later no longer reach the tables, so printing has to wait until the
// benchmarks have finished. Rows are looked up by exact name, and a missing result shows as a dash
// or leaves its row or section out.
collector::collector() : benchmark::ConsoleReporter(OO_Tabular) { SetOutputStream(&std::cerr); }

// Takes two passes because whether plain runs are shown depends on an aggregate being anywhere in
// the same batch. Aggregates stay out of all_, since the medians are computed here from the
// repetitions; failed runs stay out too but still reach the console.
void collector::ReportRuns(const std::vector<Run> &runs) {
  std::vector<Run> shown;
  bool aggregates = false;
  for (const Run &r : runs) {
    if (r.run_type == Run::RT_Aggregate) aggregates = true;
    else if (!r.error_occurred) all_[r.run_name.str()].push_back(r);
  }
  for (const Run &r : runs)
    if (!aggregates || (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") || r.error_occurred)
      shown.push_back(r);
  benchmark::ConsoleReporter::ReportRuns(shown);
}

// Sorts its own copy, so the caller's order survives. The list must not be empty: settle meets
// this because a name enters all_ only together with a run. {3, 1, 2} gives 2 and {4, 1, 3, 2}
// gives (2 + 3) / 2 = 2.5.
static double mid(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of each benchmark's repetitions, whatever order random
// interleaving ran them in.
void collector::settle() {
  if (done_) return;
  done_ = true;
  for (auto &[name, runs] : all_) {
    std::vector<double> ns, real, al;
    for (const Run &r : runs) {
      // Both times come per iteration in the benchmark's own time unit, so the columns labelled ns
      // rely on that unit being nanoseconds.
      ns.push_back(r.GetAdjustedCPUTime());
      real.push_back(r.GetAdjustedRealTime());
      auto c = r.counters.find("allocs");
      al.push_back(c == r.counters.end() ? 0.0 : static_cast<double>(c->second.value));
    }
    // Each column gets its own median, so the CPU time, wall time and allocations of one entry may
    // stem from different repetitions. The order here follows the fields of median.
    medians_[name] = {mid(ns), mid(real), mid(al), static_cast<int>(runs.size())};
  }
}

// The pointer leads into medians_, which settle fills once, so it stays good as long as the
// collector does; print holds several at a time.
const median *collector::find(const std::string &name) {
  settle();
  auto i = medians_.find(name);
  return i == medians_.end() ? nullptr : &i->second;
}

// A cell: a time, a ratio, or a dash when a side is missing.
static std::string ns(const median *m) {
  if (!m) return "-";
  char b[32];
  if (m->ns < 100) std::snprintf(b, sizeof b, "%.1f", m->ns);
  else std::snprintf(b, sizeof b, "%.0f", m->ns);
  return b;
}
static std::string ratio(const median *a, const median *b) {
  // A zero divisor yields a dash too. Otherwise 150 over 60 prints 2.50 and 1234 over 100 prints
  // 12.
  if (!a || !b || b->ns <= 0) return "-";
  char s[32];
  double r = a->ns / b->ns;
  std::snprintf(s, sizeof s, r < 10 ? "%.2f" : "%.0f", r);
  return s;
}
static std::string allocs(const median *m) {
  if (!m) return "-";
  char b[32];
  // Zero is exact; muparser's counts are averages over the iterations.
  if (m->allocs == 0) return "0";
  // An average of 0.04 comes out as 0.0, which keeps it apart from the exact 0 above.
  std::snprintf(b, sizeof b, "%.1f", m->allocs);
  return b;
}

void collector::print(FILE *out) {
  settle();
  int reps = 0;
  for (auto &[name, m] : medians_) reps = std::max(reps, m.runs);
  std::fprintf(out, "\nCalvix one-shot evaluation: text in, value out. Medians of %d runs, CPU ns per call.\n\n", reps);
  std::fprintf(out, "| text | bytes | floor | EXPRES | x floor | muparser fresh | muparser reused | fresh / EXPRES | reused / EXPRES | allocs EXPRES | allocs muparser reused |\n");
  std::fprintf(out, "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  const median *ref = find("ref/EXPRES");
  for (const formula &f : formulas()) {
    const median *fl = find(f.name + "/floor"), *ex = find(f.name + "/EXPRES");
    const median *mf = find(f.name + "/mu-fresh"), *mr = find(f.name + "/mu-reused");
    // Texts over 24 bytes are cut to 21 plus three dots, so the formula in a label takes at most
    // 24; the bytes column still gives the full length.
    std::string label = f.name + " `" + (f.text.size() > 24 ? f.text.substr(0, 21) + "..." : f.text) + "`";
    std::fprintf(out, "| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", label.c_str(), f.text.size(),
                 ns(fl).c_str(), ns(ex).c_str(), ratio(ex, fl).c_str(), ns(mf).c_str(), ns(mr).c_str(),
                 ratio(mf, ex).c_str(), ratio(mr, ex).c_str(), allocs(ex).c_str(), allocs(mr).c_str());
  }
  std::fprintf(out, "\nInvalid texts against the valid `(1+2)` (ref): ");
  for (const formula &f : formulas())
    if (f.kind == INVALID) std::fprintf(out, "%s `%s` %s x ref; ", f.name.c_str(), f.text.c_str(), ratio(find(f.name + "/EXPRES"), ref).c_str());
  std::fprintf(out, "\n");

  const median *locked = find("f1/shared"), *bare = find("f1/private");
  if (locked && bare)
    std::fprintf(out, "\nThe exports' lock on f1: calvix_eval on the process-wide engine (locked) %s ns, on a private engine (no lock) %s ns, so the lock costs %.1f ns (%s x).\n",
                 ns(locked).c_str(), ns(bare).c_str(), locked->ns - bare->ns, ratio(locked, bare).c_str());
  std::fprintf(out, "\nA private engine (calvix_eval, the typed result) against EXPRES, per formula.\n\n");
  std::fprintf(out, "| text | EXPRES | private | private / EXPRES | allocs private |\n|---|--:|--:|--:|--:|\n");
  for (const formula &f : formulas()) {
    const median *ex = find(f.name + "/EXPRES"), *pr = find(f.name + "/private");
    std::fprintf(out, "| %s | %s | %s | %s | %s |\n", f.name.c_str(), ns(ex).c_str(), ns(pr).c_str(), ratio(pr, ex).c_str(),
                 allocs(pr).c_str());
  }

  std::fprintf(out, "\nReading one variable: the text alone, on an engine of the default ten names and on one of\n");
  std::fprintf(out, "4096 with 4000 other names made first (by calvix_setint); x is always the last name made.\n\n");
  std::fprintf(out, "| text | names made | EXPRES | private | allocs private |\n|---|--:|--:|--:|--:|\n");
  for (const varcase *c = varcases; c->name; c++) {
    const median *ex = find(std::string(c->name) + "/EXPRES"), *pr = find(std::string(c->name) + "/private");
    std::fprintf(out, "| %s `%s` | %d | %s | %s | %s |\n", c->name, c->text, c->fillers, ns(ex).c_str(), ns(pr).c_str(),
                 allocs(pr).c_str());
  }

  // The benchmark library names these rows with their settings appended.
  auto par = [this](int n, const char *kind) {
    // For n = 3 and private this looks up par3/private/iterations:1/manual_time; changing those
    // benchmark settings changes the name, and the row is no longer found.
    return find("par" + std::to_string(n) + "/" + kind + "/iterations:1/manual_time");
  };
  const median *par1 = par(1, "private");
  if (par1) {
    std::fprintf(out, "\nThreads at once, f3: each thread on an engine of its own, or all on the process-wide one\n");
    std::fprintf(out, "(EXPRES, one lock). Evaluations per microsecond of wall time, and x one thread.\n\n");
    std::fprintf(out, "| threads | private per us | x one thread | shared per us | x one thread |\n|--:|--:|--:|--:|--:|\n");
    const median *sh1 = par(1, "shared");
    for (int n = 1; n <= PARMAX; n++) {
      const median *pr = par(n, "private"), *sh = par(n, "shared");
      // Counts k * PARCALLS evaluations in one timed iteration; real is wall time in ns, hence /
      // 1000 for microseconds. Wall time is used because threads running side by side save that,
      // not CPU time. A missing row gives 0, which cell turns into a dash.
      auto rate = [](const median *m, int k) { return m && m->real > 0 ? k * double{PARCALLS} / (m->real / 1000) : 0.0; };
      auto cell = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", v);
        return std::string(v > 0 ? b : "-");
      };
      // The one-thread rates are the divisors for the x columns; a zero means there is no
      // baseline, so the cells below get 0 and show a dash.
      double r1 = rate(par1, 1), s1 = rate(sh1, 1);
      std::fprintf(out, "| %d | %s | %s | %s | %s |\n", n, cell(rate(pr, n)).c_str(),
                   cell(r1 > 0 ? rate(pr, n) / r1 : 0).c_str(), cell(rate(sh, n)).c_str(),
                   cell(s1 > 0 ? rate(sh, n) / s1 : 0).c_str());
    }
  }

  std::fprintf(out, "\nGrowth: the f5 pattern as one flat chain.\n\n");
  std::fprintf(out, "| terms | bytes | EXPRES ns | ns per byte | floor ns per byte | x floor | allocs |\n");
  std::fprintf(out, "|--:|--:|--:|--:|--:|--:|--:|\n");
  for (int n : {10, 100, 1000, 10000}) {
    std::string name = "chain" + std::to_string(n);
    const median *ex = find(name + "/EXPRES"), *fl = find(name + "/floor");
    // Derived from the term count, not measured: 10 terms make 71 bytes and 10000 make 70001, so
    // this must keep step with how the chain is built.
    size_t bytes = 7 * static_cast<size_t>(n) + 1;
    if (!ex) continue;
    // The floor figure is cut to four characters, not rounded: 3.456789 shows as 3.45.
    std::fprintf(out, "| %d | %zu | %s | %.2f | %s | %s | %s |\n", n, bytes, ns(ex).c_str(), ex->ns / static_cast<double>(bytes),
                 fl ? std::to_string(fl->ns / static_cast<double>(bytes)).substr(0, 4).c_str() : "-",
                 ratio(ex, fl).c_str(), allocs(ex).c_str());
  }

  const median *one = find("msg/EXPRES");
  if (one) {
    std::fprintf(out, "\nThe control through the stand-in host (libcalvix.so loaded as a host loads it).\n");
    std::fprintf(out, "A get-property message answers as two evaluations of the text, a set as four; the second of\n");
    std::fprintf(out, "each pair runs only when the first wrote (a variable, a new name, a random draw), since it\n");
    std::fprintf(out, "would otherwise give the same value. f3 writes nothing; `x = ` f3 writes every time.\n\n");
    std::fprintf(out, "| message | ns | x one EXPRES of its text | allocs |\n|---|--:|--:|--:|\n");
    // Each entry names the benchmark, the one it is divided by, and the row's text; the two
    // baselines are their own divisors and show 1.00 when measured.
    static const char *const rows[][3] = {
        {"msg/EXPRES", "msg/EXPRES", "one EXPRES of f3 through the library"},
        {"msg/get", "msg/EXPRES", "get-property (NumValue), compiled program, f3"},
        {"msg/set", "msg/EXPRES", "set-property (StrInput), compiled program, f3"},
        {"msg/paint", "msg/EXPRES", "WM_PAINT alone: the painting every property message also does"},
        {"msg/get-design", "msg/EXPRES", "get-property, design environment (paints the picture), f3"},
        {"msg/set-design", "msg/EXPRES", "set-property, design environment (paints the picture), f3"},
        {"msg/EXPRES-x", "msg/EXPRES-x", "one EXPRES of `x = ` f3 through the library"},
        {"msg/get-x", "msg/EXPRES-x", "get-property, compiled program, `x = ` f3 (two evaluations)"},
        {"msg/set-x", "msg/EXPRES-x", "set-property, compiled program, `x = ` f3 (four evaluations)"},
    };
    for (auto &r : rows) {
      const median *m = find(r[0]);
      std::fprintf(out, "| %s | %s | %s | %s |\n", r[2], ns(m).c_str(), ratio(m, find(r[1])).c_str(), allocs(m).c_str());
    }
  }

  // Times are in ns, so / 1e6 gives ms. With 20 ms for 1000 controls and 200 ms for 10000, the
  // 9000 extra controls cost 180 ms, or 20 us each.
  const median *small = find("form/load1000"), *big = find("form/load10000");
  if (small || big) {
    std::fprintf(out, "\nOpening a form file of 4096 x 4096 in the design environment: every control created, its StrInput set.\n\n");
    std::fprintf(out, "| controls | ms per form |\n|--:|--:|\n");
    for (auto [n, m] : {std::pair{1000, small}, std::pair{10000, big}})
      if (m) std::fprintf(out, "| load %d controls | %.1f |\n", n, m->ns / 1e6);
    // The surface is in both, so the difference is what the controls cost.
    if (small && big)
      std::fprintf(out, "\nEach control from the 1,001st to the 10,000th: %.1f us.\n", (big->ns - small->ns) / 9000 / 1e3);
  }
}
