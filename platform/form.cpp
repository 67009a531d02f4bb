// SPDX-License-Identifier: MIT
// Forms: made, looked into and destroyed, and their screen surfaces.
#include <algorithm>
#include <vector>

#include "ctl.h"
#include "diag.h"
#include "form.h"
#include "handles.h"
#include "names.h"
#include "win.h"

namespace standin {

// Makes forms, answers questions about them and destroys them, keeping the owning client's records
// in step. A form and its window share one handle, so findform and findwnd take the same number.
// formnew checks the name and limits before it builds, then enters the form in the state, the
// client's list and its name map; formdestroy takes it out of the same places.
bool formdestroy(form &f) {
  for (HCTL h : f.ctls)
    if (control *c = findctl(h); c && c->busy) return fail("%s is handling a message", c->name.c_str());
  // Copied because the erase below frees the form, and its key must not be a reference into it.
  HFORM hf = f.h;
  f.dying = true;
  // Walks a copy, last control first, so changes to f.ctls cannot upset the loop; each handle is
  // looked up afresh in case its control has gone.
  for (HCTL h : std::vector<HCTL>(f.ctls.rbegin(), f.ctls.rend()))
    if (control *c = findctl(h)) ctldestroy(*c);
  if (client *c = findclient(f.client)) {
    std::erase(c->forms, hf);
    if (auto it = c->formnames.find(f.key); it != c->formnames.end() && it->second == hf)
      c->formnames.erase(it);
    // The size is read from the window, so this must come before wnddestroy.
    if (window *w = findwnd(hf)) c->pixels -= static_cast<long>(w->cx) * w->cy;
  }
  wnddestroy(hf);
  st().forms.erase(hf);
  return true;
}

}  // namespace standin

using namespace standin;

static HFORM formnew(HCLIENT hc, const char *name, INT cx, INT cy) {
  client *c = findclient(hc);
  if (!c) return fail("%u is not a client", hc), 0;
  if (!name || !isident(name)) return fail("'%s' is not a form name", name ? name : ""), 0;
  // A name whose form can no longer be found does not block a new one; its entry is overwritten
  // below.
  if (auto it = c->formnames.find(namekey(name)); it != c->formnames.end())
    if (form *f = findform(it->second)) return fail("the client already has a form named %s", f->name.c_str()), 0;
  if (cx < 1 || cy < 1 || cx > 4096 || cy > 4096) return fail("a form is 1 to 4096 pixels wide and high"), 0;
  if (c->forms.size() >= maxforms) return fail("a client has at most %zu forms", maxforms), 0;
  long px = static_cast<long>(cx) * cy;
  if (c->pixels + px > maxpixels)
    return fail("no room for a form of %d x %d: a client's forms hold at most %ld pixels together, and its %zu forms "
                "hold %ld",
                cx, cy, maxpixels, c->forms.size(), c->pixels),
           0;
  auto f = std::make_unique<form>();
  f->client = hc;
  f->name = name;
  f->key = namekey(name);
  // f is moved into the map below, so the key is kept apart for the name entry and the undo.
  std::string key = f->key;
  HWND h = wndcreate(0, "Form", 0, WS_VISIBLE, 0, 0, cx, cy, 0);
  if (!h) return fail("out of window handles: %zu windows are open", st().windows.size()), 0;
  f->h = h;
  try {
    st().forms[h] = std::move(f);
    c->forms.push_back(h);
    c->formnames[key] = h;
  } catch (...) {
    // Any of the three steps may have thrown; erasing an entry that was not made does nothing, so
    // one undo serves them all.
    c->formnames.erase(key);
    std::erase(c->forms, h);
    st().forms.erase(h);
    wnddestroy(h);
    throw;
  }
  // Charged only after the last step that can throw, so the undo has no pixels to give back.
  c->pixels += px;
  return h;
}

static void formdestroycall(HFORM hf) {
  form *f = findform(hf);
  if (!f) {
    fail("%u is not a form", hf);
    return;
  }
  formdestroy(*f);
}

STANDIN_API const char *host_form_name(HFORM hf) {
  form *f = findform(hf);
  return f ? f->name.c_str() : nullptr;
}

STANDIN_API HCLIENT host_form_client(HFORM hf) {
  form *f = findform(hf);
  return f ? f->client : 0;
}

STANDIN_API INT host_form_ctlcount(HFORM hf) {
  form *f = findform(hf);
  return f ? static_cast<INT>(f->ctls.size()) : 0;
}

STANDIN_API HCTL host_form_ctl(HFORM hf, INT i) {
  form *f = findform(hf);
  if (!f || i < 0 || static_cast<size_t>(i) >= f->ctls.size()) return 0;
  return f->ctls[static_cast<size_t>(i)];
}

static HCTL formfind(HFORM hf, const char *name) {
  form *f = findform(hf);
  if (!f || !name) return 0;
  auto it = f->names.find(namekey(name));
  // The handle is checked too, so a name left behind by a vanished control gives 0.
  return it != f->names.end() && findctl(it->second) ? it->second : 0;
}

STANDIN_API DWORD host_form_pixel(HFORM hf, INT x, INT y) {
  window *w = findform(hf) ? findwnd(hf) : nullptr;
  if (!w || x < 0 || y < 0 || x >= w->cx || y >= w->cy) return 0xFFFFFFFFu;
  // Rows lie one after another: in a form 320 wide, x 5, y 2 is element 2 * 320 + 5 = 645.
  return w->surface[static_cast<size_t>(y) * w->cx + x];
}

STANDIN_API HFORM host_form_new(HCLIENT hc, const char *name, INT cx, INT cy) {
  return guard(HFORM(0), [&] { return formnew(hc, name, cx, cy); });
}

STANDIN_API void host_form_destroy(HFORM hf) {
  guard([&] { formdestroycall(hf); });
}

STANDIN_API HCTL host_form_find(HFORM hf, const char *name) {
  return guard(HCTL(0), [&] { return formfind(hf, name); });
}
