// SPDX-License-Identifier: MIT
// Control instances: made, named, destroyed. Internal to libstandin.so.
#pragma once
#include <string>
#include "state.h"

namespace standin {

HCTL ctlcreate(form &f, const model &m, const std::string &name, int x, int y, int cx, int cy, bool fresh);
bool ctldestroy(control &c);  // false (and nothing done) while it is busy
bool nameok(const form &f, const std::string &name, HCTL self);  // sets the error
// A name going from the form: its number becomes free again. Allocates nothing.
void namefreed(form &f, const std::string &key, HCTL h);

}  // namespace standin
