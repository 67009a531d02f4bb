// SPDX-License-Identifier: MIT
// Marks an entry point of the control that the library exports by name.
// Everything else in the library stays hidden, and the linker's export map
// (from lib/exports.txt) cannot publish a hidden symbol.
#pragma once

#define CTL_EXPORT extern "C" __attribute__((visibility("default")))
