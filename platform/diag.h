// SPDX-License-Identifier: MIT
// Reporting: the reason a call failed, warnings of a control's misuse, the
// call trace, the message log, the fault switches, and the one guard at
// the C interface. The buffers behind them are diag.cpp's own. Internal
// to libstandin.so.
#pragma once
#include <cstddef>
#include <version>

#include "host.h"

namespace standin {

// The switches of what tests observe: the trace, the message log and its
// hook, the faults. Every USER, GDI and host call tests one or two of them,
// so they live outside the state, at a fixed place that needs no building:
// testing one is a single load, with no test that the state exists.
struct switches {
  bool logon = false, traceon = false;
  HOSTHOOK hook = nullptr;
  void *hookctx = nullptr;
  bool faults[8] = {};
};
extern constinit switches sw;

// constinit for an object holding a std::vector, where the C++ library's
// vector can be built at compile time (C++20's constexpr vector; libc++ 13,
// as the WebAssembly build uses, has not). Without it the object is built
// before main like any other, which is soon enough there: a statically
// linked control announces itself without a constructor, so no platform
// call runs before main.
#if defined(__cpp_lib_constexpr_vector)
#define STANDIN_CONSTINIT constinit
#else
#define STANDIN_CONSTINIT
#endif


constexpr size_t errbytes = 512;  // the longest reason kept

// None of these throws: out of memory, a warning or trace line is lost.
bool fail(const char *fmt, ...) noexcept __attribute__((format(printf, 1, 2)));  // sets host_error, false
void warn(const char *fmt, ...) noexcept __attribute__((format(printf, 1, 2)));
void traceline(const char *fmt, ...) noexcept __attribute__((format(printf, 1, 2)));
inline bool tracing() { return sw.traceon; }
// A trace point costs one inline test while tracing is off: no call, and
// its arguments are not even evaluated (a variadic call would pay its entry,
// saving the vector registers, on every USER, GDI and host call). A macro,
// because a variadic function that forwards its arguments is never inlined;
// traceline keeps the format checked. Arguments must have no side effects.
#define tracef(...) (::standin::tracing() ? ::standin::traceline(__VA_ARGS__) : void())
// Whether anything watches the calls: the trace, the message log or a hook.
inline bool watched() { return sw.traceon || sw.logon || sw.hook; }
inline bool faulty(int f) { return f > 0 && f < 8 && sw.faults[f]; }
const char *msgname(USHORT msg);

// The message log: an entry added (its index, or -1 when it is full or
// out of memory, the delivery it logs going on), the result noted in
// entry i (nothing for -1).
LONG logadd(const hostmsg &m) noexcept;
void logresult(LONG i, LONG result);
// Everything back as at load: no reason, no lines, no entries, every
// switch off.
void diagreset();

// The one guard at the C interface: an entry runs its body through it, so
// no exception (out of memory above all) reaches a caller that cannot
// catch it; the entry fails instead, with the reason in host_error().
void failcaught() noexcept;  // the reason of the exception being handled
template <class R, class F>
R guard(R failed, F &&body) noexcept {
  try {
    return body();
  } catch (...) {
    failcaught();
    return failed;
  }
}
template <class F>
void guard(F &&body) noexcept {
  try {
    body();
  } catch (...) {
    failcaught();
  }
}

}  // namespace standin
