// SPDX-License-Identifier: MIT
#include "ctlproc.h"

#include "calvix.h"
#include "ctlinit.h"
#include "ctlrec.h"
#include "expres.h"

// Every WM_SIZE, also one that asks for the right size already: the window,
// border included, takes the picture's size (0 x 0 when none is loaded).
// The nested WM_SIZE this causes sets the same size again and stops there.
static void resize(HWND hwnd) {
  SetWindowPos(hwnd, 0, 0, 0, static_cast<INT>(bmWidth), static_cast<INT>(bmHeight), SWP_NOMOVE | SWP_NOZORDER);
}

// One evaluation step: the record is dereferenced afresh, since the host may
// have moved it since the last message; the record and text pointers then
// serve all three results, as the engine never calls the host. The value
// and the validity come from one call into the library's own engine, which
// takes its lock once for both evaluations (and runs the second only when
// the first wrote something).
static void evaluate(HCTL hctl) {
  tagCALVIX *rec = static_cast<tagCALVIX *>(VBDerefControl(hctl));
  if (!rec)
    return;
  // A handle that holds no string evaluates the empty text.
  const char *lpStr = rec->hszStringIn ? VBDerefHsz(rec->hszStringIn) : nullptr;
  if (!lpStr)
    lpStr = "";
  float real;
  short valid;
  expreschk(lpStr, &real, &valid);
  rec->usReal = real;
  rec->bBooleanValue = valid;
  rec->usIntegerValue = MATSTRLEN(lpStr);
}

void PaintControl(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  HDC hdcMem = CreateCompatibleDC(hdc);
  if (hdcMem) {
    // With no picture loaded nothing is selected and the copy is empty.
    if (HBitmap)
      SelectObject(hdcMem, HBitmap);
    BitBlt(hdc, 0, 0, static_cast<INT>(bmWidth), static_cast<INT>(bmHeight), hdcMem, 0, 0, SRCCOPY);
    DeleteDC(hdcMem);
  }
  EndPaint(hwnd, &ps);
}

// The steps of each message the control acts on, run before default
// processing. A step that returns 0 answers the message itself, with 0 and
// without default processing. Every other message goes straight to default
// processing.
typedef int (*msgstep)(HCTL hctl, HWND hwnd);

static int onsize(HCTL, HWND hwnd) {
  resize(hwnd);
  return 1;
}

static int onpaint(HCTL, HWND hwnd) {
  PaintControl(hwnd);
  return 1;
}

// A compiled program's instances get no default processing of creation.
static int oncreated(HCTL, HWND) { return VBGetMode() != MODE_RUN; }

static int ongetprop(HCTL hctl, HWND hwnd) {
  evaluate(hctl);
  PaintControl(hwnd);
  return 1;
}

// Its own step, then everything the get message does: four evaluations, and
// the record keeps the results of the third and fourth.
static int onsetprop(HCTL hctl, HWND hwnd) {
  evaluate(hctl);
  return ongetprop(hctl, hwnd);
}

// The messages a program sends most come first: the search stops at the
// message's own entry.
static const struct {
  USHORT msg;
  msgstep step;
} msgsteps[] = {
    {VBM_GETPROPERTY, ongetprop},
    {VBM_SETPROPERTY, onsetprop},
    {WM_PAINT, onpaint},
    {WM_SIZE, onsize},
    {VBM_CREATED, oncreated},
    {0, nullptr},
};

LONG CalvixCtlProc(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) {
  for (int i = 0; msgsteps[i].step; i++)
    if (msgsteps[i].msg == msg) {
      if (!msgsteps[i].step(hctl, hwnd))
        return 0;
      break;
    }
  return VBDefControlProc(hctl, hwnd, msg, wp, lp);
}

LONG CALVIXCTLPROC(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp) __attribute__((alias("CalvixCtlProc")));
