// SPDX-License-Identifier: MIT
// libtestctl.so: the control described in testctl.h.
#include "testctl.h"

#include <cstring>

#include "module.h"

// Implements a small custom control library that is steered and watched through one static state
// block. A constructor describes the module to the host, LibMain records the module handle, and
// VBINITCC loads the picture for design clients and registers the model that names TESTCTLPROC as
// its message procedure. VBTERMCC counts the users down and drops the picture with the last one.
// Tests get the block from TESTCTL_STATE; its switches alter how messages are answered, and its
// counters record what was called.
extern const modres testctl_resources[];

// Static storage starts zeroed, so every switch is off and every counter is 0 in a newly loaded
// library.
static teststate ts;

extern "C" __attribute__((visibility("default"))) LONG TESTCTLPROC(HCTL, HWND, USHORT, USHORT, LONG);

// The number after the flags is the field's byte offset in GAUGE, here 0; the offsets in these
// tables must change together with that record.
static const PROPINFO Property_Text = {"Text", DT_HSZ | PF_fSetData | PF_fSetMsg | PF_fGetData | PF_fSaveData,
                                       0, 0, 0, nullptr, 0};
static const PROPINFO Property_Value = {"Value", DT_REAL | PF_fSetData | PF_fGetData | PF_fGetMsg | PF_fSaveData,
                                        4, 0, 0, nullptr, 0};
static const PROPINFO Property_Flag = {"Flag", DT_BOOL | PF_fSetData | PF_fGetData | PF_fSaveData, 8, 0, 0, nullptr, 0};
static const PROPINFO Property_Count = {"Count", DT_SHORT | PF_fGetData | PF_fGetMsg, 10, 0, 0, nullptr, 0};
static const PROPINFO Property_Limit = {"Limit", DT_SHORT | PF_fSetMsg | PF_fGetData | PF_fSaveData,
                                        12, 0, 0, nullptr, 0};
static const PROPINFO Property_Secret = {"Secret", DT_HSZ | PF_fSetData, 16, 0, 0, nullptr, 0};
static const PROPINFO Property_Scale = {"Scale", DT_REAL | PF_fSetData | PF_fSetMsg | PF_fGetData | PF_fSaveData,
                                        20, 0, 0, nullptr, 0};
// The offset 0 is no field of its own: it is where hszText lies, so this entry must not gain a
// data flag.
static const PROPINFO Property_Label = {"Label", DT_HSZ | PF_fSetMsg, 0, 0, 0, nullptr, 0};

// Positions matter: they are the wp of the property messages.
enum { IPROP_TEXT = 4, IPROP_VALUE, IPROP_FLAG, IPROP_COUNT, IPROP_LIMIT, IPROP_SECRET, IPROP_SCALE, IPROP_LABEL };

// The four standard entries take positions 0 to 3, which is why IPROP_TEXT is 4. An entry inserted
// here needs the same change in the enum; the null pointer ends the list.
static const PPROPINFO Gauge_Properties[] = {
    PPROPINFO_STD_NAME, PPROPINFO_STD_TAG, PPROPINFO_STD_LEFT, PPROPINFO_STD_TOP,
    &Property_Text, &Property_Value, &Property_Flag, &Property_Count,
    &Property_Limit, &Property_Secret, &Property_Scale, &Property_Label,
    nullptr};

static const MODEL modelGauge = {
    VB_VERSION, MODEL_fInitMsg | MODEL_fLoadMsg, TESTCTLPROC, CS_VREDRAW | CS_HREDRAW, WS_CHILD | WS_BORDER,
    sizeof(GAUGE), GAUGE_PICTURE, "Gauge", "Gauge", nullptr, Gauge_Properties, nullptr, 0, 0, 0, 0};

