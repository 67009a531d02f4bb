# SPDX-License-Identifier: MIT
# Install-time step of cmake/parts/install.cmake: writes calvix.pc or the
# Python module (calvix_write: pc or py) for the prefix being installed
# to. The variables come from the install(CODE) just before this script.
function(calvix_under_prefix out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

calvix_under_prefix(pc_dir "${calvix_pc_dir}")
calvix_under_prefix(py_dir "${calvix_py_dir}")
calvix_under_prefix(lib_file "${calvix_lib_file}")

if(calvix_write STREQUAL "pc")
  configure_file("${calvix_pc_in}" "${calvix_stage}/calvix.pc" @ONLY)
  file(INSTALL DESTINATION "${pc_dir}" TYPE FILE FILES "${calvix_stage}/calvix.pc")
  return()
endif()

# The installed module knows its library, so it needs no CALVIX_LIBRARY.
file(READ "${calvix_py_src}" py)
string(REPLACE "\n_INSTALLED = None\n" "\n_INSTALLED = r\"${lib_file}\"\n" marked "${py}")
if(marked STREQUAL py)
  message(FATAL_ERROR "python/calvix.py has lost its line `_INSTALLED = None`")
endif()
file(WRITE "${calvix_stage}/calvix.py" "${marked}")
file(INSTALL DESTINATION "${py_dir}" TYPE FILE FILES "${calvix_stage}/calvix.py")
