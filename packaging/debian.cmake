# One Debian package, "corvane", holding the three programs, their desktop
# entries and icons under /usr. Made by scripts/package.sh (cpack -G DEB).

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "Corvane developers <developers@corvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "header-filtering web proxy, text and file encryption, and a bandwidth meter")
set(CPACK_PACKAGE_DESCRIPTION
    "Three small desktop programs built with Qt 6:\n\
proxy, a local HTTP proxy that removes, replaces or adds the header lines\n\
a browser sends, with a request log and a headless mode for services;\n\
cryptor, which encrypts texts into mail-safe armoured messages and files\n\
into encrypted files, from its window or the command line;\n\
bandwidth, a small always-on-top meter of the network traffic with charts\n\
and a tray icon.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvane.invalid/")
# corvane_<version>_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link are found by dpkg-shlibdeps; the window icons
# are drawings, which Qt reads through a plugin that no binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")

# Debian's place for a package's changelog (gzip -9n, so that the package
# does not change with the build's date) and its copyright file.
set(_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${_changelog_gz}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
add_custom_target(corvane_changelog ALL DEPENDS ${_changelog_gz})
install(FILES ${_changelog_gz} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane)

# Manual pages made from each program's own --help and --version, so they
# never drift from what the program says; only where help2man is installed
# (scripts/package.sh installs it).
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(_whatis_proxy "local HTTP proxy that filters the header lines a browser sends")
  set(_whatis_cryptor "encrypt texts into armoured messages and files into encrypted files")
  set(_whatis_bandwidth "always-on-top meter of the network traffic")
  foreach(_program proxy cryptor bandwidth)
    set(_page ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_program}.1)
    add_custom_command(
      OUTPUT ${_page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info --no-discard-stderr --section=1
              "--name=${_whatis_${_program}}" --output=${_page}
              $<TARGET_FILE:${_program}>
      COMMAND gzip -9n -f ${_page}
      DEPENDS ${_program})
    add_custom_target(corvane_${_program}_manual ALL DEPENDS ${_page}.gz)
    install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
endif()

# The headless proxy as a service of the user's session (docs/proxy-settings.md).
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/proxy.service
        DESTINATION lib/systemd/user)

include(CPack)
