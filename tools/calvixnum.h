// SPDX-License-Identifier: MIT
// Numbers as the tools print them: the shortest digits that read back to
// the same value, laid out as Python's repr does, locale-free.
#pragma once
#include <string>

// Positional for decimal exponents from -4 to 15 (200000.0, 0.0001,
// 1234567890123456.0), scientific beyond (1e+16, 1.5e-05); always marked
// as a real; -0.0, inf, -inf, nan.
std::string fmtdouble(double d);

// The same for a float's own shortest digits: 3.1415927, 16777216.0, 1e+38.
std::string fmtfloat(float f);
