// SPDX-License-Identifier: MIT
// The host side of the stand-in platform: what a program uses to act as the
// custom-control host (the design environment or a program running without
// it) and what tests use to look inside the platform.
//
// Everything here is C linkage with plain types, so a script can drive it
// through a foreign-function interface too; the few C++ conveniences at the end are inline.
// Functions that can fail return 0 (or a null pointer) and leave the reason
// in host_error(); running out of memory is such a failure ("out of
// memory"), never an exception. No call crashes on a bad handle: it fails,
// and a misuse by a control (a wrong handle passed to USER, GDI or the
// host) is kept as a warning for tests to see. The limits (forms, controls,
// pixels, windows, texts, form files) are listed in docs/platform.md.
//
// One thread. The platform runs one client at a time: whenever the host calls
// into a control library on behalf of a client (VBINITCC, VBTERMCC, a message
// to one of that client's instances), that client is the current one, and
// VBGetMode and VBRegisterModel answer for it.
#pragma once
#include "module.h"
#include "vbapi.h"

typedef uint32_t HCLIENT;  // a client program of the host; 0 is none
typedef HWND HFORM;        // a form is a top-level window: its handle

typedef void (*FARPROC)(void);
typedef BOOL (*VBINITCCPROC)(USHORT usVersion, BOOL fRuntime);
typedef void (*VBTERMCCPROC)(void);

// Modules.

// Opens a control library (a path, or a bare name that dlopen searches for).
// The first load of an image runs its libmain; later loads, by any client,
// share that one module and count it. Returns the module handle (>= 32), or 0.
STANDIN_API HINSTANCE LoadLibrary16(const char *path);
// Drops one load; the last one runs the library's wep(0) and closes it.
STANDIN_API void FreeLibrary16(HINSTANCE hinst);
// An export by name (one of the descriptor's export names, case-insensitive)
// or by ordinal (MAKEINTRESOURCE(n)); 0 when the module exports no such entry.
STANDIN_API FARPROC GetProcAddress16(HINSTANCE hinst, const char *name);
// The module's name from its descriptor, or 0.
STANDIN_API const char *host_module_name(HINSTANCE hinst);
// A resource's bytes and size (sizep may be 0), or 0 when there is none.
STANDIN_API const BYTE *host_module_resource(HINSTANCE hinst, WORD type, WORD id, DWORD *sizep);
// The version resource (see module.h): the numbers, and one string by key.
STANDIN_API BOOL host_module_version(HINSTANCE hinst, modversion *out);
STANDIN_API const char *host_module_verstr(HINSTANCE hinst, const char *key);

// Clients and modes.

// A new client: the design environment (fRuntime 0, starts in MODE_DESIGN)
// or a program running without it (fRuntime nonzero, always MODE_RUN).
STANDIN_API HCLIENT host_client_new(BOOL fRuntime);
// Loads a control library for the client and calls its VBINITCC(VB_VERSION,
// fRuntime). When VBINITCC answers 0 the host calls VBTERMCC at once (so the
// library's client count stays balanced), drops the library and fails.
// Returns the module handle, or 0.
STANDIN_API HINSTANCE host_client_loadctl(HCLIENT client, const char *path);
// The reverse: destroys the client's instances of that library's models,
// calls VBTERMCC, forgets the models and drops the library.
STANDIN_API BOOL host_client_unloadctl(HCLIENT client, HINSTANCE hinst);
// MODE_DESIGN, MODE_RUN or MODE_BREAK. A design environment goes from design
// to run, from run to break or design, from break to run or design; a
// run-time program stays in run mode. Instances stay as they are.
STANDIN_API BOOL host_client_setmode(HCLIENT client, USHORT mode);
STANDIN_API USHORT host_client_mode(HCLIENT client);
// Destroys the client's forms, unloads its libraries (VBTERMCC each, last
// loaded first) and ends it.
STANDIN_API void host_client_end(HCLIENT client);
// The models the client has registered, by index (0 past the end).
STANDIN_API INT host_client_modelcount(HCLIENT client);
STANDIN_API const MODEL *host_client_model(HCLIENT client, INT i);

// Forms.

// A new empty form of cx x cy pixels (its screen surface), white. The name
// must be an identifier not yet used by another form of the client.
STANDIN_API HFORM host_form_new(HCLIENT client, const char *name, INT cx, INT cy);
STANDIN_API void host_form_destroy(HFORM form);
STANDIN_API const char *host_form_name(HFORM form);
STANDIN_API HCLIENT host_form_client(HFORM form);
// The form's instances in creation order (0 past the end), and one by name.
STANDIN_API INT host_form_ctlcount(HFORM form);
STANDIN_API HCTL host_form_ctl(HFORM form, INT i);
STANDIN_API HCTL host_form_find(HFORM form, const char *name);

