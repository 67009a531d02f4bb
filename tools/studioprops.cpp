#include "studioprops.h"

#include <cstdint>
#include <strings.h>

namespace {

const char *typename_(LONG fl) {
  switch (fl & PF_datatype) {
  case DT_HSZ: return "Text";
  case DT_SHORT: return "Integer";
  case DT_BOOL: return "Boolean";
  case DT_REAL: return "Single";
  default: return "Unknown";
  }
}

// The host's standard properties stand in the list as small negative
// numbers; the ones this host offers.
struct stdprop {
  intptr_t code;
  const char *name;
  const char *type;
};
const stdprop stdprops[] = {
    {-1, "Name", "Text"}, {-26, "Tag", "Text"}, {-6, "Left", "Integer"}, {-7, "Top", "Integer"}, {0, nullptr, nullptr},
};

}  // namespace

std::vector<studioprop> studioprops(HCTL hctl) {
  std::vector<studioprop> out;
  const MODEL *m = host_ctl_model(hctl);
  // Name is every instance's, listed or not.
  out.push_back({"Name", "Text", true, "", false});
  if (!m || !m->npproplist) return out;
  for (const PPROPINFO *pp = m->npproplist; *pp; ++pp) {
    intptr_t code = reinterpret_cast<intptr_t>(*pp);
    if (code < 0 && code > -256) {
      for (const stdprop *s = stdprops; s->name; ++s)
        if (s->code == code && code != -1) out.push_back({s->name, s->type, true, "", false});
      // The window's size belongs with its place: the design environment
      // lists them together, and the page sizes through the host as a drag does.
      if (code == -7) {
        out.push_back({"Width", "Integer", true, "", false});
        out.push_back({"Height", "Integer", true, "", false});
      }
      continue;
    }
    const PROPINFO &p = **pp;
    studioprop sp{p.npszName, typename_(p.fl), true, "", (p.fl & PF_fGetMsg) != 0};
    if (!(p.fl & (PF_fSetData | PF_fSetMsg))) {
      sp.writable = false;
      sp.readonly = std::string(p.npszName) + " is read-only: the control takes no value for it";
    } else if ((p.fl & PF_fGetMsg) && !(p.fl & PF_fSetMsg)) {
      // The control works the value out again at every read and is never
      // told of a write, so a written value would stand only until then.
      sp.writable = false;
      sp.readonly = std::string(p.npszName) + " is read-only: the control computes it at every read";
    }
    out.push_back(sp);
  }
  return out;
}

const studioprop *studiofind(const std::vector<studioprop> &props, const std::string &name) {
  for (const studioprop &p : props)
    if (strcasecmp(p.name.c_str(), name.c_str()) == 0) return &p;
  return nullptr;
}
