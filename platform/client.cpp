// SPDX-License-Identifier: MIT
// Client programs, their control libraries and their modes.
#include <algorithm>

#include "client.h"
#include "ctl.h"
#include "diag.h"
#include "form.h"
#include "handles.h"

namespace standin {

static BOOL callinit(client &c, HINSTANCE h) {
  auto init = reinterpret_cast<VBINITCCPROC>(GetProcAddress16(h, "VBINITCC"));
  if (!init) return 0;
  asclient as(c.h);
  HINSTANCE was = st().starting;
  // While VBINITCC runs, registermodel refuses a model registered under another module's handle.
  // The earlier value is put back afterwards, not 0, so an init nested in another would leave the
  // outer check in force.
  st().starting = h;
  BOOL r = init(VB_VERSION, c.runtime ? 1 : 0);
  st().starting = was;
  tracef("VBINITCC(0x%04X, %d) = %d", VB_VERSION, c.runtime ? 1 : 0, r);
  return r;
}

static void callterm(client &c, HINSTANCE h) {
  auto term = reinterpret_cast<VBTERMCCPROC>(GetProcAddress16(h, "VBTERMCC"));
  if (!term) return;
  asclient as(c.h);
  term();
  tracef("VBTERMCC()");
}

// Takes the library away from the client: its instances first, then its
// VBTERMCC, its models, and the module reference.
static void droplib(client &c, HINSTANCE h) {
  // Both lists are copied because ctldestroy takes handles out of f->ctls; each handle is looked
  // up afresh, so one already gone is skipped.
  for (HFORM hf : std::vector<HFORM>(c.forms))
    if (form *f = findform(hf))
      for (HCTL hc : std::vector<HCTL>(f->ctls))
        if (control *k = findctl(hc); k && k->mdl->mod == h) ctldestroy(*k);
  callterm(c, h);
  // Controls point at these models, and the models hold addresses inside the library, so instances
  // go before models and models before the module.
  std::erase_if(c.models, [h](const std::unique_ptr<model> &m) { return m->mod == h; });
  std::erase(c.libs, h);
  FreeLibrary16(h);
}

void clientend(client &c) {
  HCLIENT h = c.h;
  for (HFORM hf : std::vector<HFORM>(c.forms))
    if (form *f = findform(hf)) formdestroy(*f);
  // The last library loaded goes first: with libs 3, 5 the order is 5, then 3. The list is a copy
  // because droplib erases from c.libs.
  for (HINSTANCE lib : std::vector<HINSTANCE>(c.libs.rbegin(), c.libs.rend())) droplib(c, lib);
  // This frees c, so the handle was copied at the start and the caller's reference is dead from
  // here on.
  st().clients.erase(h);
}

// True means free to go on: the answer is true at depth 0, and false with the error set while a
// message is being handled. Unloading then could free code that a control procedure still has to
// return to.
static bool busy() { return st().depth > 0 ? fail("not while a control is handling a message") : true; }

}  // namespace standin

using namespace standin;

static HCLIENT clientnew(BOOL fRuntime) {
  auto c = std::make_unique<client>();
  c->h = st().nextclient++;
  c->runtime = fRuntime != 0;
  c->mode = c->runtime ? MODE_RUN : MODE_DESIGN;
  HCLIENT h = c->h;
  st().clients[h] = std::move(c);
  return h;
}

static HINSTANCE loadctl(HCLIENT hc, const char *path) {
  client *c = findclient(hc);
  if (!c) return fail("%u is not a client", hc), 0;
  if (!busy()) return 0;
  HINSTANCE h = LoadLibrary16(path);
  if (!h) return 0;
  // A duplicate is recognised by module handle, not by path, so the load has to come first. The
  // extra reference is given back and the client keeps its earlier one.
  if (std::find(c->libs.begin(), c->libs.end(), h) != c->libs.end()) {
    FreeLibrary16(h);
    return fail("%s is already loaded by this client", path), 0;
  }
  if (!GetProcAddress16(h, "VBINITCC")) {
    FreeLibrary16(h);
    return fail("%s is not a custom control: it exports no VBINITCC", path), 0;
  }
  // Listed before VBINITCC runs, because registermodel accepts only modules found in c->libs.
  c->libs.push_back(h);
  if (!callinit(*c, h)) {
    // The library counted this client in before it failed; VBTERMCC counts
    // it out again, so the next client starts from a balanced count.
    droplib(*c, h);
    return fail("%s refused this client: VBINITCC answered 0", path), 0;
  }
  return h;
}

static BOOL unloadctl(HCLIENT hc, HINSTANCE hinst) {
  client *c = findclient(hc);
  if (!c) return fail("%u is not a client", hc);
  if (!busy()) return 0;
  if (std::find(c->libs.begin(), c->libs.end(), hinst) == c->libs.end())
    return fail("module %u is not loaded by this client", hinst);
  droplib(*c, hinst);
  return 1;
}

STANDIN_API BOOL host_client_setmode(HCLIENT hc, USHORT mode) {
  client *c = findclient(hc);
  if (!c) return fail("%u is not a client", hc);
  if (mode != MODE_DESIGN && mode != MODE_RUN && mode != MODE_BREAK) return fail("%u is not a mode", mode);
  // Asking for the present mode succeeds ahead of the refusals below, so a runtime client may ask
  // for run mode but no other.
  if (mode == c->mode) return 1;
  if (c->runtime) return fail("a program running without the design environment stays in run mode");
  if (c->mode == MODE_DESIGN && mode == MODE_BREAK) return fail("break mode is entered from run mode");
  c->mode = mode;
  tracef("mode of client %u: %u", hc, mode);
  return 1;
}

STANDIN_API USHORT host_client_mode(HCLIENT hc) {
  client *c = findclient(hc);
  return c ? c->mode : 0;
}

static void clientendcall(HCLIENT hc) {
  client *c = findclient(hc);
  if (!c) {
    fail("%u is not a client", hc);
    return;
  }
  if (busy()) clientend(*c);
}

STANDIN_API INT host_client_modelcount(HCLIENT hc) {
  client *c = findclient(hc);
  return c ? static_cast<INT>(c->models.size()) : 0;
}

STANDIN_API const MODEL *host_client_model(HCLIENT hc, INT i) {
  client *c = findclient(hc);
  if (!c || i < 0 || static_cast<size_t>(i) >= c->models.size()) return nullptr;
  // Each model is allocated on its own, so the pointer survives growth of the list; it dies when
  // the registration is replaced or the library dropped.
  return &c->models[static_cast<size_t>(i)]->m;
}

STANDIN_API HCLIENT host_client_new(BOOL fRuntime) {
  return guard(HCLIENT(0), [&] { return clientnew(fRuntime); });
}

STANDIN_API HINSTANCE host_client_loadctl(HCLIENT hc, const char *path) {
  return guard(HINSTANCE(0), [&] { return loadctl(hc, path); });
}

STANDIN_API BOOL host_client_unloadctl(HCLIENT hc, HINSTANCE hinst) {
  return guard(BOOL(0), [&] { return unloadctl(hc, hinst); });
}

STANDIN_API void host_client_end(HCLIENT hc) {
  guard([&] { clientendcall(hc); });
}
