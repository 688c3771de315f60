# Installing the door and packing it for Debian.
#
#   cmake --install build                      the door, its manual page and, under
#                                              share/doc/rowlex/, the guides, the sample
#                                              table and the licence
#   cpack --config build/CPackConfig.cmake     rowlex_<version>_<arch>.deb in the
#                                              current directory (-B DIR elsewhere)

include(GNUInstallDirs)

install(TARGETS rowlex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compilers' notes, as Debian's
# own packages do: strip alone keeps .comment.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:rowlex>\"
    RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR \"strip failed on the installed door\")
  endif()
endif()")
# Manual pages go in compressed, as Debian's policy has them (man reads either).
find_program(ROWLEX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/rowlex.1.gz
  COMMAND ${ROWLEX_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/docs/rowlex.1 > ${CMAKE_BINARY_DIR}/rowlex.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/rowlex.1 VERBATIM)
add_custom_target(rowlex-manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/rowlex.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/rowlex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The README installed is the one of the source tree without the passages between
# "<!-- source tree -->" and "<!-- end source tree -->": those speak of the
# scripts and folders of a checkout, which an installed door does not have.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
file(READ ${CMAKE_SOURCE_DIR}/README.md ROWLEX_README)
set(begin_mark "<!-- source tree -->\n")
set(end_mark "<!-- end source tree -->\n")
string(LENGTH "${end_mark}" end_length)
while(TRUE)
  string(FIND "${ROWLEX_README}" "${begin_mark}" begin)
  string(FIND "${ROWLEX_README}" "${end_mark}" end)
  if(begin EQUAL -1 OR end LESS begin)
    break()
  endif()
  string(SUBSTRING "${ROWLEX_README}" 0 ${begin} before)
  math(EXPR after_start "${end} + ${end_length}")
  string(SUBSTRING "${ROWLEX_README}" ${after_start} -1 after)
  # The blank line after the passage goes with it.
  string(REGEX REPLACE "^\n" "" after "${after}")
  set(ROWLEX_README "${before}${after}")
endwhile()
if(ROWLEX_README MATCHES "<!--|scripts/")
  message(FATAL_ERROR "README.md: a passage about the source tree is outside the source tree marks")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/package/README.md "${ROWLEX_README}")
install(FILES docs/SYSOP.md ${CMAKE_BINARY_DIR}/package/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/PHONES.DBF examples/PHONES.DBT examples/DOOR32.SYS examples/try-door.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Debian's place for the licence of a package is its doc folder, as "copyright".
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rowlex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Whoever builds a package to hand out names themselves here:
#   cmake -DROWLEX_MAINTAINER="Jane Sysop <jane@bbs.example.net>" ...
set(ROWLEX_MAINTAINER "ROWLEX maintainers <rowlex@example.org>" CACHE STRING
  "The package's maintainer, \"Name <address>\"")
if(NOT ROWLEX_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "ROWLEX_MAINTAINER \"${ROWLEX_MAINTAINER}\" is not \"Name <user@host.domain>\"")
endif()
set(CPACK_PACKAGE_CONTACT "${ROWLEX_MAINTAINER}")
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
# The package is native (its packing lives in this tree, there is no separate
# upstream), so Debian's changelog of it is installed as changelog.gz. It is made
# from CHANGELOG.md's versions, each dated by its release (cmake/DebianChangelog.cmake).
include(${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
file(READ ${CMAKE_SOURCE_DIR}/CHANGELOG.md ROWLEX_CHANGELOG)
rowlex_debian_changelog("${ROWLEX_CHANGELOG}" rowlex ${PROJECT_VERSION} "${ROWLEX_MAINTAINER}" ROWLEX_CHANGELOG)
file(WRITE ${CMAKE_BINARY_DIR}/package/changelog "${ROWLEX_CHANGELOG}")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${ROWLEX_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/package/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog VERBATIM)
add_custom_target(rowlex-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
