# SPDX-License-Identifier: MIT
# The Studio core's sources, which the server (CMakeLists.txt here) and the
# page's WebAssembly module (wasm/studio) both build: everything that
# answers a request, nothing of HTTP and no picture encoder.
set(studio_core_srcs)
foreach(f core.cpp actions.cpp session.cpp props.cpp why.cpp picture.cpp history.cpp vars.cpp)
  list(APPEND studio_core_srcs ${CMAKE_CURRENT_LIST_DIR}/${f})
endforeach()
