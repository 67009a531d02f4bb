// SPDX-License-Identifier: MIT
// The length of a text in bytes, counted without evaluating anything.
#pragma once
#include <cstdint>

// Bytes before the terminating zero, modulo 65536; a null text has none.
uint16_t MatStrlen(const char *lpString);
