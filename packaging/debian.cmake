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

include(CPack)
