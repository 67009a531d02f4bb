// SPDX-License-Identifier: MIT
// The module loader: control libraries are shared objects that describe
// themselves (module.h); a module handle stands for one image however many
// clients load it, so there is one copy of its data.
//
// Built with STANDIN_STATIC_MODULES (where there is no dlopen, as in
// WebAssembly) the control libraries are linked into the program: each
// still announces its descriptor, whose export table then holds the
// entries' addresses (made at build time from the export list), and
// loading a path picks the linked module of that name ("dir/libcalvix.so"
// is CALVIX). The rest of the loader is the same for both.
#ifndef STANDIN_STATIC_MODULES
#include <dlfcn.h>
#include <link.h>
#endif

#include <cstring>

#include "diag.h"
#include "handles.h"
#include "loader.h"
#include "names.h"

// Only its addresses matter, and nothing writes it: MAKEINTRESOURCE(n) is
// the n-th. Zero-filled, it takes no room in the image.
extern "C" {
__attribute__((visibility("default"))) char host_ordinals[65536];
}

namespace standin {

// Descriptors as images announce them, newest last. Kept apart from the
// rest of the state: moddescribe runs inside dlopen, from constructors.
static std::vector<const moddesc *> &described() {
  static std::vector<const moddesc *> v;
  return v;
}

#ifdef STANDIN_STATIC_MODULES
// A linked module's image is its descriptor, and never goes away.
static void *imageof(const void *addr) { return const_cast<void *>(addr); }

// The module name a path means: its file name without a "lib" in front
// and without its extensions.
static std::string stemof(const char *path) {
  const char *b = std::strrchr(path, '/');
  std::string s = b ? b + 1 : path;
  if (s.size() > 3 && sameword(s.substr(0, 3), "lib")) s.erase(0, 3);
  return s.substr(0, s.find('.'));
}

static void *dlopen(const char *path, int) {
  std::string stem = stemof(path);
  for (const moddesc *d : described())
    if (d->name && sameword(d->name, stem)) return const_cast<moddesc *>(d);
  return nullptr;
}
static const char *dlerror() { return "no control library of that name is linked in"; }
static int dlclose(void *) { return 0; }
#define RTLD_NOW 0
#define RTLD_LOCAL 0
#define RTLD_DI_LINKMAP 0
static int dlinfo(void *dl, int, void *lm) {
  *static_cast<void **>(lm) = dl;
  return 0;
}
#else
static void *imageof(const void *addr) {
  Dl_info info;
  void *lm = nullptr;
  if (!dladdr1(addr, &info, &lm, RTLD_DL_LINKMAP)) return nullptr;
  return lm;
}
#endif

// Entries of images that have since been unmapped point at nothing; an
// address no loaded object contains is how they show.
static void prune() {
  auto &v = described();
  std::erase_if(v, [](const moddesc *d) { return imageof(d) == nullptr; });
}

static const moddesc *descof(void *linkmap) {
  prune();
  auto &v = described();
  // Newest first: an image mapped where an unloaded one was announces afresh.
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if (imageof(*it) == linkmap) return *it;
  return nullptr;
}

static const modexport *exportof(const module &m, const char *name) {
  for (const modexport *e = m.desc->exports; e && e->name; ++e) {
    if (IS_INTRESOURCE(name) ? e->ordinal == INTRESOURCE_ID(name) : sameword(e->name, name)) return e;
  }
  return nullptr;
}

const modres *findres(HINSTANCE h, WORD type, WORD id) {
  module *m = findmod(h);
  if (!m || !m->desc->resources) return nullptr;
  for (const modres *r = m->desc->resources; r->type; ++r)
    if (r->type == type && r->id == id) return r;
  return nullptr;
}

}  // namespace standin

using namespace standin;

static void describe(const moddesc *desc) {
  if (desc) described().push_back(desc);
}

// The image opened, and the module handle once taken: given back when the
// load does not complete, by a return or by running out of memory (guard
// turns that into a failure), so neither outlives a failed load.
namespace {
struct loading {
  void *dl;
  HINSTANCE h = 0;
  ~loading() {
    if (!dl) return;
    if (h) {
      st().modules.erase(h);
      hs.release(h);
    }
    dlclose(dl);
  }
};
}  // namespace