// Reads a form file (format and limits in docs/platform.md; a regular file)
// into a new form of the client: every control is created, its
// properties set in file order, then VBM_LOADED sent to models that ask for
// it. On any error nothing of the form is left and host_error() reads
// "FILE:LINE: what was wrong".
STANDIN_API HFORM host_form_load(HCLIENT client, const char *path);
// Writes the form: geometry of every instance, the listed standard
// properties and every PF_fSaveData property, as the records hold them (no
// message is sent, so saving changes nothing). The file is written beside
// the target and renamed over it, so a failed save leaves the old file whole;
// through a symbolic link, beside the file it names. Only a regular file (or
// none) is replaced, its mode kept; a form too large to read back is refused.
STANDIN_API BOOL host_form_save(HFORM form, const char *path);

// The screen surface: one pixel as 0x00RRGGBB (0xFFFFFFFF outside), and the
// whole surface as an 8-bit RGB PNG (written beside the target and renamed;
// a build without libpng, as WebAssembly's, refuses).
STANDIN_API DWORD host_form_pixel(HFORM form, INT x, INT y);
STANDIN_API BOOL host_form_savepng(HFORM form, const char *path);

// Control instances.

// Creates an instance of a model the form's client registered (by class
// name): allocates the zeroed record of cbCtlExtra bytes, creates the hidden
// child window with the model's class and window styles at x, y, cx x cy
// (WM_CREATE, WM_SIZE, WM_MOVE), sends VBM_CREATED, VBM_INITIALIZE when the
// model has MODEL_fInitMsg, then shows the window (it is then invalid). A
// null name gives the model's default name plus the first free number.
STANDIN_API HCTL host_ctl_create(HFORM form, const char *classname, const char *name,
                                 INT x, INT y, INT cx, INT cy);
// WM_DESTROY, then the window, the record and the strings it holds go.
STANDIN_API void host_ctl_destroy(HCTL hctl);
STANDIN_API HWND host_ctl_hwnd(HCTL hctl);
STANDIN_API HFORM host_ctl_form(HCTL hctl);
STANDIN_API const MODEL *host_ctl_model(HCTL hctl);
STANDIN_API const char *host_ctl_name(HCTL hctl);
// Moves and sizes the instance's window as the design environment does when
// the user drags it: SetWindowPos(hwnd, 0, x, y, cx, cy, SWP_NOZORDER).
STANDIN_API BOOL host_ctl_move(HCTL hctl, INT x, INT y, INT cx, INT cy);
// Sends one message to the instance's control procedure; its result.
STANDIN_API LONG host_ctl_send(HCTL hctl, USHORT msg, USHORT wp, LONG lp);

// Property transfer by name (case-insensitive), values as text: DT_HSZ the
// text itself; DT_SHORT a decimal -32768..32767; DT_BOOL True, False or a
// number (True stores -1); DT_REAL a decimal number (read back in the
// shortest text that gives the same float). The standard properties Name,
// Left, Top, Width and Height belong to every instance, Tag where the model
// lists it.
//
// Setting: PF_fSetData stores into the record at offsetData (a new HSZ for
// DT_HSZ, stored before the message), then PF_fSetMsg sends VBM_SETPROPERTY
// (wp the property's index in the list, lp the value: the HSZ, the short, or
// the float's bits). A nonzero answer puts the old value back and fails. A
// property with neither flag is read-only.
//
// Getting: PF_fGetMsg sends VBM_GETPROPERTY (wp the index, lp 0) first; then
// the value is read from the record (PF_fGetData). A property without
// PF_fGetData cannot be read. The text returned stays valid until the next
// host_prop_get.
STANDIN_API BOOL host_prop_set(HCTL hctl, const char *name, const char *value);
STANDIN_API const char *host_prop_get(HCTL hctl, const char *name);

// What an instance's properties are: its model's list in order, then the
// standard ones every instance has that the list leaves out. The texts are
// constant, or last as long as the model is registered.
typedef struct hostprop {
  const char *name;  // as the model spells it
  const char *type;  // "text", "integer", "boolean" or "real"
  INT datatype;      // DT_HSZ, DT_SHORT, DT_BOOL or DT_REAL
  INT std;           // the standard property's number (STDPROP_*), or 0
  BOOL readable;     // host_prop_get reads it
  BOOL settable;     // host_prop_set and form files store a value into it
  // Settable, and what is set is what reads back. An output is settable
  // but not writable: the control works it out afresh at every read (a get
  // message and no set message tells it of nothing set), so a stored value
  // only carries a saved one through a form file.
  BOOL writable;
  BOOL saved;       // form files keep it
  const char *why;  // why it is not writable; "" when it is
} hostprop;
STANDIN_API INT host_prop_count(HCTL hctl);  // 0 for a bad handle
// False (out untouched) for a bad handle or an index past the end.
STANDIN_API BOOL host_prop_info(HCTL hctl, INT i, hostprop *out);

// Messages and painting.

// Delivers WM_PAINT to every invalid visible window (after the host has
// painted form backgrounds and window frames) until none is invalid or a
// window stays invalid through 16 rounds. Returns the number of WM_PAINT
// messages delivered.
STANDIN_API INT host_pump(void);

