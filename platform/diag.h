// SPDX-License-Identifier: MIT
// Reporting: the reason a call failed, warnings of a control's misuse, the
// call trace, the fault switches, and the one guard at the C interface.
// Internal to libstandin.so.
#pragma once
#include "state.h"

namespace standin {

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
