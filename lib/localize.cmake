# SPDX-License-Identifier: MIT
# Rewrites a static library as one object whose hidden symbols are local
# (lib/static.cmake says why).
#   cmake -DARCHIVE=libcalvix.a -DLD=ld -DOBJCOPY=objcopy -DAR=ar -P localize.cmake
cmake_minimum_required(VERSION 3.25)
set(work ${ARCHIVE}.parts)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${AR} t ${ARCHIVE} OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" members "${members}")
string(REPLACE "\n" ";" members "${members}")
set(unique ${members})
list(REMOVE_DUPLICATES unique)
list(LENGTH members n)
list(LENGTH unique u)
if(NOT n EQUAL u)
  # ar x would keep only the last of two members of one name.
  message(FATAL_ERROR "${ARCHIVE}: two members share a name: ${members}")
endif()
execute_process(COMMAND ${AR} x ${ARCHIVE} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${LD} -r -o calvix.o ${members} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --localize-hidden calvix.o WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${AR} rcs ${ARCHIVE} ${work}/calvix.o COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${work})
