// SPDX-License-Identifier: MIT
// The platform's one copy of its state: handle tables, modules, windows,
// device contexts, bitmaps, host strings, clients, forms and instances, and
// what tests observe. Internal to libstandin.so; nothing here is exported.
#pragma once
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "handles.h"
#include "host.h"
#include "names.h"
#include "region.h"
#include "zgrid.h"

namespace standin {

// What a host holds at most (docs/platform.md lists them). A control's
// windows are counted in a form by host_form_ctlcount's 16-bit INT; a form
// file read whole must stay a small part of memory; a property text fits a
// form file four times over, even with every byte escaped as \xHH.
constexpr size_t maxfilebytes = 16u << 20;
constexpr size_t maxtextbytes = 1u << 20;
constexpr size_t maxctls = 32767;           // controls in one form
constexpr size_t maxforms = 256;            // forms of one client
constexpr long maxpixels = 4L * 4096 * 4096;  // the surfaces of one client's forms together

struct module {
  HINSTANCE h = 0;
  void *dl = nullptr;
  void *linkmap = nullptr;  // identifies the image
  const moddesc *desc = nullptr;
  std::string path;
  int refs = 0;
};

struct bitmap {
  int w = 0, h = 0;
  int bpp = 32;
  std::vector<uint32_t> px;
  HDC selected = 0;  // the memory DC holding it
  bool stock = false;
};

// dcpool::remove clears each field in place: one added here is cleared there.
struct dc {
  bool paint = false;   // a BeginPaint DC; otherwise a memory DC
  HWND hwnd = 0;        // paint: the window
  HBITMAP bmp = 0;      // memory: the selected bitmap
  int ox = 0, oy = 0;   // paint: client origin on the form's surface
  region clip;          // paint: where drawing may land, surface coordinates
  dc *nextfree = nullptr;  // while freed: the record freed before it
};

// Device contexts come and go twice in every WM_PAINT (the paint DC and
// the control's memory DC), so their records are pooled: a freed record is
// handed out again, and the pool grows only when more DCs are alive at once
// than ever before. The freed records are a list threaded through
// themselves, so freeing never allocates and taking one makes no call. Each
// record is allocated on its own, so it stays in place as the pool grows
// and a dc* stays good while other DCs are made. The handle table finds a
// DC's record.
struct dcpool {
  // A fresh record: a freed record is cleared when it is freed.
  dc *add() { return ready() ? take() : grow(); }
  // Whether a freed record is there, and taking it: no call.
  bool ready() const { return freed != nullptr; }
  dc *take() {
    dc *d = freed;
    freed = d->nextfree;
    d->nextfree = nullptr;
    ++live;
    return d;
  }
  // Cleared in place, for the next DC: a fresh record assigned over it would
  // be built, zeroed and copied whole, its inline boxes included, at every
  // EndPaint and DeleteDC. Nothing of the old DC survives into the next.
  void remove(dc *d) {
    d->paint = false;
    d->hwnd = 0;
    d->bmp = 0;
    d->ox = d->oy = 0;
    d->clip.clear();  // keeps whatever room it has
    d->nextfree = freed;
    freed = d;
    --live;
  }
  size_t size() const { return live; }
  HBITMAP stock = 0;  // the bitmap every memory DC starts with, made with the first

