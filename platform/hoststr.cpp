// SPDX-License-Identifier: MIT
// Host strings, and VBDerefHsz, which a control calls on every property
// message to read its input.
#include "hoststr.h"

#include "diag.h"
#include "handles.h"

namespace standin {

HSZ strnew(const std::string &s) {
  state &t = st();
  std::string text = s;  // out of memory here or in the map, nothing is kept
  HSZ h = t.nexthsz++;
  if (t.nexthsz == 0) t.nexthsz = 0x10001;  // 32 bits of handles: only a wrap skips 0
  t.strings.emplace(h, std::move(text));
  return h;
}

void strfree(HSZ h) {
  if (h == last.hsz) last.hsz = 0, last.text = nullptr;
  st().strings.erase(h);
}

}  // namespace standin

using namespace standin;

STANDIN_API char *VBDerefHsz(HSZ hsz) {
  // No string reads as empty text, so the control always has something
  // zero-terminated to look at; the byte is rewritten in case it was not.
  if (hsz && hsz == last.hsz) return last.text;
  static char empty[1];
  empty[0] = 0;
  if (!hsz) return empty;
  state &s = st();
  auto it = s.strings.find(hsz);
  if (it == s.strings.end()) {
    warn("VBDerefHsz(%u): not a host string", hsz);
    return empty;
  }
  last.hsz = hsz;
  return last.text = it->second.data();
}
