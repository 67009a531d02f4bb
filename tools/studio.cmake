# SPDX-License-Identifier: MIT
# Calvix Studio, calvix-host --serve: an HTTP server (cpp-httplib) for the
# page in tools/studio/, JSON (nlohmann-json) and PNG (libpng) for its
# answers. Without them calvix-host is built without --serve.
if(NOT TARGET calvix-host)
  return()
endif()
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(CALVIX_HTTPLIB IMPORTED_TARGET cpp-httplib)
endif()
find_package(nlohmann_json 3 QUIET)
find_package(PNG QUIET)
if(NOT CALVIX_HTTPLIB_FOUND OR NOT nlohmann_json_FOUND OR NOT PNG_FOUND)
  message(WARNING "cpp-httplib, nlohmann-json or libpng not found (Debian: libcpp-httplib-dev "
    "nlohmann-json3-dev libpng-dev): calvix-host is built without --serve")
  return()
endif()
include(GNUInstallDirs)
target_sources(calvix-host PRIVATE studio.cpp studioprops.cpp studiowhy.cpp studiopng.cpp studiohist.cpp studiovars.cpp)
target_link_libraries(calvix-host PRIVATE PkgConfig::CALVIX_HTTPLIB nlohmann_json::nlohmann_json PNG::PNG)
# The library is reached only through its exports; calvix.h gives their types.
target_include_directories(calvix-host PRIVATE ${PROJECT_SOURCE_DIR}/include)
# The page's files sit at the same place relative to the program in the
# build tree and under the install prefix.
set(calvix_studio_dir ${CMAKE_INSTALL_DATADIR}/calvix/studio)
file(RELATIVE_PATH calvix_studio_rel ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${calvix_studio_dir})
target_compile_definitions(calvix-host PRIVATE CALVIX_HAVE_STUDIO CALVIX_STUDIO_WEBDIR="${calvix_studio_rel}")
file(GLOB calvix_studio_files ${CMAKE_CURRENT_SOURCE_DIR}/studio/*)
foreach(f ${calvix_studio_files})
  get_filename_component(n ${f} NAME)
  configure_file(${f} ${CMAKE_BINARY_DIR}/${calvix_studio_dir}/${n} COPYONLY)
endforeach()
install(FILES ${calvix_studio_files} DESTINATION ${calvix_studio_dir})
set_property(GLOBAL PROPERTY CALVIX_STUDIO ON)