 private:
  dc *grow();  // a new record, counted as live
  std::vector<std::unique_ptr<dc>> recs;
  dc *freed = nullptr;
  size_t live = 0;
};

struct window {
  HWND h = 0;
  HWND parent = 0;            // 0 for a form
  std::vector<HWND> kids;     // z-order, bottom first: a new window goes last
  int x = 0, y = 0, cx = 0, cy = 0;  // in the parent's client coordinates
  DWORD style = 0;
  WORD clsstyle = 0;
  std::string cls;
  region upd;                 // invalid part, client coordinates
  bool framedirty = false;
  HCTL ctl = 0;               // the instance this window shows
  int sizedepth = 0;          // WM_SIZE messages in progress
  bool paintfailed = false;   // BeginPaint had no DC to give: its EndPaint has nothing to release
  uint64_t z = 0;             // a child's place in the z-order: higher is nearer the top
  // A form (top-level window) owns the screen surface its children draw on,
  // and knows where they lie.
  bool isform = false;
  // The form whose surface it draws on (formof): itself, its parent when
  // that is a form, else none. Fixed when the window is made, as a window's
  // parent is live as long as it is (a window's children go before it) and
  // neither its parent nor whether it is a form ever changes.
  window *form = nullptr;
  std::vector<uint32_t> surface;
  std::unique_ptr<zgrid> kidsat;
  uint64_t ztop = 0;          // the z of the topmost child
};

// The host's standard properties. Those marked always belong to every
// instance, listed by its model or not, as a form file stores them for
// every instance; the others exist where the model lists them.
struct stdprop {
  int n;  // STDPROP_*
  const char *name;
  int type;
  bool always;
};
extern const stdprop stdprops[];  // ends with n == 0
const stdprop *findstd(int n);    // null for a number this host does not offer

struct prop {
  int index = -1;             // position in the model's list: wp of the messages; -1 when not listed
  int std = 0;                // a standard property (STDPROP_*), or 0
  const PROPINFO *pi = nullptr;
  std::string name;
  int dt = 0;                 // the data type, the record's or the standard property's
  int type() const { return dt; }
  bool has(DWORD f) const { return pi && (pi->fl & f); }
};

// The bytes a field of a data type takes in the instance record.
inline int fieldsize(int type) { return type == DT_HSZ || type == DT_REAL ? 4 : 2; }

struct model {
  MODEL m{};
  HINSTANCE mod = 0;
  std::string cls, defname;
  std::vector<prop> props;
};

struct client {
  HCLIENT h = 0;
  bool runtime = false;
  USHORT mode = MODE_DESIGN;
  std::vector<HINSTANCE> libs;  // load order
  std::vector<std::unique_ptr<model>> models;
  std::vector<HFORM> forms;
  std::unordered_map<std::string, HFORM> formnames;  // by namekey
  long pixels = 0;  // of all its forms' surfaces
};

struct form {
  HFORM h = 0;
  HCLIENT client = 0;
  std::string name;
  std::string key;         // namekey(name), kept so that going away allocates nothing
  std::vector<HCTL> ctls;  // creation order
  std::unordered_map<std::string, HCTL> names;  // by namekey
  // For each default name the instances were given (by namekey), the
  // first number that may be free: every lower one is taken.
  std::unordered_map<std::string, int> nextnum;
  bool dying = false;  // being destroyed: nothing of it needs painting again
};

struct control {
  HCTL h = 0;
  HCLIENT client = 0;
  HFORM form = 0;
  HWND hwnd = 0;
  const model *mdl = nullptr;
  PCTLPROC proc = nullptr;
  std::unique_ptr<std::max_align_t[]> rec;  // cbCtlExtra bytes, at least one
  std::string name, tag;
  std::string key;  // namekey(name), kept so that going away allocates nothing
  int busy = 0;  // deliveries in progress: it can't be destroyed under its own feet
  BYTE *data() { return reinterpret_cast<BYTE *>(rec.get()); }
};

struct state {
  std::map<WORD, std::unique_ptr<module>> modules;
  std::map<WORD, std::unique_ptr<window>> windows;
  std::map<WORD, std::unique_ptr<bitmap>> bitmaps;
  std::map<HSZ, std::string> strings;
  HSZ nexthsz = 0x10001;
  std::map<HCLIENT, std::unique_ptr<client>> clients;
  HCLIENT nextclient = 1;
  std::map<HFORM, std::unique_ptr<form>> forms;
  std::map<HCTL, std::unique_ptr<control>> ctls;
  HCTL nexthctl = 0x20001;

  HCLIENT current = 0;      // the client the platform is running for
  HINSTANCE starting = 0;   // the library whose VBINITCC is running
  int depth = 0;            // nested deliveries to control procedures

