// SPDX-License-Identifier: MIT
// Errors, warnings, the call trace, the message log and the fault switches.
#include <cstdarg>
#include <cstdio>

#include "diag.h"
#include "state.h"

namespace standin {

constinit switches sw;

bool fail(const char *fmt, ...) noexcept {
  char buf[errbytes];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  st().error.assign(buf);  // within the reserved room
  return false;
}

void failcaught() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    fail("out of memory");
  } catch (const std::length_error &) {
    fail("out of memory");
  } catch (const std::exception &e) {
    fail("internal error: %s", e.what());
  } catch (...) {
    fail("internal error");
  }
}

// Bounded, so a control that misbehaves in a loop can't eat the memory.
constexpr size_t maxlines = 100000;

static void keepline(std::vector<std::string> &to, const char *fmt, va_list ap) noexcept {
  char buf[errbytes];
  vsnprintf(buf, sizeof buf, fmt, ap);
  try {
    to.emplace_back(buf);
  } catch (...) {
  }
}

void warn(const char *fmt, ...) noexcept {
  if (st().warns.size() >= maxlines) return;
  va_list ap;
  va_start(ap, fmt);
  keepline(st().warns, fmt, ap);
  va_end(ap);
}

void traceline(const char *fmt, ...) noexcept {
  if (!sw.traceon || st().trace.size() >= maxlines) return;
  va_list ap;
  va_start(ap, fmt);
  keepline(st().trace, fmt, ap);
  va_end(ap);
}

const char *msgname(USHORT msg) {
  switch (msg) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_PAINT: return "WM_PAINT";
    case VBM_CREATED: return "VBM_CREATED";
    case VBM_INITIALIZE: return "VBM_INITIALIZE";
    case VBM_LOADED: return "VBM_LOADED";
    case VBM_GETPROPERTY: return "VBM_GETPROPERTY";
    case VBM_SETPROPERTY: return "VBM_SETPROPERTY";
    default: return "message";
  }
}

}  // namespace standin

using namespace standin;

STANDIN_API const char *host_error(void) { return st().error.c_str(); }

STANDIN_API void host_log_enable(BOOL on) { sw.logon = on != 0; }
STANDIN_API void host_log_clear(void) { st().log.clear(); }
STANDIN_API LONG host_log_count(void) { return static_cast<LONG>(st().log.size()); }
STANDIN_API const hostmsg *host_log_at(LONG i) {
  auto &l = st().log;
  return i >= 0 && static_cast<size_t>(i) < l.size() ? &l[static_cast<size_t>(i)] : nullptr;
}
STANDIN_API void host_log_hook(HOSTHOOK hook, void *ctx) {
  sw.hook = hook;
  sw.hookctx = ctx;
}

STANDIN_API void host_trace_enable(BOOL on) { sw.traceon = on != 0; }
STANDIN_API void host_trace_clear(void) { st().trace.clear(); }
STANDIN_API LONG host_trace_count(void) { return static_cast<LONG>(st().trace.size()); }
STANDIN_API const char *host_trace_at(LONG i) {
  auto &t = st().trace;
  return i >= 0 && static_cast<size_t>(i) < t.size() ? t[static_cast<size_t>(i)].c_str() : nullptr;
}

STANDIN_API LONG host_warn_count(void) { return static_cast<LONG>(st().warns.size()); }
STANDIN_API const char *host_warn_at(LONG i) {
  auto &w = st().warns;
  return i >= 0 && static_cast<size_t>(i) < w.size() ? w[static_cast<size_t>(i)].c_str() : nullptr;
}
STANDIN_API void host_warn_clear(void) { st().warns.clear(); }

STANDIN_API void host_fault(INT fault, BOOL on) {
  if (fault > 0 && fault < 8) sw.faults[fault] = on != 0;
}
