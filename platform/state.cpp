// SPDX-License-Identifier: MIT
// The platform's one state: built on first use, counted, and reset.
#include <algorithm>
#include <vector>

#include "state.h"

#include "client.h"
#include "diag.h"
#include "gdi.h"
#include "handles.h"

namespace standin {

// Builds the shared state on demand, reports how many objects of a kind it holds, and empties it
// again. A reset ends clients first, then unloads modules, and only then counts what remains as
// leaks before discarding it. The state object itself survives a reset and is reused.
constinit state *stp = nullptr;

state &stmake() {
  static state s;
  stp = &s;
  return s;
}

}  // namespace standin

using namespace standin;

STANDIN_API LONG host_count(INT what) {
  state &s = st();
  switch (what) {
    case HOSTCOUNT_WINDOWS: return static_cast<LONG>(s.windows.size());
    case HOSTCOUNT_DCS: return static_cast<LONG>(dcs.size());
    // The stock bitmap sits in the map too but is left out of the count: 3 entries with a stock
    // one give 2.
    case HOSTCOUNT_BITMAPS: return static_cast<LONG>(s.bitmaps.size() - (dcs.stock ? 1 : 0));
    case HOSTCOUNT_STRINGS: return static_cast<LONG>(s.strings.size());
    case HOSTCOUNT_MODULES: return static_cast<LONG>(s.modules.size());
    case HOSTCOUNT_CLIENTS: return static_cast<LONG>(s.clients.size());
    case HOSTCOUNT_FORMS: return static_cast<LONG>(s.forms.size());
    case HOSTCOUNT_CONTROLS: return static_cast<LONG>(s.ctls.size());
    default: return -1;
  }
}

static LONG reset(void) {
  state &s = st();
  if (s.depth > 0) return fail("not while a control is handling a message"), -1;
  // The handles are copied first because ending a client may change the map; each is looked up
  // again before use.
  for (HCLIENT h : [&] {
         std::vector<HCLIENT> v;
         for (auto &[k, c] : s.clients) v.push_back(k);
         return v;
       }())
    if (client *c = findclient(h)) clientend(*c);
  while (!s.modules.empty()) {
    HINSTANCE h = s.modules.begin()->first;
    // With the count forced to 1, one FreeLibrary16 is the last release, however often the module
    // was loaded.
    s.modules.begin()->second->refs = 1;
    FreeLibrary16(h);
  }
  // Must precede the clearing below: 1 DC and 2 strings left over return 3.
  LONG leaks = static_cast<LONG>(dcs.size() + s.strings.size() + s.windows.size()) + host_count(HOSTCOUNT_BITMAPS);
  for (unsigned h = 0; h < hs.used.size(); ++h)
    if (hs.used[h] == kind::dc) dcfree(static_cast<HDC>(h));
  s.strings.clear();
  last.hsz = 0;
  last.text = nullptr;
  // Handles are released while the map still lists them; the stock bitmap keeps both handle and
  // entry.
  for (auto &[h, b] : s.bitmaps)
    if (h != dcs.stock) hs.release(h);
  std::erase_if(s.bitmaps, [&](const auto &kv) { return kv.first != dcs.stock; });
  for (auto &[h, w] : s.windows) hs.release(h);
  s.windows.clear();
  s.forms.clear();
  ctlforget();
  s.ctls.clear();
  s.current = 0;
  s.starting = 0;
  diagreset();
  return leaks;
}

STANDIN_API LONG host_reset(void) {
  return guard(LONG(-1), [&] { return reset(); });
}
