// SPDX-License-Identifier: MIT
// Writing the host's form files (formread.cpp reads them): the geometry
// and saved properties of every instance, as the records hold them.
#include <string>

#include "diag.h"
#include "files.h"
#include "handles.h"
#include "prop.h"
#include "qword.h"

namespace standin {

// What the file stores must not change, so control bytes stay \xHH.
static std::string quote(const std::string &s) { return qword::quote(s, qword::hexonly); }

}  // namespace standin

using namespace standin;

static BOOL formsave(HFORM hf, const char *path) {
  form *f = findform(hf);
  window *fw = f ? findwnd(hf) : nullptr;
  if (!fw) return fail("%u is not a form", hf);
  if (!path) return fail("no file named");
  std::string out = "Begin Form " + f->name + "\n";
  out += "   Width = " + std::to_string(fw->cx) + "\n";
  out += "   Height = " + std::to_string(fw->cy) + "\n";
  for (HCTL h : f->ctls) {
    control *c = findctl(h);
    window *w = c ? findwnd(c->hwnd) : nullptr;
    if (!w) continue;
    out += "   Begin " + c->mdl->cls + " " + c->name + "\n";
    out += "      Left = " + std::to_string(w->x) + "\n";
    out += "      Top = " + std::to_string(w->y) + "\n";
    out += "      Width = " + std::to_string(w->cx) + "\n";
    out += "      Height = " + std::to_string(w->cy) + "\n";
    for (const prop &p : c->mdl->props) {
      if (p.std == STDPROP_TAG) {
        out += "      Tag = " + quote(c->tag) + "\n";
        continue;
      }
      if (p.std || !describe(p).saved) continue;
      // What the record holds, read without a message: saving must not
      // make the control compute anything.
      std::string v = showvalue(p.type(), c->data() + p.pi->offsetData);
      out += "      " + p.name + " = " + (p.type() == DT_HSZ ? quote(v) : v) + "\n";
    }
    out += "   End\n";
  }
  out += "End\n";
  // What is saved must open again.
  if (out.size() > maxfilebytes)
    return fail("%s: cannot save: the form takes %zu bytes, and a form file holds at most %zu", path, out.size(),
                maxfilebytes);
  return writeatomic(path, out) ? 1 : 0;
}

STANDIN_API BOOL host_form_save(HFORM hf, const char *path) {
  return guard(BOOL(0), [&] { return formsave(hf, path); });
}
