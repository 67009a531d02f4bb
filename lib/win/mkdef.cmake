# SPDX-License-Identifier: MIT
# Writes a module-definition file for calvix.dll from the library's export
# list: the engine's and the API's entries with their ordinals.
#   cmake -DOUT=FILE -DSTDCALL=ON|OFF [-DIMPLIB=ON] -P mkdef.cmake
#
# 32-bit Windows decorates a __stdcall function's symbol as NAME@BYTES, BYTES
# being what the callee pops. The DLL exports each entry under its plain name
# as an alias of that symbol, since clients (VBA's Declare, GetProcAddress)
# ask for the plain name. The import library needs the other direction: a C
# client compiled with calvix.h refers to EXPRES@4, which must import EXPRES;
# with IMPLIB the file lists the decorated names for `dlltool --kill-at`.
# The bytes follow the prototypes in calvix.h: 4 for a pointer, an int or a
# size_t, 8 for a double or a handle (calvix_var); a wrong number names a
# symbol that does not exist, and the link fails.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exports.cmake)
set(bytes_EXPRES 4)
set(bytes_CHKEXPR 4)
set(bytes_MATSTRLEN 4)
set(bytes_calvix_version 0)
set(bytes_calvix_message 4)
set(bytes_calvix_new 8)
set(bytes_calvix_free 4)
set(bytes_calvix_shared 0)
set(bytes_calvix_eval 12)
set(bytes_calvix_evaln 16)
set(bytes_calvix_setint 12)
set(bytes_calvix_setdouble 16)
set(bytes_calvix_get 12)
set(bytes_calvix_count 4)
set(bytes_calvix_slot 20)
set(bytes_calvix_reset 4)
set(bytes_calvix_create 8)
set(bytes_calvix_double 4)
set(bytes_calvix_lookup 12)
set(bytes_calvix_hsetint 16)
set(bytes_calvix_hsetdouble 20)
set(bytes_calvix_hget 16)
set(bytes_calvix_addfunc 20)
set(bytes_calvix_compile 16)
set(bytes_calvix_run 8)
set(bytes_calvix_progfree 4)

calvix_exports(pairs engine api)
if(NOT pairs)
  message(FATAL_ERROR "${CALVIX_EXPORTS_FILE} lists no engine entries")
endif()
set(def "LIBRARY calvix.dll\nEXPORTS\n")
foreach(pair ${pairs})
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 ord)
  if(STDCALL)
    if(NOT DEFINED bytes_${name})
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: no argument size for ${name}")
    endif()
    if(IMPLIB)
      string(APPEND def "  ${name}@${bytes_${name}} @${ord}\n")
    else()
      string(APPEND def "  ${name}=${name}@${bytes_${name}} @${ord}\n")
    endif()
  else()
    string(APPEND def "  ${name} @${ord}\n")
  endif()
endforeach()

# Rewrite only on change, so that an edit elsewhere in the list relinks nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL def)
    return()
  endif()
endif()
file(WRITE ${OUT} "${def}")
