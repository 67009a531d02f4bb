// SPDX-License-Identifier: MIT
// The custom-control host interface (model version 3.00) of the stand-in
// host: the records a control hands to the host, the messages it receives and
// the host functions it calls.
//
// One difference from the 16-bit records: there, the name, list and code
// fields of the model and property records are 16-bit near and 32-bit far
// pointers, which cannot hold the addresses of a 64-bit process. Here those
// fields are native pointers (and the records have native alignment); every
// other field keeps its order, width and value.
#pragma once
#include "win16.h"

typedef uint32_t HCTL;  // the host's handle of one control instance
typedef uint32_t HSZ;   // a host string handle; 0 holds no string

typedef LONG (*PCTLPROC)(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp);

// Messages the host sends to a control procedure.
#define VBM_CREATED 0x1000
#define VBM_INITIALIZE 0x1001  // sent after creation to a model with MODEL_fInitMsg
#define VBM_LOADED 0x1002      // sent after a form load to a model with MODEL_fLoadMsg
#define VBM_GETPROPERTY 0x1003
#define VBM_SETPROPERTY 0x1005

// Modes answered by VBGetMode.
#define MODE_DESIGN 1
#define MODE_RUN 2
#define MODE_BREAK 3

// Property data types (low byte of a property's fl).
#define DT_HSZ 1
#define DT_SHORT 2
#define DT_BOOL 4
#define DT_REAL 7
#define PF_datatype 0x000000FFL

// Property behaviour flags.
#define PF_fSetData 0x00000200L
#define PF_fSetMsg 0x00000400L
#define PF_fGetData 0x00002000L
#define PF_fGetMsg 0x00004000L
#define PF_fSaveData 0x00010000L

// Model flags.
#define MODEL_fInitMsg 0x00000010L
#define MODEL_fLoadMsg 0x00000020L

#define VB_VERSION 0x0300

typedef struct tagPROPINFO {
  const char *npszName;
  DWORD fl;
  BYTE offsetData;
  BYTE infoData;
  LONG dataDefault;
  const char *npszEnumList;
  BYTE enumMax;
} PROPINFO;
typedef const PROPINFO *PPROPINFO;

// A property list holds records and, as small negative numbers, the host's
// standard properties; a null entry ends it.
#define STDPROP_NAME (-1)
#define STDPROP_LEFT (-6)
#define STDPROP_TOP (-7)
#define STDPROP_WIDTH (-8)
#define STDPROP_HEIGHT (-9)
#define STDPROP_TAG (-26)
#define PPROPINFO_STD(n) (reinterpret_cast<PPROPINFO>(static_cast<intptr_t>(n)))
#define PPROPINFO_STD_NAME PPROPINFO_STD(STDPROP_NAME)
#define PPROPINFO_STD_TAG PPROPINFO_STD(STDPROP_TAG)
#define PPROPINFO_STD_LEFT PPROPINFO_STD(STDPROP_LEFT)
#define PPROPINFO_STD_TOP PPROPINFO_STD(STDPROP_TOP)
#define PPROPINFO_STD_WIDTH PPROPINFO_STD(STDPROP_WIDTH)
#define PPROPINFO_STD_HEIGHT PPROPINFO_STD(STDPROP_HEIGHT)
// Whether a list entry is a standard property rather than a record.
#define PPROPINFO_ISSTD(p) (reinterpret_cast<intptr_t>(p) < 0 && reinterpret_cast<intptr_t>(p) > -256)

typedef struct tagMODEL {
  USHORT usVersion;
  DWORD fl;
  PCTLPROC pctlproc;
  USHORT fsClassStyle;
  DWORD flWndStyle;
  USHORT cbCtlExtra;
  USHORT idBmpPalette;
  const char *npszDefCtlName;
  const char *npszClassName;
  const char *npszParentClassName;
  const PPROPINFO *npproplist;
  const void *npeventlist;
  BYTE nDefProp;
  BYTE nDefEvent;
  BYTE nValueProp;
  USHORT usCtlVersion;
} MODEL;

// Host functions.
STANDIN_API BOOL VBRegisterModel(HINSTANCE hmodule, const MODEL *lpmodel);
STANDIN_API void *VBDerefControl(HCTL hctl);
STANDIN_API char *VBDerefHsz(HSZ hsz);
STANDIN_API USHORT VBGetMode(void);
STANDIN_API LONG VBDefControlProc(HCTL hctl, HWND hwnd, USHORT msg, USHORT wp, LONG lp);
