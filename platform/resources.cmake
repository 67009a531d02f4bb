# SPDX-License-Identifier: MIT
# standin_add_resources(TARGET [SYMBOL name] ID=FILE.bmp... [VERSION=FILE])
#
# Compiles the bitmaps (by numeric id) and the version file into a resource
# table and adds its source to TARGET. The table is
#   extern const modres NAME[];
# with NAME given by SYMBOL, or TARGET_resources (made a C name) by default;
# the library's module descriptor points its `resources` at it. Relative
# file names are taken from the calling directory.
function(standin_add_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SYMBOL" "")
  if(arg_SYMBOL)
    set(sym ${arg_SYMBOL})
  else()
    string(MAKE_C_IDENTIFIER "${target}_resources" sym)
  endif()
  set(items)
  set(deps)
  foreach(item IN LISTS arg_UNPARSED_ARGUMENTS)
    if(NOT item MATCHES "^([0-9]+|VERSION)=(.+)$")
      message(FATAL_ERROR "standin_add_resources(${target}): '${item}' is not ID=FILE or VERSION=FILE")
    endif()
    set(key ${CMAKE_MATCH_1})
    get_filename_component(file "${CMAKE_MATCH_2}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND items "${key}=${file}")
    list(APPEND deps "${file}")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${sym}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND rescomp ${out} ${sym} ${items}
    DEPENDS rescomp ${deps}
    COMMENT "Resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
