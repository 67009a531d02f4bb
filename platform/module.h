// SPDX-License-Identifier: MIT
// How a control library describes itself to the stand-in loader, in place
// of the executable header of a 16-bit module: its start-up and exit
// routines, its export table with ordinals, and its resources.
//
// The library's start-up code hands its descriptor to moddescribe() when the
// image is mapped (a static constructor). That only records the descriptor:
// a plain client that loads the library and never starts a host runs no
// platform code beyond it. The loader (LoadLibrary16) picks the descriptor of
// the image it opened, runs libmain once per module, and resolves exports by
// name (dlsym) or by ordinal (the table below).
#pragma once
#include "win16.h"

typedef struct modexport {
  const char *name;  // null ends the table
  WORD ordinal;
  // The entry itself, in a module linked into the program
  // (STANDIN_STATIC_MODULES); a loaded image's entries are found by name.
  void (*proc)(void);
} modexport;

typedef struct modres {
  WORD type;            // RT_BITMAP, RT_VERSION; 0 ends the table
  WORD id;              // numeric resource identifier
  const BYTE *data;     // RT_BITMAP: a device-independent bitmap as in a .bmp
                        // file after its 14-byte file header
  DWORD size;
} modres;

// The version resource (RT_VERSION, id MODVERSION_ID): a modversion record,
// then "Key\0Value\0" string pairs (FileDescription, ProductName, ...)
// ended by an empty key. standin_add_resources builds it from a text file of
// "Key = Value" lines, where FileVersion and ProductVersion hold the numbers
// as a.b.c.d (missing parts 0; ProductVersion defaults to FileVersion).
#define MODVERSION_ID 1
#define MODVERSION_SIG 0xFEEF04BDu
typedef struct modversion {
  DWORD signature;  // MODVERSION_SIG
  WORD file[4];     // FileVersion a.b.c.d
  WORD product[4];  // ProductVersion a.b.c.d
} modversion;
static_assert(sizeof(modversion) == 20, "the version record has no padding");

typedef struct moddesc {
  const char *name;  // module name, e.g. "CALVIX"
  INT (*libmain)(HINSTANCE hModule, WORD wDataSeg, WORD cbHeapSize, const char *lpszCmdLine);
  INT (*wep)(INT nParam);
  const modexport *exports;
  const modres *resources;
} moddesc;

STANDIN_API void moddescribe(const moddesc *desc);
