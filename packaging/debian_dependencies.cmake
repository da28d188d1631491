# Read by cpack before it makes the Debian packages: quelvo's shared-library dependencies.
#
# dpkg-shlibdeps takes the C library version a program needs from the symbols it uses, so it
# misses what a program linked with packed relative relocations needs: glibc 2.36, for the
# symbol version GLIBC_ABI_DT_RELR, which names no symbol. Appending "libc6 (>= 2.36)" to its
# result would name libc6 twice; the dependencies are found here instead, with libc6's version
# raised where the program needs it.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT EXISTS "${CPACK_QUELVO_PROGRAM}")
  return()
endif()

set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/quelvo-shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(TOUCH "${work}/debian/control")
execute_process(COMMAND dpkg-shlibdeps -O "${CPACK_QUELVO_PROGRAM}"
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE found
  RESULT_VARIABLE status
  ERROR_VARIABLE errors
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${CPACK_QUELVO_PROGRAM}: ${errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")

file(STRINGS "${CPACK_QUELVO_PROGRAM}" packed_relocations LIMIT_COUNT 1 REGEX "GLIBC_ABI_DT_RELR")
if(packed_relocations AND found MATCHES "libc6 \\(>= ([0-9.]+)\\)" AND CMAKE_MATCH_1 VERSION_LESS 2.36)
  string(REGEX REPLACE "libc6 \\(>= [0-9.]+\\)" "libc6 (>= 2.36)" found "${found}")
endif()
set(CPACK_DEBIAN_QUELVO_PACKAGE_DEPENDS "${found}, ${CPACK_DEBIAN_QUELVO_PACKAGE_DEPENDS}")
