// SPDX-License-Identifier: MIT
// Collects every run of the benchmarks, keeps the medians, and prints them
// as one table with the ratios the goals are stated in.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct median {
  double ns = 0;      // CPU time per call
  double real = 0;    // wall time per call
  double allocs = 0;  // allocations per call
  int runs = 0;
};

// Passes the aggregate lines (or, with one repetition, the runs) on to the
// console reporter, which writes to stderr; stdout is left for the table.
class collector : public benchmark::ConsoleReporter {
 public:
  collector();
  void ReportRuns(const std::vector<Run> &runs) override;
  // The median of the benchmark called name, or null when it did not run.
  const median *find(const std::string &name);
  void print(FILE *out);

 private:
  std::map<std::string, std::vector<Run>> all_;
  std::map<std::string, median> medians_;
  bool done_ = false;
  void settle();
};