// A window's rectangle in its parent's client coordinates and its client
// area in its own (either pointer may be 0).
STANDIN_API BOOL host_window_rect(HWND hwnd, RECT *window, RECT *client);
STANDIN_API DWORD host_window_style(HWND hwnd);
// The window's invalid region in client coordinates as disjoint rectangles:
// returns how many there are and stores up to max of them.
STANDIN_API INT host_invalid(HWND hwnd, RECT *rects, INT max);
// Marks part of the client area (0: all of it) invalid.
STANDIN_API void host_invalidate(HWND hwnd, const RECT *rect);
// A pixel of a device bitmap, 0x00RRGGBB (0xFFFFFFFF outside or no bitmap).
STANDIN_API DWORD host_bitmap_pixel(HBITMAP hbm, INT x, INT y);

// Observing and testing.

enum {
  HOSTCOUNT_WINDOWS,   // live windows, forms included
  HOSTCOUNT_DCS,       // device contexts not yet released (memory and paint)
  HOSTCOUNT_BITMAPS,   // bitmaps not yet deleted (the stock bitmap not counted)
  HOSTCOUNT_STRINGS,   // host strings (HSZ) alive
  HOSTCOUNT_MODULES,   // loaded modules
  HOSTCOUNT_CLIENTS,
  HOSTCOUNT_FORMS,
  HOSTCOUNT_CONTROLS,  // control instances
};
STANDIN_API LONG host_count(INT what);

// The message log (off until enabled): one entry per message delivered to a
// control procedure and per call of VBDefControlProc, in call order; result
// is filled in when the call returns, depth counts enclosing deliveries.
// An entry's pointer stays valid until the log grows or is cleared.
enum { HOSTMSG_CTLPROC = 1, HOSTMSG_DEFPROC = 2 };
typedef struct hostmsg {
  WORD kind;
  WORD depth;
  HCTL hctl;
  HWND hwnd;
  USHORT msg;
  USHORT wp;
  LONG lp;
  LONG result;
} hostmsg;
STANDIN_API void host_log_enable(BOOL on);
STANDIN_API void host_log_clear(void);
STANDIN_API LONG host_log_count(void);
STANDIN_API const hostmsg *host_log_at(LONG i);
// Called for every entry as it is made (before the call runs); 0 removes it.
typedef void (*HOSTHOOK)(const hostmsg *m, void *ctx);
STANDIN_API void host_log_hook(HOSTHOOK hook, void *ctx);

// The call trace (off until enabled): one line per USER, GDI or host call a
// control makes and per message delivered, e.g.
// "SetWindowPos(33, 0, 0, 0, 28, 28, 0x0006) = 1".
STANDIN_API void host_trace_enable(BOOL on);
STANDIN_API void host_trace_clear(void);
STANDIN_API LONG host_trace_count(void);
STANDIN_API const char *host_trace_at(LONG i);

// Misuse seen (bad handles, a bitmap deleted while selected, a DC never
// released, a WM_SIZE loop cut off, ...): always kept.
STANDIN_API LONG host_warn_count(void);
STANDIN_API const char *host_warn_at(LONG i);
STANDIN_API void host_warn_clear(void);

// Fault injection switches; each stays until switched off or host_reset.
enum {
  HOSTFAULT_LOADBITMAP = 1,  // LoadBitmap returns 0
  HOSTFAULT_CREATEDC,        // CreateCompatibleDC returns 0
  HOSTFAULT_REGISTER,        // VBRegisterModel refuses
  HOSTFAULT_WRITE,           // writing a form file or PNG fails midway
};
STANDIN_API void host_fault(INT fault, BOOL on);

// Ends every client, frees every module and whatever the controls left
// behind, clears logs, warnings and faults: a fresh platform. Returns how
// many objects (DCs, bitmaps, strings, windows) were still alive once every
// client had ended and every module had gone, i.e. leaks; -1 (and nothing
// done) when called while a control handles a message.
STANDIN_API LONG host_reset(void);

// The reason the last failing call failed.
STANDIN_API const char *host_error(void);

#ifdef __cplusplus
#include <string>
#include <vector>
namespace host {
// A property's value as text; false (and out untouched) when it can't be read.
inline bool get(HCTL hctl, const char *name, std::string &out) {
  const char *v = host_prop_get(hctl, name);
  if (!v) return false;
  out = v;
  return true;
}
inline std::vector<RECT> invalid(HWND hwnd) {
  std::vector<RECT> v(static_cast<size_t>(host_invalid(hwnd, nullptr, 0)));
  if (!v.empty()) host_invalid(hwnd, v.data(), static_cast<INT>(v.size()));
  return v;
}
inline std::vector<std::string> trace() {
  std::vector<std::string> v;
  for (LONG i = 0, n = host_trace_count(); i < n; ++i) v.emplace_back(host_trace_at(i));
  return v;
}
inline std::vector<std::string> warnings() {
  std::vector<std::string> v;
  for (LONG i = 0, n = host_warn_count(); i < n; ++i) v.emplace_back(host_warn_at(i));
  return v;
}
}  // namespace host
#endif
