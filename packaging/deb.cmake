# The Debian package of the commands and the library: `make deb`, or cpack -G DEB
# in a build tree configured with -DCMAKE_INSTALL_PREFIX=/usr (so that
# GNUInstallDirs puts the library in the multiarch folder). It holds what
# `cmake --install` puts in the "tools" component: the three commands, their
# man pages, libkovrast (shared with its soname, and static), kovrast.h with
# the facts header it includes, kovrast.pc and the CMake package. The Python
# module is left out: Python users install it with pip.
#
# The package's dependencies are read off the binaries by dpkg-shlibdeps, not
# typed here, so that they follow what the build really links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovrast)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(KOVRAST_DEB_MAINTAINER "kovrast developers <kovrast@example.org>" CACHE STRING
    "The Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${KOVRAST_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DCC sprite animations to PCX frames, and back")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "kovrast decodes a DCC sprite animation into one 8-bit PCX image per frame and\n\
prints an exact report of its structure; kovrast-pack puts edited frames back\n\
into a DCC file; kovrast-batch converts whole trees, with PNG frames, sprite\n\
sheets, GIFs and an index page. libkovrast decodes DCC files in memory for C\n\
and C++ programs (pkg-config kovrast, or CMake's find_package(kovrast)).")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)          # kovrast_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)     # libkovrast.so.1's shlibs file
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared library's cache is renewed by dpkg's ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/triggers)
set(CPACK_KOVRAST_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
