# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(calvix_mingw i686-w64-mingw32)

# x87 arithmetic keeps doubles in 80-bit registers and rounds them when it
# spills, so results would differ in the last bit from every other build;
# SSE2 (there on every x86 that runs a current Windows) computes exactly in
# double. 32-bit callers such as VBA only keep the stack 4-byte aligned, so
# no function may assume more than that on entry.
set(calvix_mingw_flags "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
