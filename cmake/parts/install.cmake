# Install rules: libcalvix with its soname, the public header, the tools with
# their man pages, the Python module, a pkg-config file and a CMake package
# (find_package(calvix) gives calvix::calvix).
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
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/calvix.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

foreach(standin standin libstandin)
  if(TARGET ${standin})
    install(TARGETS ${standin} EXPORT calvixTargets
      LIBRARY DESTINATION ${calvix_private_dir}
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The tools find both libraries from bin/ wherever the prefix is.
file(RELATIVE_PATH calvix_bin_to_lib
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
foreach(tool calvix-tool calvix-host)
  if(TARGET ${tool})
    if(NOT WIN32)
      set_target_properties(${tool} PROPERTIES
        INSTALL_RPATH "$ORIGIN/${calvix_bin_to_lib};$ORIGIN/${calvix_bin_to_lib}/calvix")
    endif()
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/calvix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET calvix-host)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/calvix-host.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/language.md ${PROJECT_SOURCE_DIR}/docs/api.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The CMake package.
set_target_properties(calvix PROPERTIES EXPORT_NAME calvix)
install(EXPORT calvixTargets NAMESPACE calvix:: DESTINATION ${calvix_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/install/calvixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/install/calvixConfig.cmake
  INSTALL_DESTINATION ${calvix_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/calvixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/calvixConfig.cmake
  ${PROJECT_BINARY_DIR}/install/calvixConfigVersion.cmake
  DESTINATION ${calvix_cmake_dir})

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
set(calvix_pc_prefix "@CMAKE_INSTALL_PREFIX@")
calvix_prefix_path(calvix_pc_libdir "${CMAKE_INSTALL_LIBDIR}" "\${prefix}")
calvix_prefix_path(calvix_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}" "\${prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/install/calvix.pc.in
  ${PROJECT_BINARY_DIR}/install/calvix.pc.in @ONLY)

# The Python module goes where the interpreter found at configure time looks
# for modules under the prefix (Debian: lib/python3.N/dist-packages).
find_package(Python3 COMPONENTS Interpreter QUIET)
set(calvix_python_default ${CMAKE_INSTALL_LIBDIR}/python3/site-packages)
if(Python3_Interpreter_FOUND AND NOT CMAKE_CROSSCOMPILING)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -c [=[
import os, sys, sysconfig
prefix = os.path.abspath(sys.argv[1])
dirs = [p for p in sys.path if p.startswith(prefix + os.sep) and p.endswith("-packages")]
if not dirs:
    dirs = [sysconfig.get_path("purelib", "posix_prefix", {"base": prefix, "platbase": prefix})]
print(os.path.relpath(dirs[0], prefix))
]=] ${CMAKE_INSTALL_PREFIX}
    OUTPUT_VARIABLE calvix_python_found OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE calvix_python_rc)
  if(calvix_python_rc EQUAL 0 AND calvix_python_found)
    set(calvix_python_default ${calvix_python_found})
  endif()
endif()
set(CALVIX_PYTHON_DIR ${calvix_python_default} CACHE STRING
  "where the calvix Python module is installed, relative to the prefix")

if(WIN32)
  set(calvix_lib_file "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:calvix>")
else()
  set(calvix_lib_file "${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:calvix>")
endif()
install(CODE "
  set(calvix_stage \"${PROJECT_BINARY_DIR}/install/staged\")
  set(calvix_pc_in \"${PROJECT_BINARY_DIR}/install/calvix.pc.in\")
  set(calvix_pc_dir \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  set(calvix_py_src \"${PROJECT_SOURCE_DIR}/python/calvix.py\")
  set(calvix_py_dir \"${CALVIX_PYTHON_DIR}\")
  set(calvix_lib_file \"${calvix_lib_file}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install/prefixed.cmake)
