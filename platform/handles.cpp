// SPDX-License-Identifier: MIT
// The handle table, and the lookups from a handle to its record.
#include "handles.h"

namespace standin {

constinit handles hs;
constinit lastfound last;

WORD handles::search(kind k) {
  // The count covers every kind, so a window is refused once 65536 - 32 - 256 = 65248 handles are
  // taken, whatever they name.
  if (taken >= limit(k)) return 0;
  // Enough tries to reach handle 65535 even from next = 0.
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

template <class M>
static auto *lookup(M &m, typename M::key_type h) {
  auto it = m.find(h);
  return it == m.end() ? nullptr : it->second.get();
}

client *findclient(HCLIENT h) { return lookup(st().clients, h); }
form *findform(HFORM h) { return lookup(st().forms, h); }
control *findctlmap(HCTL h) {
  control *c = lookup(st().ctls, h);
  // Only a hit is remembered; a miss leaves the earlier pair intact.
  if (c) {
    last.ctl = h;
    last.rec = c;
  }
  return c;
}

}  // namespace standin
