// SPDX-License-Identifier: MIT
// The control's life cycle: start-up, one VBINITCC/VBTERMCC pair per client
// program, exit. The state below is library-wide, one copy shared by every
// client and every instance, all 0 when the library is loaded.
#pragma once
#include "libexport.h"
#include "vbapi.h"

extern HINSTANCE hModDLL;  // the library's instance handle, from LibMain
extern USHORT cVBXusers;   // VBINITCC calls not yet matched by VBTERMCC
extern INT bDevTimeInit;   // nonzero exactly while HBitmap is loaded
extern HBITMAP HBitmap;    // picture 8000, 0 when none is loaded
extern USHORT bmWidth;     // its size in pixels; 0 x 0 when none is loaded
extern USHORT bmHeight;

// Run once by the loader; records the module handle. Returns 1.
extern "C" INT LibMain(HINSTANCE hModule, WORD wDataSeg, WORD cbHeapSize, const char *lpszCmdLine);

// Called by the host for each client program before it uses the control.
// fRuntime is 0 for the design environment. Loads the picture for the first
// design client and registers the model; returns the host's registration
// result, or 0 when the picture cannot be loaded.
CALVIX_EXPORT BOOL VBINITCC(USHORT usVersion, BOOL fRuntime);

// Called by the host when a client is done; the last client releases the
// picture.
CALVIX_EXPORT void VBTERMCC(void);

// The library's exit procedure: returns 1 and does nothing else.
CALVIX_EXPORT INT WEP(INT nParam);
