# find_package(kovrast CONFIG): kovrast::kovrast, the shared library, and
# kovrast::kovrast_static, the archive, which brings what it needs: Allegro 4
# (found with pkg-config) and the C++ runtime, so that a project of C alone
# links it.
include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
if(NOT TARGET PkgConfig::ALLEGRO)
  pkg_check_modules(ALLEGRO QUIET IMPORTED_TARGET allegro)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/kovrastTargets.cmake)
