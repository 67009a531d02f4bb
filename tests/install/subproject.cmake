# SPDX-License-Identifier: MIT
# Calvix inside another project (add_subdirectory): the parent gets
# calvix::calvix and calvix::calvix_static, and none of Calvix's tests,
# benchmarks, fuzzers or tools; a C program of the parent links each
# library and runs.
#   cmake -DSOURCE=DIR -DWORK=DIR -DCC=cc -P subproject.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/parent)
file(WRITE ${WORK}/parent/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES C)
add_subdirectory(\"${SOURCE}\" calvix)
foreach(t calvix::calvix calvix::calvix_static)
  if(NOT TARGET \${t})
    message(FATAL_ERROR \"no \${t}\")
  endif()
endforeach()
foreach(t engine_tests exports_tests calvix-tool calvix-host calvix_instr calvix_bench fuzz_engine)
  if(TARGET \${t})
    message(FATAL_ERROR \"Calvix brought its \${t} into the parent\")
  endif()
endforeach()
if(CMAKE_BUILD_TYPE)
  message(FATAL_ERROR \"Calvix chose the parent's build type: \${CMAKE_BUILD_TYPE}\")
endif()
add_executable(shared \"${SOURCE}/tests/install/client/client.c\")
target_link_libraries(shared PRIVATE calvix::calvix)
add_executable(static \"${SOURCE}/tests/install/client/client.c\")
target_link_libraries(static PRIVATE calvix::calvix_static)
")
# The control and its platform are no part of this question: the
# engine-only library builds in seconds.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/parent -B ${WORK}/build -DCMAKE_C_COMPILER=${CC}
                        -DCALVIX_ENGINE_ONLY=ON
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the parent does not configure:\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build -j 4 --target shared static
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the parent does not build:\n${out}${err}")
endif()
foreach(exe shared static)
  execute_process(COMMAND ${WORK}/build/${exe} "x = 2*pi, x/2" "(1"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "3.14159274 -1 13\n0 0 2\n")
    message(FATAL_ERROR "the parent's ${exe} gave (${rc}):\n${out}${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "calvix::calvix and calvix::calvix_static from add_subdirectory: both work")
