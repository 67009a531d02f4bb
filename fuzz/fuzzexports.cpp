// SPDX-License-Identifier: MIT
// The three exports on arbitrary bytes: EXPRES, CHKEXPR and MATSTRLEN, as a
// client calls them.
//
// The text (the input up to its first zero byte) is copied into a block of
// exactly its length plus the terminator, so AddressSanitizer stops any
// read past the terminator. Every input starts from the table as the
// process started it. Checked on every input: CHKEXPR answers -1 or 0;
// MATSTRLEN is the byte count modulo 65536; the table holds at most ten
// names; and, unless the text draws random numbers, EXPRES and CHKEXPR
// agree with the library's typed result on the same table: its value as
// the nearest float (0.0 for an error), -1 exactly when it is a value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "calvix.h"
#include "fuzzcheck.h"

namespace {

constexpr int VARNAMES = CALVIX_NAMES_DEFAULT;
int varcount() { return calvix_count(nullptr); }
void varreset() { calvix_reset(nullptr); }

// The conversion EXPRES makes, written out again from what it promises:
// the nearest float, infinities of their sign beyond the float range.
float asfloat(const calvix_result &v) {
  if (v.type == CALVIX_INT) return static_cast<float>(v.ival);
  if (v.type != CALVIX_DOUBLE) return 0.0f;
  if (std::fabs(v.dval) >= 0x1.ffffffp127) return v.dval > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(v.dval);
}

bool samefloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // A null text is the empty text: no crash, no value.
  FUZZCHECK(EXPRES(nullptr) == 0.0f && CHKEXPR(nullptr) == 0 && MATSTRLEN(nullptr) == 0, "null text");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const void *nul = std::memchr(data, 0, size);
  size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
  std::unique_ptr<char[]> text(new char[n + 1]);
  std::memcpy(text.get(), data, n);
  text[n] = 0;
  std::string_view t(text.get(), n);
  bool random = t.find("rnd") != t.npos || t.find("rand") != t.npos;

  varreset();
  float f = EXPRES(text.get());
  FUZZCHECK(varcount() <= VARNAMES, "%d names after EXPRES", varcount());
  varreset();
  short c = CHKEXPR(text.get());
  FUZZCHECK(c == -1 || c == 0, "CHKEXPR answered %d", c);
  FUZZCHECK(varcount() <= VARNAMES, "%d names after CHKEXPR", varcount());
  unsigned short len = MATSTRLEN(text.get());
  FUZZCHECK(len == static_cast<unsigned short>(n), "MATSTRLEN %u for %zu bytes", len, n);

  if (!random) {
    varreset();
    calvix_result v;
    calvix_eval(nullptr, text.get(), &v);
    FUZZCHECK(samefloat(f, asfloat(v)), "EXPRES gave %a, calvix_eval %a", static_cast<double>(f),
              static_cast<double>(asfloat(v)));
    FUZZCHECK(c == (v.type != CALVIX_ERROR ? -1 : 0), "CHKEXPR gave %d, calvix_eval's type is %d", c, v.type);
  }
  // What a client sees next time starts where this text left the table.
  EXPRES(text.get());
  CHKEXPR(text.get());
  FUZZCHECK(varcount() <= VARNAMES, "%d names after a second evaluation", varcount());
  return 0;
}
