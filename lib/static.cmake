# SPDX-License-Identifier: MIT
# libcalvix.a: the engine and the C API, the same code as libcalvix.so's
# engine half, for programs that link Calvix in. Only the calls of calvix.h
# may be global in it: the engine's own names (ftab, scan, varget, ...)
# would otherwise meet a client's names of the same spelling at link time.
# So the objects are joined into one (ld -r), and every symbol that the
# shared library would hide is made local (objcopy --localize-hidden);
# COFF has no hidden symbols, and the Windows archive stays as it is.
add_library(calvix_static STATIC $<TARGET_OBJECTS:calvix_engine> $<TARGET_OBJECTS:calvix_api>)
set_target_properties(calvix_static PROPERTIES OUTPUT_NAME calvix EXPORT_NAME calvix_static
  POSITION_INDEPENDENT_CODE ON)
target_include_directories(calvix_static INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
if(NOT WIN32)
  # GCC gives an inline variable (a header's constant table) the binding
  # "unique", which objcopy cannot make local; a plain weak one it can.
  foreach(part calvix_engine calvix_api)
    target_compile_options(${part} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  endforeach()
  target_link_libraries(calvix_static PUBLIC Threads::Threads)
  # The archive is C++ inside: a C program that links it (a parent project
  # of language C, a C client of the installed package) needs the C++
  # runtime and the maths library named.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_libraries(calvix_static INTERFACE $<$<LINK_LANGUAGE:C>:stdc++> $<$<LINK_LANGUAGE:C>:m>)
  endif()
  add_custom_command(TARGET calvix_static POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DARCHIVE=$<TARGET_FILE:calvix_static> -DLD=${CMAKE_LINKER}
            -DOBJCOPY=${CMAKE_OBJCOPY} -DAR=${CMAKE_AR} -P ${CMAKE_CURRENT_SOURCE_DIR}/localize.cmake
    VERBATIM)
endif()
