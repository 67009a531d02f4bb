# Writes a module-definition file for calvix.dll from the library's export
# list: the engine's entries with their ordinals.
#   cmake -DIN=exports.txt -DOUT=FILE -DSTDCALL=ON|OFF [-DIMPLIB=ON] -P mkdef.cmake
#
# 32-bit Windows decorates a __stdcall function's symbol as NAME@BYTES, BYTES
# being what the callee pops. The DLL exports each entry under its plain name
# as an alias of that symbol, since clients (VBA's Declare, GetProcAddress)
# ask for the plain name. The import library needs the other direction: a C
# client compiled with calvix.h refers to EXPRES@4, which must import EXPRES;
# with IMPLIB the file lists the decorated names for `dlltool --kill-at`.
# The bytes follow the prototypes in calvix.h; a wrong number names a symbol
# that does not exist, and the link fails.
set(bytes_EXPRES 4)
set(bytes_CHKEXPR 4)
set(bytes_MATSTRLEN 4)

file(STRINGS ${IN} lines REGEX "^[A-Za-z]")
set(def "LIBRARY calvix.dll\nEXPORTS\n")
set(count 0)
foreach(line ${lines})
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z_0-9]*)[ \t]+([0-9]+)[ \t]+([a-z]+)[ \t]*$")
    message(FATAL_ERROR "${IN}: cannot read the line '${line}'")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(ord ${CMAKE_MATCH_2})
  if(NOT CMAKE_MATCH_3 STREQUAL "engine")
    continue()
  endif()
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
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${IN} lists no engine entries")
endif()

# Rewrite only on change, so that an edit elsewhere in the list relinks nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL def)
    return()
  endif()
endif()
file(WRITE ${OUT} "${def}")
