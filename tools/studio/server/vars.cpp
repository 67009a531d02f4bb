// SPDX-License-Identifier: MIT
#include "vars.h"

#include "calvix.h"
#include "calvixnum.h"

namespace {

constexpr int constants = 4;  // pi, PI, Pi and e fill the first slots

template <typename F>
F *export_(HINSTANCE lib, const char *name) {
  // A null lib gives a null pointer like a missing export, so callers need only test what they get
  // back.
  return reinterpret_cast<F *>(lib ? GetProcAddress16(lib, name) : nullptr);
}

}  // namespace

bool studiovars(HINSTANCE s, std::vector<studiovar> &out, int &max, std::string &error) {
  auto shared = export_<decltype(calvix_shared)>(s, "calvix_shared");
  auto count = export_<decltype(calvix_count)>(s, "calvix_count");
  auto slot = export_<decltype(calvix_slot)>(s, "calvix_slot");
  if (!shared || !count || !slot) return error = "the control library does not list its variables", false;
  calvix_engine *e = shared();
  // Cleared only once all three functions are found: on failure out and max keep what the caller
  // had in them.
  out.clear();
  char name[CALVIX_NAME_MAX + 1];
  for (int i = 0, n = count(e); i < n; ++i) {
    calvix_result v;
    // A slot that gives no variable is passed over, so out may be shorter than the count.
    if (slot(e, i, name, sizeof name, &v) != 0) continue;
    // The constant mark goes by the slot i, not by the place in out, so a skipped slot shifts
    // nothing: slot 3 is still a constant and slot 4 is not. Whatever is not CALVIX_INT is printed
    // from dval as a Double.
    studiovar sv{name, v.type == CALVIX_INT ? "Integer" : "Double", v.type == CALVIX_INT ? std::to_string(v.ival) : fmtdouble(v.dval),
                 i < constants};
    out.push_back(std::move(sv));
  }
  // The process-wide engine holds the language's ten.
  max = CALVIX_NAMES_DEFAULT;
  return true;
}

bool studioreset(HINSTANCE s, std::string &error) {
  auto shared = export_<decltype(calvix_shared)>(s, "calvix_shared");
  auto reset = export_<decltype(calvix_reset)>(s, "calvix_reset");
  if (!shared || !reset) return error = "the control library cannot reset its variables", false;
  reset(shared());
  return true;
}
