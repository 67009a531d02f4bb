// SPDX-License-Identifier: MIT
// Texts that read one variable, each on an engine holding some names
// already: what finding a name costs as the table fills.
#pragma once
#include "calvix.h"

struct varcase {
  const char *name;  // the row's label; null ends the table
  const char *text;
  int names;         // the engine's capacity (calvix_options.names), 0 for the default
  int fillers;       // names made by calvix_setint before the text is first read
};

// pi and x on an engine of the default ten names (x made fifth, after the
// constants), and both again after 4000 other names.
extern const varcase varcases[];

// The case of that label, or null.
const varcase *varcasefind(const char *name);

// Readies e (the process-wide one when null, which must then be as at load)
// for the case: the fillers, then the text read once, which makes its name
// last. 0, or the error of the call that failed.
int varcaseready(calvix_engine *e, const varcase &c);
