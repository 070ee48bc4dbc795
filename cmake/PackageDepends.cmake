# Read by cpack before it builds the Debian package: adds the shared
# libraries the built programs and library need to the package's Depends,
# as dpkg-shlibdeps finds them.
if(CPACK_GENERATOR STREQUAL "DEB")
  include(${CPACK_TEST_SHLIBDEPS_LIST})
  find_program(SHLIBDEPS_PROGRAM dpkg-shlibdeps REQUIRED)
  # dpkg-shlibdeps wants a source package's control file, even an empty one.
  set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
  file(MAKE_DIRECTORY ${work}/debian)
  file(WRITE ${work}/debian/control "")
  execute_process(COMMAND ${SHLIBDEPS_PROGRAM} -O ${CPACK_TEST_SHLIBDEPS_FILES}
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${CPACK_TEST_SHLIBDEPS_FILES}:\n${errors}")
  endif()
  set(found "${CMAKE_MATCH_1}")
  # The packages named in CMake come after, unless the scan found them too.
  string(REPLACE ", " ";" named "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
  foreach(package IN LISTS named)
    string(REGEX REPLACE " .*" "" name "${package}")
    if(NOT ", ${found}," MATCHES ", ${name}[ ,]")
      string(APPEND found ", ${package}")
    endif()
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${found}")
endif()
