# SPDX-License-Identifier: MIT
# calvix_check_listed(WHAT PATTERN NAME...): the build lists its parts by
# name, so that it reads top to bottom; this stops the build when a part
# matching PATTERN (relative to the calling folder) is there but not among
# the NAMEs, instead of leaving it out without a word.
function(calvix_check_listed what pattern)
  file(GLOB found RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  foreach(f ${found})
    string(REGEX REPLACE "/.*" "" part "${f}")
    if(NOT part IN_LIST ARGN)
      file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
      message(FATAL_ERROR "${here}/${f}: ${what} not listed in ${here}/CMakeLists.txt; add it there")
    endif()
  endforeach()
endfunction()
