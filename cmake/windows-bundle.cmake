# SPDX-License-Identifier: MIT
# calvix-VERSION-windows.zip from the x64 and the x86 build (./dev windows):
# each build installed, stripped, into a scratch prefix, then laid out as
# its README.txt describes: x64\ and x86\ with the binaries and libraries,
# include\, and the README, the licence and Calvix.bas once at the top.
#   cmake -DX64=build-windows/x64 -DX86=build-windows/x86 -DOUT=DIR -P windows-bundle.cmake
cmake_minimum_required(VERSION 3.25)
foreach(v X64 X86 OUT)
  if(NOT ${v})
    message(FATAL_ERROR "windows-bundle.cmake needs -D${v}=")
  endif()
endforeach()
file(STRINGS ${X64}/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE ".*=" "" version "${version}")
if(NOT version)
  message(FATAL_ERROR "${X64} is no configured build")
endif()
set(name calvix-${version}-windows)
set(stage ${OUT}/stage)
file(REMOVE_RECURSE ${stage} ${OUT}/${name} ${OUT}/${name}.zip)
set(top ${OUT}/${name})
foreach(arch x64 x86)
  string(TOUPPER ${arch} ARCH)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${${ARCH}} --prefix ${stage}/${arch} --strip
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB files ${stage}/${arch}/bin/*.dll ${stage}/${arch}/bin/*.exe ${stage}/${arch}/lib/*)
  file(COPY ${files} DESTINATION ${top}/${arch})
endforeach()
file(COPY ${stage}/x64/include DESTINATION ${top})
file(GLOB docs ${stage}/x64/share/doc/calvix/*)
file(COPY ${docs} DESTINATION ${top})
# Every file the README names must be there.
foreach(f README.txt LICENSE.txt Calvix.bas include/calvix.h
    x64/calvix.dll x64/calvix.exe x64/calvix.lib x64/libcalvix.dll.a x64/libcalvix.a x64/calvix.def
    x86/calvix.dll x86/calvix.exe x86/calvix.lib x86/libcalvix.dll.a x86/libcalvix.a x86/calvix.def)
  if(NOT EXISTS ${top}/${f})
    message(FATAL_ERROR "${name}: ${f} is missing")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip --format=zip ${name}
  WORKING_DIRECTORY ${OUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
message(STATUS "${OUT}/${name}.zip")
