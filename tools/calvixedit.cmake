# SPDX-License-Identifier: MIT
# Line editing for the interactive calculator and for calvix-host at a
# terminal: libedit where there is one (never on Windows; without it lines
# are read plain), and the version header both tools print.
add_library(calvix_edit STATIC calvixedit.cpp)
configure_file(calvixver.h.in ${CMAKE_CURRENT_BINARY_DIR}/calvixver.h @ONLY)
target_include_directories(calvix_edit PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
if(NOT WIN32)
  find_path(CALVIX_LIBEDIT_INCLUDE histedit.h)
  find_library(CALVIX_LIBEDIT_LIBRARY edit)
  if(CALVIX_LIBEDIT_INCLUDE AND CALVIX_LIBEDIT_LIBRARY)
    target_include_directories(calvix_edit PRIVATE ${CALVIX_LIBEDIT_INCLUDE})
    target_link_libraries(calvix_edit PRIVATE ${CALVIX_LIBEDIT_LIBRARY})
    target_compile_definitions(calvix_edit PRIVATE CALVIX_HAVE_LIBEDIT)
    # The history file's reader and writer, which the fuzz target takes too.
    target_sources(calvix_edit PRIVATE calvixhist.cpp)
  else()
    message(WARNING "libedit not found (Debian: libedit-dev): "
      "the interactive calvix and calvix-host read plain lines, without editing or history")
  endif()
endif()