static void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  HDC mem = CreateCompatibleDC(ps.hdc);
  if (mem) {
    HBITMAP b = ts.paintbmp ? ts.paintbmp : ts.hbmp;
    HGDIOBJ old = SelectObject(mem, b);
    // The size is the loaded picture's even when paintbmp is the source, and 0 x 0 while no
    // picture is loaded.
    BitBlt(ps.hdc, 0, 0, ts.bmw, ts.bmh, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  // This stands outside the condition so that the paint ends even when no memory DC could be made.
  EndPaint(hwnd, &ps);
}

extern "C" __attribute__((visibility("default"))) LONG TESTCTLPROC(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp,
                                                                    LONG lp) {
  GAUGE *g = static_cast<GAUGE *>(VBDerefControl(hctl));
  switch (msg) {
    case WM_CREATE:
      if (ts.refusecreate) return -1;
      break;
    case WM_SIZE:
      if (ts.grow) {
        // lp packs the client width in its low word and the height in its high word. Adding 3
        // covers the two frame pixels and one of growth: a 20 x 16 window has an 18 x 14 client
        // area and becomes 21 x 17.
        SetWindowPos(hwnd, 0, 0, 0, static_cast<INT>((lp & 0xFFFF) + 3), static_cast<INT>((lp >> 16) + 3),
                     SWP_NOMOVE | SWP_NOZORDER);
      } else if (ts.snap) {
        SetWindowPos(hwnd, 0, 0, 0, ts.bmw, ts.bmh, SWP_NOMOVE | SWP_NOZORDER);
      }
      break;
    case WM_PAINT:
      if (ts.nopaint) return 0;
      paint(hwnd);
      break;
    case VBM_CREATED:
      ts.createdmode = VBGetMode();
      if (ts.createdmode == MODE_RUN) return 0;
      break;
    case VBM_SETPROPERTY:
      // Counted before any check, so refused values count too; the Count property reports this
      // number.
      ++ts.setmsgs;
      if (wp == IPROP_TEXT) {
        // Stopping one byte short keeps the array's final zero, so even a cut text stays
        // terminated.
        strncpy(ts.textatset, VBDerefHsz(g->hszText), sizeof ts.textatset - 1);
      } else if (wp == IPROP_LIMIT) {
        // The range is 0 to 100 inclusive; returning here leaves nLimit as it was and skips the
        // optional paint.
        if (lp < 0 || lp > 100) return 380;  // "invalid property value"
        g->nLimit = static_cast<INT>(lp);
      } else if (wp == IPROP_SCALE) {
        if (g->rScale < 0) return 380;
      } else if (wp == IPROP_LABEL) {
        strncpy(ts.label, VBDerefHsz(static_cast<HSZ>(lp)), sizeof ts.label - 1);
      }
      if (ts.paintonset) paint(hwnd);
      break;
    case VBM_GETPROPERTY:
      ++ts.getmsgs;
      // Count is also read from the record, so the value is refreshed there before the message is
      // passed on.
      if (wp == IPROP_COUNT) g->nCount = static_cast<INT>(ts.setmsgs);
      break;
    default:
      break;
  }
  return VBDefControlProc(hctl, hwnd, msg, wp, lp);
}

extern "C" __attribute__((visibility("default"))) BOOL VBINITCC(USHORT, BOOL fRuntime) {
  // Both counters rise before anything can fail, because VBTERMCC is also called after a refused
  // start and would otherwise take users below zero.
  ++ts.inits;
  ++ts.users;
  if (!fRuntime && !ts.hbmp) {
    ts.hbmp = LoadBitmap(ts.hmod, MAKEINTRESOURCE(GAUGE_PICTURE));
    if (!ts.hbmp) return 0;
    BITMAP bm;
    GetObject(ts.hbmp, sizeof bm, &bm);
    ts.bmw = bm.bmWidth;
    ts.bmh = bm.bmHeight;
  }
  return VBRegisterModel(ts.hmod, &modelGauge);
}

extern "C" __attribute__((visibility("default"))) void VBTERMCC(void) {
  ++ts.terms;
  // The decrement comes first in the condition, so it happens even when no picture is loaded.
  if (--ts.users == 0 && ts.hbmp) {
    DeleteObject(ts.hbmp);
    ts.hbmp = 0;
    ts.bmw = ts.bmh = 0;
  }
}

extern "C" __attribute__((visibility("default"))) INT WEP(INT) {
  if (ts.onwep) ts.onwep();
  return 1;
}

extern "C" __attribute__((visibility("default"))) teststate *TESTCTL_STATE(void) { return &ts; }

static INT LibMain(HINSTANCE hModule, WORD, WORD, const char *) {
  ++ts.libmains;
  // VBINITCC loads the picture and registers the model with this handle, so the start-up routine
  // must run before it.
  ts.hmod = hModule;
  return 1;
}

static const modexport exports[] = {
    {"WEP", 1, nullptr},      {"TESTCTLPROC", 2, nullptr},   {"VBINITCC", 3, nullptr},
    {"VBTERMCC", 6, nullptr}, {"TESTCTL_STATE", 9, nullptr}, {nullptr, 0, nullptr}};

static const moddesc desc = {"TESTCTL", LibMain, WEP, exports, testctl_resources};

// The constructor runs while the image is being loaded, so the description is in place before the
// host looks for it.
__attribute__((constructor)) static void describe() { moddescribe(&desc); }
