# Installing and packaging, included by the top-level CMakeLists.txt.
#
# Linux: `cmake --install` puts the programs in bin/ and their documents in share/doc/<package>/;
# `cpack` (in the build folder) makes one Debian package of each: quelvo, and quelvo-erpsim
# for test machines.
# Windows: `cmake --install` puts quelvo.exe, a sample Quelvo.ini, the short guide, the
# operator's manual as HTML and an example order document into one folder; `cpack` makes
# quelvo-<version>-win64.zip of it, which is what an operator unzips.

set(QUELVO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PACKAGE_NAME quelvo)
set(CPACK_PACKAGE_VENDOR "Quelvo")
set(CPACK_PACKAGE_CONTACT "Quelvo maintainers <maintainers@quelvo.example>")
# Installed programs carry no debug information: quelvo.exe is 1.6 MB instead of 18.8.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # A browser opens HTML on every Windows, tables and all; Markdown it shows as source.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(QUELVO_MANUAL_HTML ${CMAKE_CURRENT_BINARY_DIR}/packaging/manual.html)
  add_custom_command(OUTPUT ${QUELVO_MANUAL_HTML}
    COMMAND Python3::Interpreter ${QUELVO_PACKAGING_DIR}/windows/markdown_html.py
      ${PROJECT_SOURCE_DIR}/docs/operators-manual.md ${QUELVO_MANUAL_HTML}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/operators-manual.md ${QUELVO_PACKAGING_DIR}/windows/markdown_html.py
    COMMENT "Writing the operator's manual as HTML"
    VERBATIM)
  add_custom_target(quelvo_manual_html ALL DEPENDS ${QUELVO_MANUAL_HTML})
  install(TARGETS quelvo RUNTIME DESTINATION . COMPONENT quelvo)
  install(FILES ${QUELVO_PACKAGING_DIR}/Quelvo.ini ${QUELVO_PACKAGING_DIR}/windows/README.txt ${QUELVO_MANUAL_HTML}
    ${QUELVO_PACKAGING_DIR}/order.xml ${QUELVO_PACKAGING_DIR}/windows/copyright.txt
    DESTINATION . COMPONENT quelvo)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quelvo-${PROJECT_VERSION}-win64)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
# Debian names the documents' folder after the package.
set(QUELVO_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quelvo)
set(ERPSIM_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quelvo-erpsim)

# The changelog as Debian keeps it: compressed with gzip -9, without a time stamp.
set(QUELVO_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${QUELVO_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${QUELVO_PACKAGING_DIR}/changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog
  COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog
  DEPENDS ${QUELVO_PACKAGING_DIR}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(quelvo_changelog ALL DEPENDS ${QUELVO_CHANGELOG_GZ})

install(TARGETS quelvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT quelvo)
install(FILES docs/operators-manual.md ${QUELVO_PACKAGING_DIR}/copyright ${QUELVO_CHANGELOG_GZ}
  DESTINATION ${QUELVO_DOCDIR} COMPONENT quelvo)
install(FILES ${QUELVO_PACKAGING_DIR}/Quelvo.ini ${QUELVO_PACKAGING_DIR}/order.xml
  DESTINATION ${QUELVO_DOCDIR}/examples COMPONENT quelvo)
# lintian's remarks that stay, each with its reason (CONTRIBUTING.md lists them too).
install(FILES ${QUELVO_PACKAGING_DIR}/debian/lintian/quelvo
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT quelvo)
if(QUELVO_BUILD_ERPSIM)
  install(TARGETS erpsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT erpsim)
  install(FILES erpsim/README.md ${QUELVO_PACKAGING_DIR}/copyright ${QUELVO_CHANGELOG_GZ}
    DESTINATION ${ERPSIM_DOCDIR} COMPONENT erpsim)
  install(FILES ${QUELVO_PACKAGING_DIR}/debian/lintian/quelvo-erpsim
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT erpsim)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE quelvo)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Maintainer scripts 0755, the rest 0644, as dpkg expects.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENTS_ALL quelvo)
set(CPACK_DEBIAN_QUELVO_PACKAGE_NAME quelvo)
# Each package's description starts with a synopsis of its own, instead of the project's.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_COMPONENT_QUELVO_DESCRIPTION
  "bridge between an order system and an ERP database on SQL Server\nExports ERP views as lines and imports order documents as one T-SQL batch\neach, through unixODBC and the FreeTDS driver.")
# quelvo opens unixODBC's installer library and the FreeTDS driver (any other driver through
# unixODBC's driver manager), and expat, only when a run needs them, so that shlibdeps sees
# none of them. The maintainer scripts register the driver (odbcinst) as tdsodbc's debconf
# answer allows.
set(CPACK_DEBIAN_QUELVO_PACKAGE_DEPENDS
  "libodbc2, libodbcinst2, tdsodbc, libexpat1 (>= 2.0.1), odbcinst, debconf (>= 0.5) | debconf-2.0")
set(CPACK_DEBIAN_QUELVO_PACKAGE_CONTROL_EXTRA
  ${QUELVO_PACKAGING_DIR}/debian/postinst ${QUELVO_PACKAGING_DIR}/debian/prerm ${QUELVO_PACKAGING_DIR}/debian/postrm)
# quelvo's shared-library dependencies are found by packaging/debian_dependencies.cmake.
set(CPACK_DEBIAN_QUELVO_PACKAGE_SHLIBDEPS OFF)
set(CPACK_QUELVO_PROGRAM ${CMAKE_BINARY_DIR}/quelvo)
set(CPACK_PROJECT_CONFIG_FILE ${QUELVO_PACKAGING_DIR}/debian_dependencies.cmake)
if(QUELVO_BUILD_ERPSIM)
  list(APPEND CPACK_COMPONENTS_ALL erpsim)
  set(CPACK_DEBIAN_ERPSIM_PACKAGE_NAME quelvo-erpsim)
  set(CPACK_COMPONENT_ERPSIM_DESCRIPTION
    "substitute ERP database server for testing Quelvo\nSpeaks SQL Server's wire protocol (TDS 7.x) on a loopback address and runs the\nT-SQL that Quelvo sends over SQLite, in a store that holds the ERP's tables,\nviews and procedures, with demo data and switches that make it fail on purpose.")
endif()
include(CPack)
