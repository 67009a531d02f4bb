// SPDX-License-Identifier: MIT
// Threads calling EXPRES, CHKEXPR and MATSTRLEN at once, as a threaded
// script or a server does. The engine is one shared state by design; each
// evaluation must run whole before the next begins, so every thread gets
// the answers a lone caller would, no shared update is lost, and no draw
// of the random generator is lost or repeated.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "../freshengine.h"
#include "calvix.h"

namespace {

constexpr int nthreads = 8;
constexpr int rounds = 4000;

// Start every thread, then let them loose together, so the calls overlap.
template <class F>
void hammer(F body) {
  std::atomic<bool> go{false};
  std::vector<std::thread> ts;
  for (int t = 0; t < nthreads; t++)
    ts.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      body(t);
    });
  go = true;
  for (auto &th : ts) th.join();
}

}  // namespace

// Texts whose answers do not depend on the shared variables: valid, failing
// at each stage of the evaluation (so the recovery point is exercised), and
// long enough that evaluations overlap.
TEST(Threads, EveryCallerGetsItsOwnAnswers) {
  struct {
    const char *text;
    float value;
    short valid;
  } cases[] = {
      {"1+2*3", 7.0f, -1},
      {"(1", 0.0f, 0},
      {"2^10 - (7 % 4)", 1021.0f, -1},
      {"7 / 0", 0.0f, 0},
      {"sqrt(16) + abs(-2.5)", 6.5f, -1},
      {"sin(", 0.0f, 0},
      {"len(cat(abc, defgh))", 8.0f, -1},
      {"((((((((((1))))))))))) ", 0.0f, 0},
      {"pi * 0 + 42", 42.0f, -1},
  };
  std::string longtext = "0";
  for (int i = 0; i < 1000; i++) longtext += "+1";
  std::atomic<int> wrong{0};
  hammer([&](int t) {
    for (int r = 0; r < rounds; r++) {
      const auto &c = cases[(r + t) % std::size(cases)];
      if (EXPRES(c.text) != c.value || CHKEXPR(c.text) != c.valid) wrong++;
      if (MATSTRLEN(longtext.c_str()) != longtext.size()) wrong++;
      if (r % 64 == 0 && EXPRES(longtext.c_str()) != 1000.0f) wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

// Every evaluation of "n = n + 1" reads and writes the one shared n; were two
// to overlap, an increment would be lost. CHKEXPR evaluates too.
TEST(Threads, NoSharedUpdateIsLost) {
  hammer([](int) {
    for (int r = 0; r < rounds; r++) {
      EXPRES("n = n + 1");
      CHKEXPR("m = m + 2");
    }
  });
  EXPECT_EQ(EXPRES("n"), static_cast<float>(nthreads * rounds));
  EXPECT_EQ(EXPRES("m"), static_cast<float>(2 * nthreads * rounds));
}

// A program of the process-wide engine, shared by every thread (its run
// takes the engine's lock), and one of each thread's own beside the
// exports: no update is lost either way.
TEST(Threads, ProgramsOnTheSharedEngine) {
  calvix_program *shared = nullptr;
  ASSERT_EQ(calvix_compile(nullptr, "n = n + 1", 9, &shared), 0);
  hammer([shared](int) {
    calvix_program *own = nullptr;
    calvix_compile(calvix_shared(), "m = m + 2", 9, &own);
    calvix_result r;
    for (int k = 0; k < rounds; k++) {
      calvix_run(shared, &r);
      calvix_run(own, &r);
      EXPRES("q = q + 1");
    }
    calvix_progfree(own);
  });
  calvix_progfree(shared);
  EXPECT_EQ(EXPRES("n"), static_cast<float>(nthreads * rounds));
  EXPECT_EQ(EXPRES("m"), static_cast<float>(2 * nthreads * rounds));
  EXPECT_EQ(EXPRES("q"), static_cast<float>(nthreads * rounds));
}

// The generator's draws, taken by all threads together, are exactly the
// first draws of its sequence (state 1 at load, the usual 214013/2531011
// congruence, bits 16-30 out), each once.
TEST(Threads, RandomDrawsAreNeitherLostNorRepeated) {
  std::vector<std::vector<int>> got(nthreads);
  hammer([&](int t) {
    for (int r = 0; r < rounds; r++) got[t].push_back(static_cast<int>(EXPRES("rnd(32767)")));
  });
  std::vector<int> all, want;
  for (auto &g : got) all.insert(all.end(), g.begin(), g.end());
  uint32_t s = 1;
  for (int i = 0; i < nthreads * rounds; i++) {
    s = s * 214013u + 2531011u;
    want.push_back(static_cast<int>((s >> 16) & 32767u));
  }
  std::sort(all.begin(), all.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(all, want);
}

// Names created from many threads at once: the table still holds exactly
// ten, and the eleventh is refused for everyone.
TEST(Threads, TheTableFillsOnceAndStaysConsistent) {
  const char *names[] = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"};
  std::atomic<int> refused{0};
  hammer([&](int t) {
    for (int r = 0; r < rounds / 8; r++)
      if (!CHKEXPR(names[(t + r) % 8])) refused++;
  });
  // Six of the eight names fit beside the four constants; the first six
  // created stay, the other two are refused every time they are read.
  int present = 0;
  for (const char *n : names) present += CHKEXPR(n) ? 1 : 0;
  EXPECT_EQ(present, 6);
  EXPECT_GT(refused.load(), 0);
  EXPECT_EQ(CHKEXPR("pi"), -1);
}

// Eight threads on eight engines of their own and eight on the process-wide
// one, all at once. Each private engine gives exactly what a lone engine
// gives: its own variables, its own random sequence from the start, its
// own errors and spans; the shared one loses no update. Nothing of the
// engines is shared, so ThreadSanitizer sees no race, and the private
// threads never wait on the lock.
TEST(Threads, EnginesRunInParallelWithTheSharedOne) {
  constexpr int perthread = rounds / 4;
  const char *texts[] = {"x = x + 1", "rnd(32767)", "cat(ab, ltrim(xyz, 2))", "(1 +", "y = x * 2.5, y", "abc def"};
  // What a lone engine answers for the texts in turn, perthread times.
  std::vector<calvix_result> want;
  {
    calvix_engine *e = nullptr;
    ASSERT_EQ(calvix_new(nullptr, &e), 0);
    calvix_result r;
    for (int i = 0; i < perthread; i++)
      for (const char *t : texts) {
        calvix_eval(e, t, &r);
        want.push_back(r);
      }
    calvix_free(e);
  }
  std::vector<calvix_engine *> es(nthreads, nullptr);
  for (auto &e : es) ASSERT_EQ(calvix_new(nullptr, &e), 0);
  EXPRES("s = 0");
  std::atomic<int> wrong{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> ts;
  for (int t = 0; t < 2 * nthreads; t++)
    ts.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      if (t >= nthreads) {
        for (int i = 0; i < perthread; i++) EXPRES("s = s + 1");
        return;
      }
      calvix_result r;
      size_t k = 0;
      for (int i = 0; i < perthread; i++)
        for (const char *text : texts) {
          calvix_eval(es[t], text, &r);
          const calvix_result &w = want[k++];
          if (r.type != w.type || r.ival != w.ival || !(r.dval == w.dval) || r.error != w.error ||
              r.offset != w.offset || r.length != w.length)
            wrong++;
        }
    });
  go = true;
  for (auto &th : ts) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(EXPRES("s"), static_cast<float>(nthreads * perthread));
  for (auto e : es) calvix_free(e);
}
