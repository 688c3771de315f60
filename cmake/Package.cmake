# Installing the door and packing it for Debian.
#
#   cmake --install build                      the door, its manual page and, under
#                                              share/doc/rowlex/, the guides, the sample
#                                              table and the licence
#   cpack --config build/CPackConfig.cmake     rowlex_<version>_<arch>.deb in the
#                                              current directory (-B DIR elsewhere)

include(GNUInstallDirs)

install(TARGETS rowlex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Manual pages go in compressed, as Debian's policy has them (man reads either).
find_program(ROWLEX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/rowlex.1.gz
  COMMAND ${ROWLEX_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/docs/rowlex.1 > ${CMAKE_BINARY_DIR}/rowlex.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/rowlex.1 VERBATIM)
add_custom_target(rowlex-manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/rowlex.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/rowlex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/SYSOP.md README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/PHONES.DBF examples/DOOR32.SYS DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Debian's place for the licence of a package is its doc folder, as "copyright".
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rowlex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ROWLEX maintainers <rowlex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that shows, searches and edits one dBASE III table")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "ROWLEX is a door for bulletin-board systems on Linux: the BBS starts it for one\n"
  "caller, who browses one dBASE III table (.DBF) on a colour text terminal, lists\n"
  "and searches it and, where the sysop's command line allows, adds, edits and\n"
  "marks records. It reads DOOR32.SYS, DOOR.SYS, DORINFO*.DEF and CHAIN.TXT, runs\n"
  "on standard I/O or on the caller's telnet socket, and logs every event.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# rowlex_<version>_<arch>.deb; the dependencies (libc6, libtelnet2 and whatever
# else the door is linked with) as dpkg-shlibdeps reads them from the binary.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(ROWLEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ROWLEX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found (package dpkg-dev): the .deb names its dependencies itself")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libtelnet2")
endif()

# The packing itself must not build the tests: the package holds the door alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};rowlex;ALL;/")

include(CPack)
