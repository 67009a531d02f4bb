# SPDX-License-Identifier: MIT
# What both mingw-w64 toolchains share; the including file sets calvix_mingw
# (the target triplet) and optionally calvix_mingw_flags.
set(CMAKE_C_COMPILER ${calvix_mingw}-gcc)
set(CMAKE_CXX_COMPILER ${calvix_mingw}-g++)
set(CMAKE_RC_COMPILER ${calvix_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${calvix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_C_FLAGS_INIT "${calvix_mingw_flags}")
set(CMAKE_CXX_FLAGS_INIT "${calvix_mingw_flags}")

# Link the C and C++ runtime support (libgcc, libstdc++, winpthread) into
# each binary: calvix.dll dropped next to a workbook must need nothing but
# the DLLs that every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests built for Windows run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
