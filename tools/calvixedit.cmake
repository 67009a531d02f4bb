# The calvix tool's interactive calculator and its library-view options:
# line editing with libedit where there is one (never on Windows; without
# it the calculator reads plain lines), and the version header.
target_sources(calvix-tool PRIVATE calvixedit.cpp)
configure_file(calvixver.h.in ${CMAKE_CURRENT_BINARY_DIR}/calvixver.h @ONLY)
target_include_directories(calvix-tool PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
if(NOT WIN32)
  find_path(CALVIX_LIBEDIT_INCLUDE histedit.h)
  find_library(CALVIX_LIBEDIT_LIBRARY edit)
  if(CALVIX_LIBEDIT_INCLUDE AND CALVIX_LIBEDIT_LIBRARY)
    target_include_directories(calvix-tool PRIVATE ${CALVIX_LIBEDIT_INCLUDE})
    target_link_libraries(calvix-tool PRIVATE ${CALVIX_LIBEDIT_LIBRARY})
    target_compile_definitions(calvix-tool PRIVATE CALVIX_HAVE_LIBEDIT)
  else()
    message(WARNING "libedit not found (Debian: libedit-dev): "
      "the interactive calvix reads plain lines, without editing or history")
  endif()
endif()
