// SPDX-License-Identifier: MIT
// The platform's records and its one copy of the state that holds them:
// modules, windows, device contexts, bitmaps, host strings, clients, forms
// and instances. Records only: what works on them is declared in the
// header of the file that does it. Internal to libstandin.so; nothing here
// is exported.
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

#include "host.h"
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

// One of the host's standard properties (class.cpp lists them).
struct stdprop {
  int n;  // STDPROP_*
  const char *name;
  int type;
  bool always;
};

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

  std::string propbuf;      // text returned by host_prop_get
};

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

constexpr uint32_t white = 0xFFFFFF, black = 0x000000;

}  // namespace standin
