# A Debian package of the installed files (cpack -G DEB, or scripts/korvane.sh package). Its
# dependencies come from dpkg-shlibdeps, so it asks for the libraries the executable links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The Korvane developers")
set(CPACK_PACKAGE_CONTACT "The Korvane developers <korvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send UDP datagrams with a hexadecimal payload")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${KORVANE_WEB_ADDRESS})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, so dpkg-shlibdeps cannot see them. Without the
# Wayland one the program still runs in a Wayland session, through XWayland; with it, natively.
# Qt's own texts (standard buttons, the file dialog) come with the translations of Qt.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
# The long description under the summary line; CPack indents its lines.
set(CPACK_PACKAGE_DESCRIPTION
  "Korvane is a small desktop tool that sends UDP datagrams over IPv4: the
payload typed as hexadecimal text, to a unicast, multicast or broadcast
destination, one at a time or automatically at a random interval. It never
receives anything; it is meant for exercising receivers, multicast set-ups
and parsers.")

include(CPack)
