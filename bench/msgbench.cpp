// The control's messages through the stand-in host, as a host program runs
// them: libcalvix.so loaded by the stand-in loader, its engine reached only
// through the library's exports.
#include <benchmark/benchmark.h>

#include "benches.h"
#include "countalloc.h"
#include "formulas.h"

#ifdef CALVIX_LIBRARY
#include "msgworld.h"

// The text the messages evaluate: f3, a formula of the ordinary kind.
static const formula &msgtext() { return formulas()[2]; }

// The host's own delivery is part of the cost: host_ctl_send is how the
// host hands a message to the control procedure.
//
// In the design environment the window is invalidated before every
// message, so that each one paints the whole picture: the first message
// leaves the window valid, and a valid window's repaint copies nothing, so
// without this the rows would show only the host working out an empty
// clip. Marking the window invalid is a small part of what the painting
// then costs (docs/performance.md has both in instructions).
static void bmmsg(benchmark::State &st, bool fRuntime, USHORT msg) {
  msgworld w(fRuntime, msgtext().text.c_str());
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
static void bmlibexpres(benchmark::State &st) {
  const char *s = msgtext().text.c_str();
  long a = alloccount();
  for (auto _ : st) benchmark::DoNotOptimize(libexpres(s));
  countallocs(&st, a);
}

void regmessages() {
  // Held for the whole run, so the worlds' loads and unloads never close it.
  HINSTANCE lib = LoadLibrary16(CALVIX_LIBRARY);
  if (lib) libexpres = reinterpret_cast<exprfn>(GetProcAddress16(lib, "EXPRES"));
  if (!libexpres) return;
  benchmark::RegisterBenchmark("msg/EXPRES", bmlibexpres);
  benchmark::RegisterBenchmark("msg/get", bmmsg, true, static_cast<USHORT>(VBM_GETPROPERTY));
  benchmark::RegisterBenchmark("msg/set", bmmsg, true, static_cast<USHORT>(VBM_SETPROPERTY));
  benchmark::RegisterBenchmark("msg/paint", bmmsg, true, static_cast<USHORT>(WM_PAINT));
  benchmark::RegisterBenchmark("msg/get-design", bmmsg, false, static_cast<USHORT>(VBM_GETPROPERTY));
  benchmark::RegisterBenchmark("msg/set-design", bmmsg, false, static_cast<USHORT>(VBM_SETPROPERTY));
}
#else
void regmessages() {}
#endif
