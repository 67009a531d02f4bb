// SPDX-License-Identifier: MIT
// Opening a large form through the stand-in host, as the design
// environment does when the user opens a form file: every control created,
// its properties set (each set evaluates and paints), in one call. The
// file is written once; each iteration reads it into a new form, and the
// form is closed again outside the timing.
#include <benchmark/benchmark.h>

#include "benches.h"

#ifdef CALVIX_LIBRARY
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host.h"

// n controls in rows across a 4096 x 4096 form, each with a formula of its own.
static std::string writeform(int n) {
  const char *tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/calvix-formbench-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return "";
  std::string s = "Begin Form Big\n   Width = 4096\n   Height = 4096\n";
  for (int i = 0; i < n; i++) {
    s += "   Begin Calvix C" + std::to_string(i) + "\n";
    s += "      Left = " + std::to_string(i % 146 * 28) + "\n";
    s += "      Top = " + std::to_string(i / 146 * 28 % 4096) + "\n";
    s += "      StrInput = \"x = " + std::to_string(i) + ", x*2 + 1\"\n";
    s += "   End\n";
  }
  s += "End\n";
  bool ok = write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
  close(fd);
  if (!ok) unlink(path.c_str());
  return ok ? path : "";
}

static void bmload(benchmark::State &st, int n) {
  std::string path = writeform(n);
  HCLIENT c = host_client_new(0);
  if (path.empty() || !host_client_loadctl(c, CALVIX_LIBRARY)) {
    st.SkipWithError(path.empty() ? "cannot write the form file" : host_error());
  } else {
    for (auto _ : st) {
      HFORM f = host_form_load(c, path.c_str());
      if (!f) {
        st.SkipWithError(host_error());
        break;
      }
      st.PauseTiming();
      host_form_destroy(f);
      st.ResumeTiming();
    }
  }
  host_client_end(c);
  if (!path.empty()) unlink(path.c_str());
}

void regforms() {
  for (int n : {1000, 10000})
    benchmark::RegisterBenchmark(("form/load" + std::to_string(n)).c_str(), bmload, n);
}
#else
void regforms() {}
#endif
