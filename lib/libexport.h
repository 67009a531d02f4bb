// SPDX-License-Identifier: MIT
// Marks a function that the library exports by name: the engine's entry
// points, the calvix_ API and the control's. Everything else stays hidden,
// and the export map (from exports.txt) cannot publish a hidden symbol.
#pragma once

#define CALVIX_EXPORT extern "C" __attribute__((visibility("default")))
