// SPDX-License-Identifier: MIT
#include "ctlinit.h"

#include "ctlmodel.h"

HINSTANCE hModDLL;
USHORT cVBXusers;
INT bDevTimeInit;
HBITMAP HBitmap;
USHORT bmWidth;
USHORT bmHeight;

INT LibMain(HINSTANCE hModule, WORD, WORD, const char *) {
  hModDLL = hModule;
  return 1;
}

// Back to the state at load, so that a later design client loads afresh
// and no instance can select a released handle.
static void dropbitmap(void) {
  DeleteObject(HBitmap);
  bDevTimeInit = 0;
  HBitmap = 0;
  bmWidth = 0;
  bmHeight = 0;
}

BOOL VBINITCC(USHORT, BOOL fRuntime) {
  // Counted before the picture is tried: a client whose start fails still
  // owes its VBTERMCC.
  cVBXusers++;
  if (!fRuntime && !bDevTimeInit) {
    HBitmap = LoadBitmap(hModDLL, MAKEINTRESOURCE(IDBMP_CALVIX));
    if (!HBitmap)
      return 0;
    // A loaded picture whose size cannot be read would break the rule that
    // the instances' size is the picture's; treat it as not loaded.
    BITMAP bm = {};
    if (GetObject(HBitmap, sizeof bm, &bm) == 0) {
      dropbitmap();
      return 0;
    }
    bmWidth = static_cast<USHORT>(bm.bmWidth);
    bmHeight = static_cast<USHORT>(bm.bmHeight);
    bDevTimeInit = 1;
  }
  return VBRegisterModel(hModDLL, &modelCalvix);
}

void VBTERMCC(void) {
  // A VBTERMCC with no client left would wrap the count to 65535 and keep
  // the picture loaded for good.
  if (cVBXusers == 0)
    return;
  cVBXusers--;
  if (cVBXusers == 0 && bDevTimeInit)
    dropbitmap();
}

INT WEP(INT) { return 1; }
