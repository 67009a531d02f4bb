// SPDX-License-Identifier: MIT
// Errors, warnings, the call trace, the message log and the fault switches.
#include "diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin {

// Keeps what tests and callers can observe of the library: the last failure reason, bounded lists
// of warnings, trace lines and logged messages, and the switches that turn recording on. Library
// code reports through fail, warn, traceline and logadd, and the exported functions at the end
// read, clear and switch the same buffers. Entries are appended in order and read by index, so a
// clear makes earlier indexes and returned pointers stale.
constinit switches sw;

namespace {
// All of them need no building: a control library's static constructor
// may fail a call before this library's own have run. The reason has
// room for the longest one, so that setting it never allocates: the
// reason for running out of memory must still get through.
constinit char error[errbytes];
STANDIN_CONSTINIT std::vector<hostmsg> msglog;
STANDIN_CONSTINIT std::vector<std::string> tracelines, warnlines;
}  // namespace

bool fail(const char *fmt, ...) noexcept {
  // Formatting goes to a local buffer first because an argument may point into error itself, as
  // when an old reason is wrapped in a longer one.
  char buf[errbytes];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::memcpy(error, buf, sizeof error);
  return false;
}

void failcaught() noexcept {
  try {
    // Throws the exception in flight again so that the clauses below can sort it by type. Call
    // this only inside a catch handler: with no exception in flight, the bare throw ends the
    // program.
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
  // When the list is full the newest warning is dropped, so the earliest ones, nearest the cause,
  // stay.
  if (warnlines.size() >= maxlines) return;
  va_list ap;
  va_start(ap, fmt);
  keepline(warnlines, fmt, ap);
  va_end(ap);
}

void traceline(const char *fmt, ...) noexcept {
  if (!sw.traceon || tracelines.size() >= maxlines) return;
  va_list ap;
  va_start(ap, fmt);
  keepline(tracelines, fmt, ap);
  va_end(ap);
}

LONG logadd(const hostmsg &m) noexcept {
  if (msglog.size() >= 1000000) return -1;
  try {
    msglog.push_back(m);
  } catch (...) {
    return -1;
  }
  return static_cast<LONG>(msglog.size() - 1);
}

void logresult(LONG i, LONG result) {
  // The log may have been cleared between logadd and this call, so the index is checked against
  // the present size.
  if (i >= 0 && static_cast<size_t>(i) < msglog.size()) msglog[static_cast<size_t>(i)].result = result;
}

void diagreset() {
  error[0] = 0;
  sw.logon = sw.traceon = false;
  msglog.clear();
  tracelines.clear();
  warnlines.clear();
  sw.hook = nullptr;
  sw.hookctx = nullptr;
  for (bool &f : sw.faults) f = false;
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
    // Unlisted messages share one word, so the result is never null and can go straight into a %s.
    default: return "message";
  }
}

}  // namespace standin

using namespace standin;
using standin::error;

// This is the one shared buffer: the next failure overwrites it, so a caller that needs the text
// longer must copy it.
STANDIN_API const char *host_error(void) { return error; }

STANDIN_API void host_log_enable(BOOL on) { sw.logon = on != 0; }
STANDIN_API void host_log_clear(void) { msglog.clear(); }
STANDIN_API LONG host_log_count(void) { return static_cast<LONG>(msglog.size()); }
// The pointer leads into the vector, so it holds only until the next entry is added or the log is
// cleared.
STANDIN_API const hostmsg *host_log_at(LONG i) {
  auto &l = msglog;
  return i >= 0 && static_cast<size_t>(i) < l.size() ? &l[static_cast<size_t>(i)] : nullptr;
}
STANDIN_API void host_log_hook(HOSTHOOK hook, void *ctx) {
  sw.hook = hook;
  sw.hookctx = ctx;
}

STANDIN_API void host_trace_enable(BOOL on) { sw.traceon = on != 0; }
STANDIN_API void host_trace_clear(void) { tracelines.clear(); }
STANDIN_API LONG host_trace_count(void) { return static_cast<LONG>(tracelines.size()); }
STANDIN_API const char *host_trace_at(LONG i) {
  auto &t = tracelines;
  return i >= 0 && static_cast<size_t>(i) < t.size() ? t[static_cast<size_t>(i)].c_str() : nullptr;
}

STANDIN_API LONG host_warn_count(void) { return static_cast<LONG>(warnlines.size()); }
STANDIN_API const char *host_warn_at(LONG i) {
  auto &w = warnlines;
  return i >= 0 && static_cast<size_t>(i) < w.size() ? w[static_cast<size_t>(i)].c_str() : nullptr;
}
STANDIN_API void host_warn_clear(void) { warnlines.clear(); }

STANDIN_API void host_fault(INT fault, BOOL on) {
  // Slot 0 is refused here and in faulty() alike, so usable fault numbers run from 1 to 7.
  if (fault > 0 && fault < 8) sw.faults[fault] = on != 0;
}
