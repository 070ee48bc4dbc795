# Installation and the Debian package. The routine library goes to a
# private directory; the programs find it through a RUNPATH relative to
# themselves, which LD_LIBRARY_PATH still overrides.
include(GNUInstallDirs)

set(TEST_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tarnwell)
set(TEST_INSTALL_RUNPATH "$ORIGIN/../${TEST_PRIVATE_LIBDIR}")

install(TARGETS tarnwell LIBRARY DESTINATION ${TEST_PRIVATE_LIBDIR})
# The engine-backed run's module, which tarnwell-check opens from the same RUNPATH.
install(TARGETS tarnwell_sql LIBRARY DESTINATION ${TEST_PRIVATE_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/tarnwell/tarnwell.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnwell)

set_target_properties(tarnwell-check PROPERTIES INSTALL_RPATH "${TEST_INSTALL_RUNPATH}")
install(TARGETS tarnwell-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TARGET Test)
  set_target_properties(Test PROPERTIES INSTALL_RPATH "${TEST_INSTALL_RUNPATH}")
  install(TARGETS Test RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(EXISTS ${CMAKE_SOURCE_DIR}/app/test-tarnwell.desktop)
    install(FILES ${CMAKE_SOURCE_DIR}/app/test-tarnwell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwell-test)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarnwell harness developers <harness@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Test harness for the Tarnwell routine library, with the library itself")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The date conversions are bound at run time, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
