# SPDX-License-Identifier: MIT
# Install-time step of cmake/parts/install.cmake: writes calvix.pc for the
# prefix being installed to. The variables come from
# the install(CODE) just before this script.
function(calvix_under_prefix out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

calvix_under_prefix(pc_dir "${calvix_pc_dir}")

configure_file("${calvix_pc_in}" "${calvix_stage}/calvix.pc" @ONLY)
file(INSTALL DESTINATION "${pc_dir}" TYPE FILE FILES "${calvix_stage}/calvix.pc")

