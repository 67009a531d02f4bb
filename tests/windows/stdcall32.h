// SPDX-License-Identifier: MIT
/* Calling an entry of calvix.dll the way a 32-bit VBA Declare does. */
#ifndef CALVIX_STDCALL32_H
#define CALVIX_STDCALL32_H
#include <stdint.h>

/* Calls fn(arg) with the stack only 4-byte aligned, as 32-bit callers may
 * leave it, and stores the result in *ret: the float's bits when isfloat,
 * else EAX. Returns the number of bytes fn popped off the stack: 4 for a
 * __stdcall function of one pointer, 0 for a __cdecl one, whose caller
 * would be left with a stack 4 bytes off after every call. */
int vbcall(const void *fn, const char *arg, int isfloat, uint32_t *ret);

#endif
