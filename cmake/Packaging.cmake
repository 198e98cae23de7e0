# A Debian package of the installed files (cpack -G DEB, or scripts/korvane.sh package). Its
# dependencies come from dpkg-shlibdeps, so it asks for the libraries the executable links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The Korvane developers")
set(CPACK_PACKAGE_CONTACT "The Korvane developers <korvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send and receive UDP datagrams for testing networks")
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
  "Korvane is a small desktop tool that sends UDP datagrams over IPv4 and IPv6:
the payload typed as hexadecimal text, to a unicast, multicast or broadcast
destination, one at a time or automatically at a random interval. It is meant
for exercising receivers, multicast set-ups and parsers.
.
The command-line program korvane-cli sends the same way from scripts and
receives at the far end, reporting loss, duplicates, reordering, delay and
jitter from sequence numbers and send times in the datagrams.")

# What Debian asks of every package: the licence in the machine-readable copyright format and a
# changelog, both under /usr/share/doc/korvane.
set(KORVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/korvane)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in debian/changelog @ONLY)
add_custom_command(OUTPUT debian/changelog.gz
  COMMAND gzip -9 -n -c debian/changelog > debian/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Compressing the changelog")
add_custom_target(korvane_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${KORVANE_DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${KORVANE_DOC_DIR})

include(CPack)
