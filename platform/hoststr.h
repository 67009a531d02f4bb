// SPDX-License-Identifier: MIT
// Host strings: the texts a control's HSZ properties hold, by handle.
// Internal to libstandin.so.
#pragma once
#include <string>

#include "state.h"

namespace standin {

HSZ strnew(const std::string &s);
void strfree(HSZ h);

}  // namespace standin
