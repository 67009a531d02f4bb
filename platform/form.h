// SPDX-License-Identifier: MIT
// Forms: made, looked into, destroyed. Internal to libstandin.so.
#pragma once
#include "state.h"

namespace standin {

bool formdestroy(form &f);  // false (and nothing done) while one of its instances is busy

}  // namespace standin
