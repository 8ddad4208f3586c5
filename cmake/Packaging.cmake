# Install rules and the Debian package (cpack -G DEB): the programs keep their names under
# /usr/lib/tavrelbook; the launcher on PATH copies them into the user's data folder and starts
# the program there.
include(GNUInstallDirs)

set(TAVREL_LIBDIR lib/tavrelbook)
# Installing and packing take the programs as built: the scripts and the tests build them first,
# and checking every test program's build on each pack costs a minute.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

# The launcher, the menu entry's metadata and the man page carry the version.
configure_file(${packaging_dir}/tavrelbook.in ${packaging_out}/tavrelbook @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${packaging_dir}/tavrelbook.metainfo.xml ${packaging_out}/tavrelbook.metainfo.xml @ONLY)
configure_file(${packaging_dir}/tavrelbook.1 ${packaging_out}/tavrelbook.1 @ONLY)

install(TARGETS tavrelbook vorn tavrelbook-make-ledger RUNTIME DESTINATION ${TAVREL_LIBDIR})
if(TARGET tavrelbook-import-access)
  install(TARGETS tavrelbook-import-access RUNTIME DESTINATION ${TAVREL_LIBDIR})
endif()
install(PROGRAMS ${packaging_out}/tavrelbook DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/tavrelbook.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/ledger/platform/tavrelbook.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging_out}/tavrelbook.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_out}/tavrelbook.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrelbook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Tavrelbook developers <tavrelbook@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "household bookkeeping: a family's expenses and incomes in one ledger")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tavrelbook books a family's daily expenses and incomes in one ledger, with
members, categories, filters, a ledger summary and a spreadsheet export.
Its windows speak Chinese. The ledger lives in ~/.local/share/Tavrelbook.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/cpack-project.cmake)
# Besides the libraries the programs link: Chinese glyphs, Qt's own texts in Chinese, the SVG icon,
# and the spreadsheet hand-over.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-translations-l10n, libqt6svg6, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fcitx5-frontend-qt6")
include(CPack)