static HINSTANCE loadlibrary(const char *path) {
  if (!path || !*path) return fail("LoadLibrary16: no library named"), 0;
  // The image's constructor announces its descriptor (moddescribe) from
  // inside dlopen, where running out of memory could only be swallowed and
  // the load then refused as no control library: the room for it is made
  // here, where running out fails the load as what it is.
  described().reserve(described().size() + 1);
  void *dl = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    const char *e = dlerror();
    return fail("%s", e ? e : "cannot open library"), 0;
  }
  loading ld{dl};
  void *lm = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return fail("%s: cannot identify the loaded image", path), 0;
  for (auto &[h, m] : st().modules)
    if (m->linkmap == lm) {
      // The same image again: one module, counted; dlopen counted it too,
      // and ld closes that count.
      ++m->refs;
      tracef("LoadLibrary16(%s) = %u", path, h);
      return h;
    }
  const moddesc *desc = descof(lm);
  if (!desc || !desc->name) return fail("%s is not a control library: it describes no module", path), 0;
  HINSTANCE h = hs.alloc(kind::module);
  if (!h) return fail("%s: no free module handle", path), 0;
  ld.h = h;
  auto m = std::make_unique<module>();
  m->h = h;
  m->dl = dl;
  m->linkmap = lm;
  m->desc = desc;
  m->path = path;
  m->refs = 1;
  hs.bind(h, (st().modules[h] = std::move(m)).get());
  // The module is in place before libmain runs, which may already load its
  // resources with the handle it is given.
  if (desc->libmain && !desc->libmain(h, h, 0, "")) return fail("%s: its start-up routine failed", path), 0;
  ld.dl = nullptr;
  tracef("LoadLibrary16(%s) = %u", path, h);
  return h;
}

STANDIN_API void FreeLibrary16(HINSTANCE hinst) {
  module *m = findmod(hinst);
  if (!m) {
    warn("FreeLibrary16(%u): not a module", hinst);
    return;
  }
  tracef("FreeLibrary16(%u)", hinst);
  if (--m->refs > 0) return;
  if (m->desc->wep) m->desc->wep(0);
  void *dl = m->dl;
  st().modules.erase(hinst);
  hs.release(hinst);
  dlclose(dl);
  prune();
}

STANDIN_API FARPROC GetProcAddress16(HINSTANCE hinst, const char *name) {
  module *m = findmod(hinst);
  if (!m) return fail("GetProcAddress16: %u is not a module", hinst), nullptr;
  if (!name) return fail("GetProcAddress16: no entry named"), nullptr;
  const modexport *x = exportof(*m, name);
  // A module without an export table exports every name it defines.
  const char *sym = x ? x->name : !m->desc->exports && !IS_INTRESOURCE(name) ? name : nullptr;
  if (!sym) {
    if (IS_INTRESOURCE(name))
      fail("%s exports no ordinal %u", m->desc->name, static_cast<unsigned>(INTRESOURCE_ID(name)));
    else
      fail("%s exports no entry %s", m->desc->name, name);
    return nullptr;
  }
#ifdef STANDIN_STATIC_MODULES
  if (!x || !x->proc) return fail("%s does not define its export %s", m->desc->name, sym), nullptr;
  return x->proc;
#else
  void *p = dlsym(m->dl, sym);
  // dlsym searches the library's dependencies too; an export is only what
  // the image itself defines.
  if (!p || imageof(p) != m->linkmap) return fail("%s does not define its export %s", m->desc->name, sym), nullptr;
  return reinterpret_cast<FARPROC>(p);
#endif
}

STANDIN_API const char *host_module_name(HINSTANCE hinst) {
  module *m = findmod(hinst);
  return m ? m->desc->name : nullptr;
}

STANDIN_API const BYTE *host_module_resource(HINSTANCE hinst, WORD type, WORD id, DWORD *sizep) {
  const modres *r = findres(hinst, type, id);
  if (sizep) *sizep = r ? r->size : 0;
  return r ? r->data : nullptr;
}

STANDIN_API BOOL host_module_version(HINSTANCE hinst, modversion *out) {
  const modres *r = findres(hinst, RT_VERSION, MODVERSION_ID);
  modversion v;
  if (!r || r->size < sizeof v) return fail("the module has no version resource"), 0;
  memcpy(&v, r->data, sizeof v);
  if (v.signature != MODVERSION_SIG) return fail("the version resource is damaged"), 0;
  if (out) *out = v;
  return 1;
}

STANDIN_API const char *host_module_verstr(HINSTANCE hinst, const char *key) {
  const modres *r = findres(hinst, RT_VERSION, MODVERSION_ID);
  if (!r || !key || r->size < sizeof(modversion)) return nullptr;
  // Walk the pairs without trusting them to be terminated.
  const char *p = reinterpret_cast<const char *>(r->data) + sizeof(modversion);
  const char *end = reinterpret_cast<const char *>(r->data) + r->size;
  for (;;) {
    const char *k = p, *kz = static_cast<const char *>(memchr(k, 0, static_cast<size_t>(end - k)));
    if (!kz || kz == k) return nullptr;
    const char *v = kz + 1, *vz = static_cast<const char *>(memchr(v, 0, static_cast<size_t>(end - v)));
    if (!vz) return nullptr;
    if (sameword(k, key)) return v;
    p = vz + 1;
  }
}

STANDIN_API void moddescribe(const moddesc *desc) {
  guard([&] { describe(desc); });
}

STANDIN_API HINSTANCE LoadLibrary16(const char *path) {
  return guard(HINSTANCE(0), [&] { return loadlibrary(path); });
}
