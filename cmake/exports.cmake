# SPDX-License-Identifier: MIT
# The library's export list, lib/exports.txt, read in one place for the
# export map, the loader's table, the Windows module-definition files and
# the tests. Included at configure time and by scripts run with -P.
set(CALVIX_EXPORTS_FILE ${CMAKE_CURRENT_LIST_DIR}/../lib/exports.txt)
get_filename_component(CALVIX_EXPORTS_FILE ${CALVIX_EXPORTS_FILE} ABSOLUTE)

# calvix_exports(OUT [PROVIDER...]): the entries as NAME:ORDINAL, in the
# list's order, of the given providers (every entry when none is given).
# A line that is not NAME ORDINAL PROVIDER stops the build.
function(calvix_exports out)
  file(STRINGS ${CALVIX_EXPORTS_FILE} lines REGEX "^[A-Za-z]")
  set(result)
  foreach(line ${lines})
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z_0-9]*)[ \t]+([0-9]+)[ \t]+([a-z]+)[ \t]*$")
      message(FATAL_ERROR "${CALVIX_EXPORTS_FILE}: cannot read the line '${line}'")
    endif()
    if(NOT ARGN OR CMAKE_MATCH_3 IN_LIST ARGN)
      list(APPEND result "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# calvix_export_names(OUT [PROVIDER...]): the same entries' names only.
function(calvix_export_names out)
  calvix_exports(pairs ${ARGN})
  list(TRANSFORM pairs REPLACE ":.*" "")
  set(${out} ${pairs} PARENT_SCOPE)
endfunction()
