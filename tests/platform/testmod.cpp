// SPDX-License-Identifier: MIT
// Two broken libraries for the loader's error paths, from this one source:
// without TESTMOD_FAILMAIN it describes no module at all; with it, its
// start-up routine fails.
#include "module.h"

extern "C" __attribute__((visibility("default"))) int TESTMOD_ENTRY(void) { return 7; }

#ifdef TESTMOD_FAILMAIN
static INT LibMain(HINSTANCE, WORD, WORD, const char *) { return 0; }
static const modexport exports[] = {{"TESTMOD_ENTRY", 1, nullptr}, {nullptr, 0, nullptr}};
static const moddesc desc = {"TESTMOD", LibMain, nullptr, exports, nullptr};
__attribute__((constructor)) static void describe() { moddescribe(&desc); }
#endif
