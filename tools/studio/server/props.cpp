// SPDX-License-Identifier: MIT
#include "props.h"

#include <cstring>
#include <strings.h>

namespace {

// The words the page shows for the host's data types.
const char *shown(INT datatype) {
  switch (datatype) {
  case DT_HSZ: return "Text";
  case DT_SHORT: return "Integer";
  case DT_BOOL: return "Boolean";
  case DT_REAL: return "Single";
  default: return "Unknown";
  }
}

// Whether reading the property sends the control a message first, that is
// makes it evaluate its text: only the model's own properties can.
bool asksctl(HCTL hctl, const char *name) {
  const MODEL *m = host_ctl_model(hctl);
  if (!m || !m->npproplist) return false;
  for (const PPROPINFO *pp = m->npproplist; *pp; ++pp) {
    intptr_t code = reinterpret_cast<intptr_t>(*pp);
    if (code < 0 && code > -256) continue;
    if (strcasecmp((*pp)->npszName, name) == 0) return ((*pp)->fl & PF_fGetMsg) != 0;
  }
  return false;
}

}  // namespace

std::vector<studioprop> studioprops(HCTL hctl) {
  std::vector<studioprop> std, own;
  std::vector<studioprop> size;  // Width and Height, shown beside Left and Top
  hostprop d;
  for (INT i = 0, n = host_prop_count(hctl); i < n && host_prop_info(hctl, i, &d); ++i) {
    studioprop sp{d.name, shown(d.datatype), d.writable != 0, "", asksctl(hctl, d.name), d.std};
    if (!sp.writable) sp.readonly = std::string(d.name) + " is read-only: " + d.why;
    if (d.std == STDPROP_WIDTH || d.std == STDPROP_HEIGHT) size.push_back(sp);
    else if (d.std == STDPROP_NAME) std.insert(std.begin(), sp);
    else if (d.std) std.push_back(sp);
    else own.push_back(sp);
  }
  std::vector<studioprop> out;
  for (const studioprop &p : std) {
    out.push_back(p);
    if (strcasecmp(p.name.c_str(), "Top") == 0) out.insert(out.end(), size.begin(), size.end()), size.clear();
  }
  out.insert(out.end(), size.begin(), size.end());
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

const studioprop *studiofind(const std::vector<studioprop> &props, const std::string &name) {
  for (const studioprop &p : props)
    if (strcasecmp(p.name.c_str(), name.c_str()) == 0) return &p;
  return nullptr;
}
