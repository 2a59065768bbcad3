# Debian packages (`make package` in the build folder, or `cpack -G DEB`): brivel-appserver,
# brivel-desktop, brivel-tools and brivel-common (the libraries the other three share, so that
# no two packages hold the same file). Shared-library dependencies come from dpkg-shlibdeps; the
# Qt plugins the programs load by name are named by hand.

# What only a package installs: files under /etc and the systemd unit. They belong to components
# of their own left out of a plain `cmake --install`, which never writes outside its prefix.
set(BRIVEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${BRIVEL_PACKAGING_DIR}/appserver/appserver.conf DESTINATION /etc/brivel
        COMPONENT appserver-system EXCLUDE_FROM_ALL)
install(FILES ${BRIVEL_PACKAGING_DIR}/appserver/brivel-appserver.service DESTINATION /lib/systemd/system
        COMPONENT appserver-system EXCLUDE_FROM_ALL)
install(FILES ${BRIVEL_PACKAGING_DIR}/desktop/brivel.desktop DESTINATION share/applications COMPONENT desktop)
install(FILES ${BRIVEL_PACKAGING_DIR}/desktop/brivel.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT desktop)
# Each package's documents: the README, the copyright file and a Debian changelog (gzip -9n).
find_program(BRIVEL_GZIP gzip REQUIRED)
foreach(component appserver desktop tools common)
  set(doc share/doc/brivel-${component})
  set(changelog ${CMAKE_BINARY_DIR}/packaging/brivel-${component}/changelog)
  file(READ ${BRIVEL_PACKAGING_DIR}/changelog.in text)
  string(REPLACE "@PACKAGE@" brivel-${component} text "${text}")
  string(REPLACE "@VERSION@" ${PROJECT_VERSION} text "${text}")
  file(WRITE ${changelog} "${text}")
  execute_process(COMMAND ${BRIVEL_GZIP} -9nf ${changelog} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${BRIVEL_PACKAGING_DIR}/copyright ${changelog}.gz DESTINATION ${doc}
          COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brivel)
set(CPACK_PACKAGE_VENDOR "BriveL")
set(CPACK_PACKAGE_CONTACT "BriveL <soporte@brivel.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BriveL interface-log screen and its application server")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL appserver appserver-system desktop tools common)
set(CPACK_WARN_ON_ABSOLUTE_INSTALL_DESTINATION OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries (lib/brivel) are private: they give no dependency of their own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(BRIVEL_EXACT "(= ${PROJECT_VERSION})")
foreach(group appserver desktop tools common)
  string(TOUPPER ${group} G)
  set(CPACK_DEBIAN_${G}_PACKAGE_NAME brivel-${group})
  set(CPACK_DEBIAN_${G}_FILE_NAME DEB-DEFAULT)
endforeach()
set(CPACK_COMPONENT_APPSERVER_GROUP appserver)
set(CPACK_COMPONENT_APPSERVER-SYSTEM_GROUP appserver)
set(CPACK_COMPONENT_DESKTOP_GROUP desktop)
set(CPACK_COMPONENT_TOOLS_GROUP tools)
set(CPACK_COMPONENT_COMMON_GROUP common)

set(CPACK_DEBIAN_APPSERVER_DESCRIPTION
    "BriveL application server\n The gRPC application server of the BriveL interface-log screen, on a SQLite\n file or PostgreSQL, with its administration commands, a hardened systemd\n unit and its configuration in /etc/brivel.")
set(CPACK_DEBIAN_APPSERVER_PACKAGE_DEPENDS
    "brivel-common ${BRIVEL_EXACT}, adduser, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_APPSERVER_PACKAGE_CONTROL_EXTRA
    ${BRIVEL_PACKAGING_DIR}/appserver/postinst ${BRIVEL_PACKAGING_DIR}/appserver/prerm
    ${BRIVEL_PACKAGING_DIR}/appserver/postrm ${BRIVEL_PACKAGING_DIR}/appserver/conffiles)
set(CPACK_DEBIAN_APPSERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "BriveL desktop host and screens\n The BriveL host shell with the interface-log screen, the integration-service\n settings screen and the outside libraries they load.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "brivel-common ${BRIVEL_EXACT}, qt6-translations-l10n, libqt6sql6-sqlite, qt6-qpa-plugins, libqt6svg6")

set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "BriveL command-line tools\n brivel-client, the command-line client of the application server, and\n brivel-docsim, a local stand-in of the document integration service.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "brivel-common ${BRIVEL_EXACT}")

set(CPACK_DEBIAN_COMMON_DESCRIPTION
    "BriveL shared libraries\n The private libraries that the BriveL server, desktop and tools share.")

include(CPack)
