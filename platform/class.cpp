// SPDX-License-Identifier: MIT
// Control classes: VBRegisterModel, and the checks a model passes before
// the host relies on it, with the host's standard properties.
#include <algorithm>

#include "diag.h"
#include "handles.h"
#include "names.h"

namespace standin {

namespace {

// The host's standard properties. Those marked always belong to every
// instance, listed by its model or not, as a form file stores them for
// every instance; the others exist where the model lists them.
const stdprop stdprops[] = {
    {STDPROP_NAME, "Name", DT_HSZ, true},      {STDPROP_TAG, "Tag", DT_HSZ, false},
    {STDPROP_LEFT, "Left", DT_SHORT, true},    {STDPROP_TOP, "Top", DT_SHORT, true},
    {STDPROP_WIDTH, "Width", DT_SHORT, true},  {STDPROP_HEIGHT, "Height", DT_SHORT, true},
    {0, nullptr, 0, false},
};

const stdprop *findstd(int n) {
  for (const stdprop *sp = stdprops; sp->n; ++sp)
    if (sp->n == n) return sp;
  return nullptr;
}

// A property record for one of the host's standard properties.
void stdpropset(prop &p, const stdprop &sp) { p.std = sp.n, p.name = sp.name, p.dt = sp.type; }

// Checks a model record before the host relies on it: every field the host
// will read or write through must lie inside the instance record.
bool checkmodel(const MODEL &m, model &out) {
  if (m.usVersion != VB_VERSION) return fail("model version 0x%04X is not 3.00", m.usVersion);
  if (!m.pctlproc) return fail("the model names no control procedure");
  if (!m.npszClassName || !isident(m.npszClassName)) return fail("the model's class name is not a name");
  out.cls = m.npszClassName;
  out.defname = m.npszDefCtlName ? m.npszDefCtlName : m.npszClassName;
  if (!isident(out.defname)) return fail("%s: the default name is not a name", out.cls.c_str());
  for (int i = 0; m.npproplist && m.npproplist[i]; ++i) {
    if (i >= 512) return fail("%s: the property list has no end", out.cls.c_str());
    prop p;
    p.index = i;
    if (PPROPINFO_ISSTD(m.npproplist[i])) {
      int n = static_cast<int>(reinterpret_cast<intptr_t>(m.npproplist[i]));
      const stdprop *sp = findstd(n);
      if (!sp) {
        warn("%s: standard property %d is not offered by this host; ignored", out.cls.c_str(), n);
        continue;
      }
      stdpropset(p, *sp);
    } else {
      p.pi = m.npproplist[i];
      if (!p.pi->npszName || !isident(p.pi->npszName))
        return fail("%s: property %d has no proper name", out.cls.c_str(), i);
      p.name = p.pi->npszName;
      int t = p.dt = static_cast<int>(p.pi->fl & PF_datatype);
      if (t != DT_HSZ && t != DT_SHORT && t != DT_BOOL && t != DT_REAL)
        return fail("%s: property %s has data type %d, which this host does not know", out.cls.c_str(),
                    p.name.c_str(), t);
      if ((p.pi->fl & (PF_fSetData | PF_fGetData)) && p.pi->offsetData + fieldsize(t) > m.cbCtlExtra)
        return fail("%s: property %s lies outside the %u-byte instance record", out.cls.c_str(), p.name.c_str(),
                    m.cbCtlExtra);
      for (const stdprop *sp = stdprops; sp->n; ++sp)
        if (sameword(p.name, sp->name)) return fail("%s: property name %s is the host's own", out.cls.c_str(), sp->name);
    }
    for (const prop &q : out.props)
      if (sameword(q.name, p.name)) return fail("%s: property %s is listed twice", out.cls.c_str(), p.name.c_str());
    out.props.push_back(p);
  }
  for (const stdprop *sp = stdprops; sp->n; ++sp) {
    bool listed = false;
    for (const prop &q : out.props) listed |= q.std == sp->n;
    if (sp->always && !listed) {
      prop p;
      stdpropset(p, *sp);
      out.props.push_back(p);
    }
  }
  return true;
}

}  // namespace

}  // namespace standin

using namespace standin;

static BOOL registermodel(HINSTANCE hmodule, const MODEL *lpmodel) {
  tracef("VBRegisterModel(%u, %s)", hmodule, lpmodel && lpmodel->npszClassName ? lpmodel->npszClassName : "?");
  client *c = findclient(st().current);
  if (!c) {
    warn("VBRegisterModel: called outside any client's VBINITCC");
    return 0;
  }
  if (!findmod(hmodule) || std::find(c->libs.begin(), c->libs.end(), hmodule) == c->libs.end()) {
    warn("VBRegisterModel(%u): not a module this client has loaded", hmodule);
    return 0;
  }
  // A model belongs to the library that registers it: it goes when that
  // library is unloaded, before its code and records do.
  if (st().starting && hmodule != st().starting) {
    warn("VBRegisterModel(%u): module %u is starting, not this one", hmodule, st().starting);
    return 0;
  }
  if (faulty(HOSTFAULT_REGISTER)) return 0;
  if (!lpmodel) {
    warn("VBRegisterModel: no model");
    return 0;
  }
  auto m = std::make_unique<model>();
  m->m = *lpmodel;
  m->mod = hmodule;
  if (!checkmodel(*lpmodel, *m)) {
    warn("VBRegisterModel refused: %s", host_error());
    return 0;
  }
  for (auto &have : c->models)
    if (sameword(have->cls, m->cls)) {
      if (have->mod != hmodule) {
        warn("VBRegisterModel: class %s is already registered by another library", m->cls.c_str());
        return 0;
      }
      // The same library registering again (a second VBINITCC would not
      // reach here; a library registering twice does): the newer record.
      bool inuse = false;
      for (auto &[h, ctl] : st().ctls) inuse |= ctl->mdl == have.get();
      if (inuse) {
        warn("VBRegisterModel: class %s has instances; registration kept", m->cls.c_str());
        return 1;
      }
      have = std::move(m);
      return 1;
    }
  c->models.push_back(std::move(m));
  return 1;
}

STANDIN_API BOOL VBRegisterModel(HINSTANCE hmodule, const MODEL *lpmodel) {
  return guard(BOOL(0), [&] { return registermodel(hmodule, lpmodel); });
}
