# Install rules and the Debian package (CPack's DEB generator), for the Linux build:
#
#   cmake --build <build> && cpack --config <build>/CPackConfig.cmake -B <folder>
#
# makes zenthra_<version>_amd64.deb with /usr/bin/zenthra and the copyright file in
# Debian's machine-readable format. Its dependencies come from the binary
# (dpkg-shlibdeps, from dpkg-dev). scripts/release.sh builds it together with the
# Windows zip; with SOURCE_DATE_EPOCH set (release.sh sets it to the commit's time)
# the package is the same byte for byte wherever it is built.
install(TARGETS zenthra RUNTIME DESTINATION bin)
if(WIN32)
  return()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION share/doc/zenthra)
# Fixed modes, whatever the umask of the machine that builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zenthra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zenthra developers")
set(CPACK_PACKAGE_CONTACT "The Zenthra developers <developers@zenthra.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rebuilds the 4.3.4 or 5.4.8 game client from the public CDN")
set(CPACK_PACKAGE_DESCRIPTION
    "Zenthra rebuilds a byte-identical installation of the 4.3.4 (build 15595) or 5.4.8\n\
(build 18414) game client from the files the publisher's public CDN serves, and\n\
checks every file it writes against a digest or size known in advance.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zenthra_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZENTHRA_WEBSITE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
