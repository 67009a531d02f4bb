# SPDX-License-Identifier: MIT
# Install rules of the Windows build (`cmake --install build-windows/x64`):
# calvix.dll and calvix.exe in bin/; in lib/ mingw's import library
# (libcalvix.dll.a), the static library, the .def the import libraries are
# made from and an import library for Microsoft's linker (calvix.lib, made
# by llvm-dlltool from that .def); calvix.h; the README for Windows users,
# the licence and the VBA module. `./dev windows` puts the x64 and the x86
# install into one zip (cmake/windows-bundle.cmake).
if(NOT TARGET calvix)
  return()
endif()
include(GNUInstallDirs)

set(calvix_win_dir ${PROJECT_BINARY_DIR}/lib/win)
# On x86 the import libraries list the decorated names (EXPRES@4) that a
# client compiled with calvix.h refers to, each importing the plain name;
# that is the .def to hand on. On x64 there is no decoration.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(calvix_implib_def ${calvix_win_dir}/calvix-implib.def)
  set(calvix_dlltool_args -m i386 --kill-at)
else()
  set(calvix_implib_def ${calvix_win_dir}/calvix.def)
  set(calvix_dlltool_args -m i386:x86-64)
endif()

find_program(CALVIX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14
  DOC "llvm-dlltool, which makes calvix.lib for Microsoft's linker (Debian: llvm)")
if(CALVIX_LLVM_DLLTOOL)
  add_custom_target(calvix-msvc-lib ALL
    COMMAND ${CALVIX_LLVM_DLLTOOL} ${calvix_dlltool_args} -D calvix.dll -d ${calvix_implib_def}
            -l ${calvix_win_dir}/calvix.lib
    BYPRODUCTS ${calvix_win_dir}/calvix.lib
    COMMENT "Making calvix.lib, the import library for Microsoft's linker"
    VERBATIM)
  add_dependencies(calvix-msvc-lib calvix)
  install(FILES ${calvix_win_dir}/calvix.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
  message(STATUS "llvm-dlltool not found (Debian: llvm): no calvix.lib for Microsoft's linker")
endif()

install(TARGETS calvix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS calvix_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${calvix_implib_def} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME calvix.def)
if(TARGET calvix-tool)
  install(TARGETS calvix-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
# Text files with Windows line ends, which Notepad expects; Calvix.bas has
# them already, as the VBA editor's import wants.
foreach(f lib/win/README.txt:README.txt LICENSE:LICENSE.txt)
  string(REGEX MATCH "^[^:]*" from ${f})
  string(REGEX MATCH "[^:]*$" to ${f})
  file(READ ${PROJECT_SOURCE_DIR}/${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/bundle/${to} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${from})
  install(FILES ${PROJECT_BINARY_DIR}/bundle/${to} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/vba/Calvix.bas DESTINATION ${CMAKE_INSTALL_DOCDIR})
