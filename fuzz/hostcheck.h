// SPDX-License-Identifier: MIT
// What the fuzz targets over the host share: the load that keeps the
// library mapped, the counts of live objects (windows, DCs, bitmaps,
// strings, forms, controls, clients, modules) as they stood once the
// control was loaded, the checks that nothing leaked and nothing misused
// the platform, and an input cut into records.
#pragma once
#include <string_view>

#include "fuzzcheck.h"
#include "host.h"

inline LONG hostbase[HOSTCOUNT_CONTROLS + 1];

// One load held for the whole run keeps the library mapped: the sessions
// come and go, and coverage counters must not be unmapped under libFuzzer.
inline void holdlibrary(const char *path) {
  FUZZCHECK(LoadLibrary16(path) != 0, "%s: %s", path, host_error());
}

// Called once the control is loaded, before the first input.
inline void keepcounts() {
  for (int i = 0; i <= HOSTCOUNT_CONTROLS; i++) hostbase[i] = host_count(i);
}

inline void checkcounts(const char *when) {
  for (int i = 0; i <= HOSTCOUNT_CONTROLS; i++)
    FUZZCHECK(host_count(i) == hostbase[i], "%s: count %d is %ld, was %ld", when, i, static_cast<long>(host_count(i)),
              static_cast<long>(hostbase[i]));
}

inline void checkwarnings() {
  LONG n = host_warn_count();
  FUZZCHECK(n == 0, "%ld warnings, the first: %s", static_cast<long>(n), host_warn_at(0));
}

// The input up to the next `end` byte, taken off it with that byte; the
// last record needs no end.
inline std::string_view nextrec(std::string_view &in, char end) {
  size_t at = in.find(end);
  std::string_view rec = in.substr(0, at);
  in.remove_prefix(at == in.npos ? in.size() : at + 1);
  return rec;
}
