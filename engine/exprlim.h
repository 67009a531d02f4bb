// SPDX-License-Identifier: MIT
// The language's limits, each where docs/language.md states it (the
// section named in the comment). The engine's tables and buffers are sized
// from these; a limit changed here changes what texts mean.
#pragma once

// "Numbers": an integer literal whose value is greater than 180 is read as
// a double (the 180 rule).
inline constexpr int LITINTMAX = 180;

// "Numbers": a name or a number may be at most 127 characters long; so may
// a string function's result ("String functions", the text of cat).
enum { NAMEMAX = 127, STRMAX = 127 };

// "String functions": the first argument of cat, ltrim, rtrim and string
// may be at most 63 characters; the count n is at most 64.
enum { STRARGMAX = 63, STRCOUNTMAX = 64 };

// "Powers": an integer base and exponent give an integer while the result
// stays at or below 2000000000, a double beyond.
inline constexpr double IPOWMAX = 2000000000.0;

// "Functions", domain table: sin, cos and tan of |x| >= 2^31 give 0.0.
inline constexpr double TRIGMAX = 2147483648.0;
