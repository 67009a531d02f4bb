// Errors, warnings, the call trace, the message log, fault switches, counts
// and the object lookups everything else uses.
#include <cstdarg>
#include <cstdio>

#include "state.h"

namespace standin {

constinit state *stp = nullptr;

constexpr size_t errbytes = 512;  // the longest reason kept

state &stmake() {
  static state s;
  stp = &s;
  // Room for the longest reason now, so that setting one never allocates:
  // the reason for running out of memory must still get through.
  s.error.reserve(errbytes);
  return s;
}

WORD handles::alloc(kind k) {
  if (taken >= 0x10000 - 32 - (k == kind::window ? spare : 0)) return 0;
  for (unsigned tries = 0; tries < 0x10000; ++tries) {
    WORD h = next;
    next = next == 0xFFFF ? 32 : static_cast<WORD>(next + 1);
    if (h >= 32 && used[h] == kind::none) {
      used[h] = k;
      ++taken;
      return h;
    }
  }
  return 0;
}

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
  if (!st().traceon || st().trace.size() >= maxlines) return;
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

template <class M>
static auto *lookup(M &m, typename M::key_type h) {
  auto it = m.find(h);
  return it == m.end() ? nullptr : it->second.get();
}

client *findclient(HCLIENT h) { return lookup(st().clients, h); }
form *findform(HFORM h) { return lookup(st().forms, h); }
control *findctl(HCTL h) { return lookup(st().ctls, h); }

bool sameword(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string namekey(const std::string &s) {
  std::string k = s;
  for (char &c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}

}  // namespace standin

using namespace standin;

STANDIN_API const char *host_error(void) { return st().error.c_str(); }

STANDIN_API LONG host_count(INT what) {
  state &s = st();
  switch (what) {
    case HOSTCOUNT_WINDOWS: return static_cast<LONG>(s.windows.size());
    case HOSTCOUNT_DCS: return static_cast<LONG>(s.dcs.size());
    case HOSTCOUNT_BITMAPS: return static_cast<LONG>(s.bitmaps.size() - (s.stockbmp ? 1 : 0));
    case HOSTCOUNT_STRINGS: return static_cast<LONG>(s.strings.size());
    case HOSTCOUNT_MODULES: return static_cast<LONG>(s.modules.size());
    case HOSTCOUNT_CLIENTS: return static_cast<LONG>(s.clients.size());
    case HOSTCOUNT_FORMS: return static_cast<LONG>(s.forms.size());
    case HOSTCOUNT_CONTROLS: return static_cast<LONG>(s.ctls.size());
    default: return -1;
  }
}

STANDIN_API void host_log_enable(BOOL on) { st().logon = on != 0; }
STANDIN_API void host_log_clear(void) { st().log.clear(); }
STANDIN_API LONG host_log_count(void) { return static_cast<LONG>(st().log.size()); }
STANDIN_API const hostmsg *host_log_at(LONG i) {
  auto &l = st().log;
  return i >= 0 && static_cast<size_t>(i) < l.size() ? &l[static_cast<size_t>(i)] : nullptr;
}
STANDIN_API void host_log_hook(HOSTHOOK hook, void *ctx) {
  st().hook = hook;
  st().hookctx = ctx;
}

STANDIN_API void host_trace_enable(BOOL on) { st().traceon = on != 0; }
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
  if (fault > 0 && fault < 8) st().faults[fault] = on != 0;
}
