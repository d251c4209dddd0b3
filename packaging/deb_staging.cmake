# Run by CPack on the staged tree of the Debian package, after the install and
# before the archive is made: what Debian's policy asks of a package that a
# plain `cmake --install` does not do. Manual pages compressed, and the
# package's changelog and copyright in /usr/share/doc/kovrast. gzip -n keeps
# names and times out, so that the same sources give the same package.
# The staged tree is below the temporary folder, in a folder of the component
# group when components are packaged: find it by its usr/.
file(GLOB_RECURSE bins LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/kovrast")
list(FILTER bins INCLUDE REGEX "/usr/bin/kovrast$")
list(LENGTH bins found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "no one usr/bin/kovrast below ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
list(GET bins 0 bin)
get_filename_component(usr "${bin}" DIRECTORY)
get_filename_component(usr "${usr}" DIRECTORY)
file(GLOB_RECURSE pages "${usr}/share/man/*.1")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "can't compress ${page}")
  endif()
endforeach()
set(doc "${usr}/share/doc/kovrast")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_KOVRAST_PACKAGING_DIR}/copyright" DESTINATION "${doc}")
configure_file("${CPACK_KOVRAST_PACKAGING_DIR}/changelog" "${doc}/changelog" COPYONLY)
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "can't compress ${doc}/changelog")
endif()
