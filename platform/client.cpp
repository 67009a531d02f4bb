// Client programs, their control libraries and modes, and their forms.
#include <algorithm>

#include "state.h"

namespace standin {

static BOOL callinit(client &c, HINSTANCE h) {
  auto init = reinterpret_cast<VBINITCCPROC>(GetProcAddress16(h, "VBINITCC"));
  if (!init) return 0;
  asclient as(c.h);
  HINSTANCE was = st().starting;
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
  for (HFORM hf : std::vector<HFORM>(c.forms))
    if (form *f = findform(hf))
      for (HCTL hc : std::vector<HCTL>(f->ctls))
        if (control *k = findctl(hc); k && k->mdl->mod == h) ctldestroy(*k);
  callterm(c, h);
  std::erase_if(c.models, [h](const std::unique_ptr<model> &m) { return m->mod == h; });
  std::erase(c.libs, h);
  FreeLibrary16(h);
}

bool formdestroy(form &f) {
  for (HCTL h : f.ctls)
    if (control *c = findctl(h); c && c->busy) return fail("%s is handling a message", c->name.c_str());
  HFORM hf = f.h;
  f.dying = true;
  for (HCTL h : std::vector<HCTL>(f.ctls.rbegin(), f.ctls.rend()))
    if (control *c = findctl(h)) ctldestroy(*c);
  if (client *c = findclient(f.client)) {
    std::erase(c->forms, hf);
    if (auto it = c->formnames.find(f.key); it != c->formnames.end() && it->second == hf)
      c->formnames.erase(it);
    if (window *w = findwnd(hf)) c->pixels -= static_cast<long>(w->cx) * w->cy;
  }
  wnddestroy(hf);
  st().forms.erase(hf);
  return true;
}

void clientend(client &c) {
  HCLIENT h = c.h;
  for (HFORM hf : std::vector<HFORM>(c.forms))
    if (form *f = findform(hf)) formdestroy(*f);
  for (HINSTANCE lib : std::vector<HINSTANCE>(c.libs.rbegin(), c.libs.rend())) droplib(c, lib);
  st().clients.erase(h);
}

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
  if (std::find(c->libs.begin(), c->libs.end(), h) != c->libs.end()) {
    FreeLibrary16(h);
    return fail("%s is already loaded by this client", path), 0;
  }
  if (!GetProcAddress16(h, "VBINITCC")) {
    FreeLibrary16(h);
    return fail("%s is not a custom control: it exports no VBINITCC", path), 0;
  }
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
  return &c->models[static_cast<size_t>(i)]->m;
}

static HFORM formnew(HCLIENT hc, const char *name, INT cx, INT cy) {
  client *c = findclient(hc);
  if (!c) return fail("%u is not a client", hc), 0;
  if (!name || !isident(name)) return fail("'%s' is not a form name", name ? name : ""), 0;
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
  std::string key = f->key;
  HWND h = wndcreate(0, "Form", 0, WS_VISIBLE, 0, 0, cx, cy, 0);
  if (!h) return fail("out of window handles: %zu windows are open", st().windows.size()), 0;
  f->h = h;
  try {
    st().forms[h] = std::move(f);
    c->forms.push_back(h);
    c->formnames[key] = h;
  } catch (...) {
    c->formnames.erase(key);
    std::erase(c->forms, h);
    st().forms.erase(h);
    wnddestroy(h);
    throw;
  }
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
  return it != f->names.end() && findctl(it->second) ? it->second : 0;
}

STANDIN_API DWORD host_form_pixel(HFORM hf, INT x, INT y) {
  window *w = findform(hf) ? findwnd(hf) : nullptr;
  if (!w || x < 0 || y < 0 || x >= w->cx || y >= w->cy) return 0xFFFFFFFFu;
  return w->surface[static_cast<size_t>(y) * w->cx + x];
}

static LONG reset(void) {
  state &s = st();
  if (s.depth > 0) return fail("not while a control is handling a message"), -1;
  for (HCLIENT h : [&] {
         std::vector<HCLIENT> v;
         for (auto &[k, c] : s.clients) v.push_back(k);
         return v;
       }())
    if (client *c = findclient(h)) clientend(*c);
  while (!s.modules.empty()) {
    HINSTANCE h = s.modules.begin()->first;
    s.modules.begin()->second->refs = 1;
    FreeLibrary16(h);
  }
  LONG leaks = static_cast<LONG>(s.dcs.size() + s.strings.size() + s.windows.size()) + host_count(HOSTCOUNT_BITMAPS);
  for (unsigned h = 0; h < s.hs.used.size(); ++h)
    if (s.hs.used[h] == kind::dc) dcfree(static_cast<HDC>(h));
  s.strings.clear();
  for (auto &[h, b] : s.bitmaps)
    if (h != s.stockbmp) s.hs.release(h);
  std::erase_if(s.bitmaps, [&](const auto &kv) { return kv.first != s.stockbmp; });
  for (auto &[h, w] : s.windows) s.hs.release(h);
  s.windows.clear();
  s.forms.clear();
  s.ctls.clear();
  s.current = 0;
  s.starting = 0;
  s.error.clear();
  s.logon = s.traceon = false;
  s.log.clear();
  s.trace.clear();
  s.warns.clear();
  s.hook = nullptr;
  s.hookctx = nullptr;
  for (bool &f : s.faults) f = false;
  return leaks;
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

STANDIN_API HFORM host_form_new(HCLIENT hc, const char *name, INT cx, INT cy) {
  return guard(HFORM(0), [&] { return formnew(hc, name, cx, cy); });
}

STANDIN_API void host_form_destroy(HFORM hf) {
  guard([&] { formdestroycall(hf); });
}

STANDIN_API HCTL host_form_find(HFORM hf, const char *name) {
  return guard(HCTL(0), [&] { return formfind(hf, name); });
}

STANDIN_API LONG host_reset(void) {
  return guard(LONG(-1), [&] { return reset(); });
}
