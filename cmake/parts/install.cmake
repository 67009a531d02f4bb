# SPDX-License-Identifier: MIT
# Install rules: libcalvix with its soname, the public header, the tools with
# their man pages, a pkg-config file and a CMake package (find_package(calvix)
# gives calvix::calvix and calvix::calvix_static). Each file belongs to one
# component, and each component is one Debian package
# (cmake/parts/debian.cmake): runtime, dev, tools, python. The Python
# package's rules (component python) are in python/CMakeLists.txt.
if(NOT TARGET calvix)
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(calvix_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/calvix)
# libstandin.so is the control's private world, no library for clients:
# it lives beside libcalvix in a folder of its own and is found by RUNPATH.
set(calvix_private_dir ${CMAKE_INSTALL_LIBDIR}/calvix)

if(NOT WIN32)
  # The Windows build is the control module, whose file name the host
  # knows; a versioned name is for the Unix library only.
  set_target_properties(calvix PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN/calvix")
endif()

install(TARGETS calvix EXPORT calvixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS calvix_static EXPORT calvixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/calvix.h ${PROJECT_SOURCE_DIR}/include/calvix.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

if(TARGET standin)
  install(TARGETS standin EXPORT calvixTargets
    LIBRARY DESTINATION ${calvix_private_dir} COMPONENT runtime
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()

# The tools find both libraries from bin/ wherever the prefix is.
file(RELATIVE_PATH calvix_bin_to_lib
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
foreach(tool calvix-tool calvix-host)
  if(TARGET ${tool})
    if(NOT WIN32)
      set_target_properties(${tool} PROPERTIES
        INSTALL_RPATH "$ORIGIN/${calvix_bin_to_lib};$ORIGIN/${calvix_bin_to_lib}/calvix")
    endif()
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
# Debian packages hold their manuals compressed (gzip -9n: no name, no time),
# made at configure time into install/, which a fresh build does not have yet.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install)
foreach(tool calvix-tool:calvix calvix-host:calvix-host)
  string(REGEX MATCH "^[^:]*" target ${tool})
  string(REGEX MATCH "[^:]*$" page ${tool})
  if(NOT TARGET ${target})
    continue()
  endif()
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  if(CALVIX_DEBIAN)
    get_filename_component(name ${page} NAME)
    find_program(CALVIX_GZIP gzip REQUIRED)
    execute_process(COMMAND ${CALVIX_GZIP} -9nc ${page} OUTPUT_FILE ${PROJECT_BINARY_DIR}/install/${name}.gz
      COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
    set(page ${PROJECT_BINARY_DIR}/install/${name}.gz)
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endforeach()
# The README as installed: its links to docs/ lead to the documents
# installed beside it, the one to the VBA module to its copy there.
file(READ ${PROJECT_SOURCE_DIR}/README.md calvix_readme)
string(REPLACE "](docs/" "](" calvix_readme "${calvix_readme}")
string(REPLACE "src=\"docs/" "src=\"" calvix_readme "${calvix_readme}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/install/README.md CONTENT "${calvix_readme}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_BINARY_DIR}/install/README.md
  ${PROJECT_SOURCE_DIR}/docs/language.md ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/docs/platform.md
  ${PROJECT_SOURCE_DIR}/docs/performance.md ${PROJECT_SOURCE_DIR}/docs/reliability.md ${PROJECT_SOURCE_DIR}/docs/hacking.md
  ${PROJECT_SOURCE_DIR}/docs/wasm.md
  ${PROJECT_SOURCE_DIR}/docs/studio.md ${PROJECT_SOURCE_DIR}/docs/calvix-host.png ${PROJECT_SOURCE_DIR}/docs/studio.png
  ${PROJECT_SOURCE_DIR}/docs/python.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/examples/vba/Calvix.bas DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/vba
  COMPONENT tools)

# The CMake package.
set_target_properties(calvix PROPERTIES EXPORT_NAME calvix)
install(EXPORT calvixTargets NAMESPACE calvix:: DESTINATION ${calvix_cmake_dir} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/install/calvixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/install/calvixConfig.cmake
  INSTALL_DESTINATION ${calvix_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/calvixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/calvixConfig.cmake
  ${PROJECT_BINARY_DIR}/install/calvixConfigVersion.cmake
  DESTINATION ${calvix_cmake_dir} COMPONENT dev)

# Files that must name the prefix they are installed under. `cmake --install
# --prefix P` may choose another prefix than the one configured, so they are
# written at install time (cmake/install/prefixed.cmake), when
# CMAKE_INSTALL_PREFIX is the real one; DESTDIR still only stages them.
function(calvix_prefix_path out dir base)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${base}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
# pkg-config finds the prefix from where the file itself lies, so a prefix
# that is copied or staged elsewhere still works; an absolute libdir
# can only be named as it is.
set(calvix_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${calvix_pc_dir}")
  set(calvix_pc_prefix "@CMAKE_INSTALL_PREFIX@")
else()
  string(REGEX REPLACE "[^/]+" ".." calvix_pc_up "${calvix_pc_dir}")
  set(calvix_pc_prefix "\${pcfiledir}/${calvix_pc_up}")
endif()
calvix_prefix_path(calvix_pc_libdir "${CMAKE_INSTALL_LIBDIR}" "\${prefix}")
calvix_prefix_path(calvix_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}" "\${prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/install/calvix.pc.in
  ${PROJECT_BINARY_DIR}/install/calvix.pc.in @ONLY)

install(CODE "
  set(calvix_stage \"${PROJECT_BINARY_DIR}/install/staged\")
  set(calvix_pc_in \"${PROJECT_BINARY_DIR}/install/calvix.pc.in\")
  set(calvix_pc_dir \"${calvix_pc_dir}\")
" COMPONENT dev)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install/prefixed.cmake COMPONENT dev)
