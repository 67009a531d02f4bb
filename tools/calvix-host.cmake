# SPDX-License-Identifier: MIT
# calvix-host: the stand-in host as a program. It links the platform and
# loads libcalvix.so at run time, as the host does.
if(TARGET standin AND TARGET calvix)
  add_executable(calvix-host calvix-host.cpp hostcmd.cpp calvixnum.cpp)
  target_link_libraries(calvix-host PRIVATE standin standin_text calvix_edit)
  # Where an installed calvix-host finds the installed library.
  include(GNUInstallDirs)
  file(RELATIVE_PATH calvix_host_libdir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  target_compile_definitions(calvix-host PRIVATE CALVIX_HOST_LIBDIR="${calvix_host_libdir}")
  add_dependencies(calvix-host calvix)
endif()
