# Installation and the Debian package. The routine library goes to a
# private directory; the programs find it through a RUNPATH relative to
# themselves, which LD_LIBRARY_PATH still overrides.
include(GNUInstallDirs)

# TEST_PRIVATE_LIBDIR (set at the top) is lib/tarnwell whatever the prefix,
# so that the manual pages name it rightly; the loader's cache never holds
# it, so nothing runs ldconfig. The programs' run path leads there.

install(TARGETS tarnwell LIBRARY DESTINATION ${TEST_PRIVATE_LIBDIR})
# The engine-backed run's module, which tarnwell-check opens from the same RUNPATH.
install(TARGETS tarnwell_sql LIBRARY DESTINATION ${TEST_PRIVATE_LIBDIR})
install(TARGETS tarnwell_guardheap LIBRARY DESTINATION ${TEST_PRIVATE_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/tarnwell/tarnwell.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnwell)
# The library's declaration script, for the server and for `tarnwell-check udf`.
install(FILES ${TARNWELL_DECLARATION_SCRIPT} DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwell)

install(TARGETS tarnwell-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(TEST_MANUAL_PAGES ${CMAKE_SOURCE_DIR}/man/tarnwell-check.1)

if(TARGET Test)
  install(TARGETS Test RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND TEST_MANUAL_PAGES ${CMAKE_SOURCE_DIR}/man/Test.1)
  if(EXISTS ${CMAKE_SOURCE_DIR}/app/test-tarnwell.desktop)
    install(FILES ${CMAKE_SOURCE_DIR}/app/test-tarnwell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
endif()

set(TEST_PACKAGE_NAME tarnwell-test)
set(TEST_PACKAGE_REVISION 1)
set(TEST_PACKAGE_VERSION ${PROJECT_VERSION}-${TEST_PACKAGE_REVISION})
set(TEST_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${TEST_PACKAGE_NAME})

# Whoever builds the package for distribution sets this; Debian's tools
# take the same from DEBFULLNAME and DEBEMAIL.
set(default_maintainer "Tarnwell harness developers <harness@tarnwell.org>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(TEST_PACKAGE_MAINTAINER "${default_maintainer}" CACHE STRING "Maintainer of the Debian package: Name <address>")

# Manual pages and the changelog go compressed, without a name or time
# stamp in the gzip header, so that a rebuild gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(packaged ${CMAKE_BINARY_DIR}/package)
configure_file(${CMAKE_SOURCE_DIR}/debian/changelog.in ${packaged}/changelog.Debian @ONLY)
set(compressed "")
foreach(input IN ITEMS ${TEST_MANUAL_PAGES} ${packaged}/changelog.Debian)
  get_filename_component(name ${input} NAME)
  add_custom_command(OUTPUT ${packaged}/${name}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${input} > ${packaged}/${name}.gz
    DEPENDS ${input} VERBATIM)
  list(APPEND compressed ${packaged}/${name}.gz)
endforeach()
add_custom_target(package_documents ALL DEPENDS ${compressed})
list(FILTER compressed INCLUDE REGEX "[.]1[.]gz$")
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaged}/changelog.Debian.gz ${CMAKE_SOURCE_DIR}/debian/copyright DESTINATION ${TEST_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${TEST_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TEST_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TEST_PACKAGE_REVISION})
set(CPACK_PACKAGE_CONTACT "${TEST_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test harness for the Tarnwell routine library, with the library itself")
# The summary above is the synopsis line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Test, a desktop program, and tarnwell-check, its headless runner for
scripts and CI, test libtarnwell.so, a library of database user-defined
functions: date arithmetic, text, names, regular expressions, expressions,
money and numbers, password hashing, a surname index. They call every
routine the way the database server does, check its answers, run the
catalogue from many threads at once to find thread-unsafe state, sweep the
week routines over 2000 years, and run the catalogue as external functions
of the embedded database engine.

The package also holds the project's own libtarnwell.so, a correct and
thread-safe reference, in a private directory, with its C header.

It is meant for developers of such a library, who point the harness at
their own build with --library or LD_LIBRARY_PATH.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_STRIP_FILES ON)
# The date conversions are bound at run time, so dpkg-shlibdeps cannot see
# them; the engine-backed run needs the embedded engine.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server-core")
# CPack's own dpkg-shlibdeps step would also add ldconfig calls for the
# private library directory, which the loader's cache never holds: the
# dependencies are found at packaging time by cmake/PackageDepends.cmake.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(shlibdeps_files $<TARGET_FILE:tarnwell-check> $<TARGET_FILE:tarnwell>)
if(TARGET Test)
  list(APPEND shlibdeps_files $<TARGET_FILE:Test>)
endif()
set(CPACK_TEST_SHLIBDEPS_LIST ${CMAKE_BINARY_DIR}/package/shlibdeps-files.cmake)
file(GENERATE OUTPUT ${CPACK_TEST_SHLIBDEPS_LIST}
  CONTENT "set(CPACK_TEST_SHLIBDEPS_FILES \"${shlibdeps_files}\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackageDepends.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
