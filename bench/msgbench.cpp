// SPDX-License-Identifier: MIT
// The control's messages through the stand-in host, as a host program runs
// them: libcalvix.so loaded by the stand-in loader, its engine reached only
// through the library's exports.
#include <benchmark/benchmark.h>

#include "benches.h"
#include "countalloc.h"
#include "formulas.h"

#ifdef CALVIX_LIBRARY
#include "msgworld.h"

// The texts the messages evaluate: f3, a formula of the ordinary kind,
// and f3 assigned to a variable, which every evaluation of a message runs.
static const std::string &msgtext(bool fWrites) {
  static const std::string plain = formulas()[2].text, writes = assigning().text;
  return fWrites ? writes : plain;
}

// The host's own delivery is part of the cost: host_ctl_send is how the
// host hands a message to the control procedure.
//
// In the design environment the window is invalidated before every
// message, so that each one paints the whole picture: the first message
// leaves the window valid, and a valid window's repaint copies nothing, so
// without this the rows would show only the host working out an empty
// clip. Marking the window invalid is a small part of what the painting
// then costs (docs/performance.md has both in instructions).
static void bmmsg(benchmark::State &st, bool fRuntime, USHORT msg, bool fWrites) {
  msgworld w(fRuntime, msgtext(fWrites).c_str());
  if (!w.ctl) {
    st.SkipWithError(host_error());
    return;
  }
  USHORT wp = msgwp(msg);
  HWND repaint = fRuntime ? 0 : host_ctl_hwnd(w.ctl);
  long a = alloccount();
  for (auto _ : st) {
    if (repaint) host_invalidate(repaint, nullptr);
    benchmark::DoNotOptimize(host_ctl_send(w.ctl, msg, wp, 0));
  }
  countallocs(&st, a);
}

typedef float (*exprfn)(const char *);
static exprfn libexpres;

// The library's own EXPRES, the one the control calls.
static void bmlibexpres(benchmark::State &st, bool fWrites) {
  const char *s = msgtext(fWrites).c_str();
  long a = alloccount();
  for (auto _ : st) benchmark::DoNotOptimize(libexpres(s));
  countallocs(&st, a);
}

void regmessages() {
  // Held for the whole run, so the worlds' loads and unloads never close it.
  HINSTANCE lib = LoadLibrary16(CALVIX_LIBRARY);
  if (lib) libexpres = reinterpret_cast<exprfn>(GetProcAddress16(lib, "EXPRES"));
  if (!libexpres) return;
  const USHORT get = VBM_GETPROPERTY, set = VBM_SETPROPERTY, paint = WM_PAINT;
  benchmark::RegisterBenchmark("msg/EXPRES", bmlibexpres, false);
  benchmark::RegisterBenchmark("msg/get", bmmsg, true, get, false);
  benchmark::RegisterBenchmark("msg/set", bmmsg, true, set, false);
  benchmark::RegisterBenchmark("msg/paint", bmmsg, true, paint, false);
  benchmark::RegisterBenchmark("msg/get-design", bmmsg, false, get, false);
  benchmark::RegisterBenchmark("msg/set-design", bmmsg, false, set, false);
  benchmark::RegisterBenchmark("msg/EXPRES-x", bmlibexpres, true);
  benchmark::RegisterBenchmark("msg/get-x", bmmsg, true, get, true);
  benchmark::RegisterBenchmark("msg/set-x", bmmsg, true, set, true);
}
#else
void regmessages() {}
#endif
