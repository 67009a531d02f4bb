// SPDX-License-Identifier: MIT
// Property values as text, their transfer, what each property allows.
// Internal to libstandin.so.
#pragma once
#include <string>
#include "state.h"

namespace standin {

// A parsed value: DT_HSZ keeps the text.
struct value {
  int16_t s = 0;
  float r = 0;
  std::string text;
};
bool parsevalue(int type, const std::string &text, value &v, std::string &err);
std::string showvalue(int type, const BYTE *field);
const prop *findprop(const control &c, const std::string &name);
hostprop describe(const prop &p);  // what host_prop_info tells of it
bool propset(control &c, const prop &p, const value &v);

}  // namespace standin
