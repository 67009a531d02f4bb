// SPDX-License-Identifier: MIT
// Counts every allocation the process makes: malloc and its relatives, and
// operator new, which libstdc++ builds on malloc. Link countalloc.cpp into
// the program that wants the count; a count is exact, never a timing.
#pragma once

// Allocations made since the program started. Take the difference around
// the code under test; the counter costs one increment per allocation.
long alloccount();
