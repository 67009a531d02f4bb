# SPDX-License-Identifier: MIT
# Debian packages with CPack, one a component of cmake/parts/install.cmake:
#   libcalvix1      runtime  the shared library and the control's private platform
#   libcalvix-dev   dev      calvix.h, calvix.hpp, libcalvix.so, libcalvix.a, pkg-config, CMake package
#   calvix          tools    calvix, calvix-host with the Studio, their manuals, the documents
#   python3-calvix  python   the Python module
# `./dev deb` configures a build for /usr with CALVIX_DEBIAN=ON and runs
# cpack there. Whatever python/ comes to install goes into the python
# component, and so into python3-calvix; its dependencies are set below.
if(NOT TARGET calvix)
  return()
endif()
set(CALVIX_MAINTAINER "The Calvix authors <calvix@calvix.dev>" CACHE STRING "the packages' maintainer")

set(calvix_deb_packages runtime:libcalvix${PROJECT_VERSION_MAJOR} dev:libcalvix-dev)
if(TARGET calvix_python)
  list(APPEND calvix_deb_packages python:python3-calvix)
endif()
if(TARGET calvix-tool)
  list(APPEND calvix_deb_packages tools:calvix)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calvix)
set(CPACK_PACKAGE_VENDOR "The Calvix authors")
set(CPACK_PACKAGE_CONTACT ${CALVIX_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Dependencies from what the binaries load; the packages' own library is
# known to no installed package yet, and is named by the component
# dependencies instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The library's package runs ldconfig by a trigger, as Debian asks.
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "exact, fast evaluation of arithmetic formulas given as text
Calvix evaluates formulas such as `x = 2*pi, x/2` with 32-bit integers and
doubles, operators, twenty numeric and seven string functions and a
persistent table of variables, by the rules of the legacy control it
replaces. This package holds the shared library: the exports EXPRES,
CHKEXPR and MATSTRLEN, the calvix_ API, and the custom control.")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION "exact, fast evaluation of arithmetic formulas (development files)
Calvix evaluates arithmetic formulas given as text. This package holds
what a program needs to use the library: the headers calvix.h and calvix.hpp (C++20), the static
library, a pkg-config file and a CMake package (calvix::calvix,
calvix::calvix_static).")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION math)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "exact, fast evaluation of arithmetic formulas (tools)
Calvix evaluates arithmetic formulas given as text. This package holds
the calvix calculator, calvix-host (the custom control in a stand-in host
of its own, with Calvix Studio, a design environment in the browser), their
manual pages and the documents.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The engine is compiled into the module: it needs no libcalvix, but the
# Python it was built for (its extension's name says which).
string(REGEX MATCH "^[0-9]+\\.[0-9]+" calvix_pyver "${CALVIX_PYTHON_VERSION}")
string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" calvix_pyminor "${calvix_pyver}")
math(EXPR calvix_pynext "${calvix_pyminor} + 1")
string(REGEX REPLACE "\\.[0-9]+$" ".${calvix_pynext}" calvix_pynext "${calvix_pyver}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${calvix_pyver}), python3 (<< ${calvix_pynext})")
# Byte code made on installing and removed before removing, as Debian's
# Python packages do (py3compile and py3clean come with python3): a
# package folder that Python wrote its cache into would outlive a purge.
file(WRITE ${PROJECT_BINARY_DIR}/debian/python/postinst "#!/bin/sh\nset -e\nif [ \"$1\" = configure ] && command -v py3compile >/dev/null 2>&1; then\n  py3compile -p python3-calvix\nfi\n")
file(WRITE ${PROJECT_BINARY_DIR}/debian/python/prerm "#!/bin/sh\nset -e\nif command -v py3clean >/dev/null 2>&1; then\n  py3clean -p python3-calvix\nfi\n")
file(CHMOD ${PROJECT_BINARY_DIR}/debian/python/postinst ${PROJECT_BINARY_DIR}/debian/python/prerm
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/python/postinst
  ${PROJECT_BINARY_DIR}/debian/python/prerm)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "exact, fast evaluation of arithmetic formulas (Python 3)
Calvix evaluates arithmetic formulas given as text. This package holds
the Python 3 package calvix, the engine compiled in: the library's exports,
engines of one's own with exact results and errors,
functions in Python and type hints.")

set(CPACK_COMPONENTS_ALL)
foreach(pkg ${calvix_deb_packages})
  string(REGEX MATCH "^[^:]*" component ${pkg})
  string(REGEX MATCH "[^:]*$" name ${pkg})
  string(TOUPPER ${component} COMP)
  set(CPACK_DEBIAN_${COMP}_PACKAGE_NAME ${name})
  list(APPEND CPACK_COMPONENTS_ALL ${component})
endforeach()

# Debian wants in every package its copyright, in the machine-readable
# form, and a changelog compressed to the last byte (gzip -9n).
if(CALVIX_DEBIAN)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE calvix_license)
  string(REGEX MATCH "Copyright[^\n]*" calvix_copyright "${calvix_license}")
  string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" calvix_copyright "${calvix_copyright}")
  string(REGEX REPLACE "^[^\n]*\n+Copyright[^\n]*\n+" "" calvix_license "${calvix_license}")
  string(REGEX REPLACE "\n+$" "" calvix_license "${calvix_license}")
  string(REGEX REPLACE "\n\n+" "\n.\n" calvix_license "${calvix_license}")
  string(REPLACE "\n" "\n " calvix_license "${calvix_license}")
  file(WRITE ${PROJECT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: calvix

Files: *
Copyright: ${calvix_copyright}
License: Expat
 ${calvix_license}
")
  string(TIMESTAMP calvix_deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  find_program(CALVIX_GZIP gzip REQUIRED)
  foreach(pkg ${calvix_deb_packages})
    string(REGEX MATCH "^[^:]*" component ${pkg})
    string(REGEX MATCH "[^:]*$" name ${pkg})
    file(WRITE ${PROJECT_BINARY_DIR}/debian/${name}/changelog
"calvix (${PROJECT_VERSION}) unstable; urgency=medium

  * Calvix ${PROJECT_VERSION}; CHANGELOG.md says what changed.

 -- ${CALVIX_MAINTAINER}  ${calvix_deb_date}
")
    execute_process(COMMAND ${CALVIX_GZIP} -9nf ${PROJECT_BINARY_DIR}/debian/${name}/changelog
      COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/${name}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
endif()

include(CPack)