  std::string error;
  std::string propbuf;      // text returned by host_prop_get
  std::vector<hostmsg> log;
  std::vector<std::string> trace, warns;
};

// The DC records' pool, like the handle table, needs no building, so it
// too lives outside the state: every paint takes two records and frees
// them again, with no test that the state exists.
extern constinit dcpool dcs;

// What the host found last: the control, as one message looks its control
// up several times, and the host string, as a control dereferences its
// input on every property message. Plain values outside the state, so a
// hit costs no test that the state exists. ctlforget clears the control
// wherever a record may go, strfree the string when it goes, reset both.
struct lastfound {
  HCTL ctl = 0;
  control *rec = nullptr;
  HSZ hsz = 0;
  char *text = nullptr;
};
extern constinit lastfound last;

// The switches of what tests observe: the trace, the message log and its
// hook, the faults. Every USER, GDI and host call tests one or two of them,
// so they live outside the state, at a fixed place that needs no building:
// testing one is a single load, with no test that the state exists.
struct switches {
  bool logon = false, traceon = false;
  HOSTHOOK hook = nullptr;
  void *hookctx = nullptr;
  bool faults[8] = {};
};
extern constinit switches sw;

// The one state, reached through a pointer that is set when the state is
// built (state.cpp). It is built on first use, not by this library's own start-up: a
// control library's static constructor may call into the platform
// (moddescribe) before anything here has been initialised, and a pointer
// that starts out null needs no initialiser of its own to be right then.
// Inline, so that every use after the first is a load and a test, not a
// call that checks a guard (dozens of them in every WM_PAINT).
extern constinit state *stp;
[[gnu::cold]] state &stmake();
inline state &st() {
  if (state *p = stp) [[likely]]
    return *p;
  return stmake();
}

// Runs the platform for one client and puts the previous one back.
struct asclient {
  state &s;
  HCLIENT saved;
  explicit asclient(HCLIENT c) : asclient(st(), c) {}
  asclient(state &t, HCLIENT c) : s(t), saved(t.current) { t.current = c; }
  ~asclient() { s.current = saved; }
  asclient(const asclient &) = delete;
  asclient &operator=(const asclient &) = delete;
};

// handles.cpp: lookups; null when the handle names no such object
inline module *findmod(HINSTANCE h) { return hs.find<module>(h, kind::module); }
inline window *findwnd(HWND h) { return hs.find<window>(h, kind::window); }
inline dc *finddc(HDC h) { return hs.find<dc>(h, kind::dc); }
inline bitmap *findbmp(HBITMAP h) { return hs.find<bitmap>(h, kind::bitmap); }
client *findclient(HCLIENT h);
form *findform(HFORM h);
control *findctlmap(HCTL h);
inline control *findctl(HCTL h) { return h == last.ctl ? last.rec : findctlmap(h); }
inline void ctlforget() {
  last.ctl = 0;
  last.rec = nullptr;
}

// loader.cpp
const modres *findres(HINSTANCE h, WORD type, WORD id);

// vbhost.cpp
HSZ strnew(const std::string &s);
void strfree(HSZ h);
LONG deliver(control &c, USHORT msg, USHORT wp, LONG lp);

// user.cpp
HWND wndcreate(HWND parent, const std::string &cls, WORD clsstyle, DWORD style, int x, int y, int cx, int cy,
               HCTL ctl);
void wnddestroy(HWND h);
void wndshow(window &w);
box clientbox(const window &w);           // client area in the parent's client coordinates
region visclient(const window &w);         // visible client area on the surface
// The form whose surface the window draws on: itself, or its parent. A
// paint asks it of its window several times, so the window keeps it.
inline window *formof(const window &w) { return w.form; }
bool setpos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags);
void validate(window &w);                  // BeginPaint/EndPaint without drawing
void formfill(window &f, const region &where, uint32_t colour);
void wndcreated(HWND h);                   // WM_SIZE and WM_MOVE of a new window

// gdi.cpp
HBITMAP bmpnew(int w, int h, std::vector<uint32_t> px, int bpp);
void bmpfree(HBITMAP h);
// A fresh DC record bound to the handle just taken for it. Out of memory
// for the record, the handle is given back before the failure goes on.
inline dc *dcadd(HDC h) {
  dc *d;
  try {
    d = dcs.add();
  } catch (...) {
    hs.release(h);
    throw;
  }
  hs.bind(h, d);
  return d;
}
// Whether a DC can be made with no call and nothing that can fail: the
// next handle and a freed record both there. dctake makes it: the handle,
// its record bound in *d.
inline bool dcready() { return hs.ready(kind::dc) && dcs.ready(); }
inline HDC dctake(dc **d) {
  HDC h = hs.take(kind::dc);
  *d = dcs.take();
  hs.bind(h, *d);
  return h;
}
// Releases a DC of either kind; the bitmap it held is free to go. Inline:
// every paint frees two.
inline void dcfree(HDC h) {
  dc *d = finddc(h);
  if (!d) return;
  if (bitmap *b = findbmp(d->bmp)) b->selected = 0;
  dcs.remove(d);
  hs.release(h);
}

// prop.cpp: property values as text. A parsed value: DT_HSZ keeps the text.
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

// ctl.cpp
HCTL ctlcreate(form &f, const model &m, const std::string &name, int x, int y, int cx, int cy, bool fresh);
bool nameok(const form &f, const std::string &name, HCTL self);  // sets the error
// A name going from the form: its number becomes free again. Allocates nothing.
void namefreed(form &f, const std::string &key, HCTL h);

// ctl.cpp, form.cpp, client.cpp
bool ctldestroy(control &c);  // false (and nothing done) while it is busy
bool formdestroy(form &f);
void clientend(client &c);

// files.cpp: writes beside the target and renames over it; through a
// symbolic link, to the file it names. Only a regular file is replaced.
bool writeatomic(const std::string &path, const std::string &bytes);
const char *filekind(unsigned mode);  // "a directory", "a FIFO", ...

constexpr uint32_t white = 0xFFFFFF, black = 0x000000;

}  // namespace standin
