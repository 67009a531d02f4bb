// SPDX-License-Identifier: MIT
// The tests' own custom control "Gauge", built as libtestctl.so: a small
// control whose behaviour the tests switch through its shared state, so
// that every path of the host can be driven and watched. The state lives in
// the library's one data segment; TESTCTL_STATE (ordinal 9) hands it out.
#pragma once
#include "vbapi.h"

// The instance record: one field per property path the host must handle.
typedef struct tagGAUGE {
  HSZ hszText;    // 0  Text:   DT_HSZ   set data + set msg, get data, saved
  float rValue;   // 4  Value:  DT_REAL  set data, get data + get msg, saved
  INT bFlag;      // 8  Flag:   DT_BOOL  set data, get data, saved
  INT nCount;     // 10 Count:  DT_SHORT get data + get msg only: read-only
  INT nLimit;     // 12 Limit:  DT_SHORT set msg only (the control stores it), get data, saved
  INT nPad;       // 14
  HSZ hszSecret;  // 16 Secret: DT_HSZ   set data only: write-only
  float rScale;   // 20 Scale:  DT_REAL  set data + set msg (refuses < 0), get data, saved
} GAUGE;          //    Label:  DT_HSZ   set msg only, no field: the control copies the text

typedef struct teststate {
  // what happened
  int libmains, inits, terms, users;
  HINSTANCE hmod;
  HBITMAP hbmp;       // picture 100 while a design client has it loaded
  INT bmw, bmh;
  int setmsgs, getmsgs;       // property messages seen
  USHORT createdmode;         // VBGetMode() seen by the last VBM_CREATED
  char label[64];             // the last Label text
  char textatset[64];         // Text as the record held it during the last VBM_SETPROPERTY
  // what to do
  int snap;        // WM_SIZE: SetWindowPos(.., bmw, bmh, SWP_NOMOVE | SWP_NOZORDER), as the real control
  int grow;        // WM_SIZE: grow by one pixel every time (a control that never settles)
  int nopaint;     // WM_PAINT: neither paint nor pass it on (the window stays invalid)
  int paintonset;  // VBM_SETPROPERTY: paint outside WM_PAINT as well
  int refusecreate;        // WM_CREATE answers -1
  HBITMAP paintbmp;        // what WM_PAINT copies; 0: the picture
  void (*onwep)(void);     // called by WEP, so tests see it after unloading
} teststate;

typedef teststate *(*TESTCTLSTATEPROC)(void);

#define GAUGE_PICTURE 100   // 4-bit, 20 x 16, index (x + y) % 16 of the standard palette
#define GAUGE_RAMP 101      // 24-bit top-down, 20 x 16, colour (12x, 16y, 200)
