// SPDX-License-Identifier: MIT
// The Studio's view of an instance's properties: every one the model lists
// (the host's standard ones and the control's own), with its type and
// whether the page may write it, as the platform describes it (the write
// itself is checked once, by hostsetprop).
#pragma once
#include <string>
#include <vector>

#include "host.h"

struct studioprop {
  std::string name;      // as the model spells it
  const char *type;      // "Text", "Integer", "Boolean" or "Single"
  bool writable;
  std::string readonly;  // why it can't be written; empty when it can
  bool evaluates;        // reading it makes the control evaluate its text
  INT std;               // the standard property's number (STDPROP_*), or 0
};

// The properties of the instance in list order: Name, the model's standard
// ones, Width and Height beside Left and Top, then the control's own.
std::vector<studioprop> studioprops(HCTL hctl);

// The property of that name (case-insensitive), or null.
const studioprop *studiofind(const std::vector<studioprop> &props, const std::string &name);
