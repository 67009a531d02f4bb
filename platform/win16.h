// SPDX-License-Identifier: MIT
// The window and graphics services a Windows 3.x program sees, as far as
// the controls hosted here use them: handles, records, messages and calls of
// the stand-in platform. Widths are those of the 16-bit platform (an int is
// 16 bits, handles are 16 bits), so records handed back and forth keep their
// layout.
#pragma once
#include <cstdint>

#define STANDIN_API extern "C" __attribute__((visibility("default")))

typedef int16_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint16_t UINT;
typedef int16_t INT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint16_t USHORT;

typedef uint16_t HANDLE;
typedef uint16_t HWND;
typedef uint16_t HDC;
typedef uint16_t HGDIOBJ;
typedef uint16_t HBITMAP;
typedef uint16_t HINSTANCE;
typedef uint16_t HMODULE;

// A resource or export named by number travels in a name pointer, as on
// the real platform; here the pointer points into the platform's block of
// ordinals, at the number's place. Telling it by the pointer's value
// (<= 0xFFFF, as the real platform's segment 0 allowed) would take a name
// in low memory for a number: WebAssembly's static data begins at address
// 1024.
STANDIN_API char host_ordinals[65536];
#define MAKEINTRESOURCE(id) (host_ordinals + static_cast<uint16_t>(id))
inline bool IS_INTRESOURCE(const char *p) {
  return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(host_ordinals) < sizeof host_ordinals;
}
// The number a MAKEINTRESOURCE pointer carries.
inline WORD INTRESOURCE_ID(const char *p) {
  return static_cast<WORD>(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(host_ordinals));
}

// Resource types in a module's resource table.
#define RT_BITMAP 2
#define RT_VERSION 16

// Messages.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F

// Window styles and class styles.
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_BORDER 0x00800000L
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004

// Raster operation of BitBlt: copy the source.
#define SRCCOPY 0x00CC0020L

// GetObject's answer for a bitmap: 14 bytes, as on the real platform. The
// last field is a far pointer there; here it is always 0.
#pragma pack(push, 1)
typedef struct tagBITMAP {
  INT bmType;
  INT bmWidth;
  INT bmHeight;
  INT bmWidthBytes;
  BYTE bmPlanes;
  BYTE bmBitsPixel;
  DWORD bmBits;
} BITMAP;
#pragma pack(pop)
static_assert(sizeof(BITMAP) == 14, "GetObject fills 14 bytes of a bitmap");

typedef struct tagRECT {
  INT left;
  INT top;
  INT right;
  INT bottom;
} RECT;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
} PAINTSTRUCT;
static_assert(sizeof(PAINTSTRUCT) == 32, "PAINTSTRUCT keeps its 16-bit layout");

// USER
STANDIN_API BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, INT x, INT y, INT cx, INT cy, UINT flags);
STANDIN_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT *ps);
STANDIN_API void EndPaint(HWND hwnd, const PAINTSTRUCT *ps);

// GDI
STANDIN_API HBITMAP LoadBitmap(HINSTANCE hinst, const char *name);
STANDIN_API INT GetObject(HGDIOBJ hobj, INT cb, void *lpv);
STANDIN_API BOOL DeleteObject(HGDIOBJ hobj);
STANDIN_API HDC CreateCompatibleDC(HDC hdc);
STANDIN_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hobj);
STANDIN_API BOOL BitBlt(HDC hdcDest, INT x, INT y, INT cx, INT cy, HDC hdcSrc, INT xSrc, INT ySrc, DWORD rop);
STANDIN_API BOOL DeleteDC(HDC hdc);
