// SPDX-License-Identifier: MIT
#include "matfun.h"

#include <cstring>

// Measures with strlen, turning null away first since strlen requires a text.
uint16_t MatStrlen(const char *lpString) {
  if (!lpString) return 0;
  // The cast keeps the low 16 bits: 65537 bytes give 1.
  return static_cast<uint16_t>(std::strlen(lpString));
}
