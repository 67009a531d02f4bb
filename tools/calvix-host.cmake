# SPDX-License-Identifier: MIT
# calvix-host: the stand-in host as a program. It links the platform and
# loads libcalvix.so at run time, as the host does.
if(TARGET standin AND TARGET calvix)
  # The command language, which the Studio's server (studio/server) uses too.
  add_library(calvix_hostcmd STATIC hostcmd.cpp calvixnum.cpp)
  target_include_directories(calvix_hostcmd PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(calvix_hostcmd PUBLIC standin standin_text)
  add_executable(calvix-host calvix-host.cpp)
  target_link_libraries(calvix-host PRIVATE calvix_hostcmd calvix_edit)
  # Where an installed calvix-host finds the installed library.
  include(GNUInstallDirs)
  file(RELATIVE_PATH calvix_host_libdir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  target_compile_definitions(calvix-host PRIVATE CALVIX_HOST_LIBDIR="${calvix_host_libdir}")
  add_dependencies(calvix-host calvix)
endif()
