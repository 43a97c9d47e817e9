# Install rules and the Debian package (CPack's DEB generator), for the Linux build:
#
#   cmake --build <build> && cpack --config <build>/CPackConfig.cmake -B <folder>
#
# makes zenthra_<version>_amd64.deb with /usr/bin/zenthra, its manual page
# (packaging/zenthra.1.in), the copyright file in Debian's machine-readable format and
# the changelog in Debian's form. Its dependencies come from the binary (dpkg-shlibdeps,
# from dpkg-dev). scripts/release.sh builds it together with the Windows zip, with
# Debian's hardening flags; with SOURCE_DATE_EPOCH set (release.sh sets it to the
# commit's time) the package is the same byte for byte wherever it is built: the dates in
# the manual page and the changelog are that time's, and gzip -n stores no name or time.
install(TARGETS zenthra RUNTIME DESTINATION bin)
if(WIN32)
  return()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION share/doc/zenthra)

find_program(ZENTHRA_GZIP gzip REQUIRED)
set(ZENTHRA_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packaging)
# Compresses <file> into <file>.gz as Debian wants it (gzip -9n), at configure time.
function(zenthra_gzip file)
  execute_process(COMMAND ${ZENTHRA_GZIP} -9nc ${file} OUTPUT_FILE ${file}.gz
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file}: ${status}")
  endif()
endfunction()

string(TIMESTAMP ZENTHRA_MAN_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/zenthra.1.in ${ZENTHRA_PACKAGE_DIR}/zenthra.1 @ONLY)
zenthra_gzip(${ZENTHRA_PACKAGE_DIR}/zenthra.1)
install(FILES ${ZENTHRA_PACKAGE_DIR}/zenthra.1.gz DESTINATION share/man/man1)

# A native package (no Debian revision), so its changelog is changelog.gz, in Debian's
# format: one entry for the version.
string(TIMESTAMP ZENTHRA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${ZENTHRA_PACKAGE_DIR}/changelog
     "zenthra (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}: see the project's README for what it does.\n\n"
     " -- The Zenthra developers <developers@zenthra.example.org>  ${ZENTHRA_CHANGELOG_DATE}\n")
zenthra_gzip(${ZENTHRA_PACKAGE_DIR}/changelog)
install(FILES ${ZENTHRA_PACKAGE_DIR}/changelog.gz DESTINATION share/doc/zenthra)
# Fixed modes, whatever the umask of the machine that builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zenthra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zenthra developers")
set(CPACK_PACKAGE_CONTACT "The Zenthra developers <developers@zenthra.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rebuilds the 4.3.4 or 5.4.8 game client from the public CDN")
# Debian's limit: lines of at most 79 characters, with the leading space CPack adds.
set(CPACK_PACKAGE_DESCRIPTION
    "Zenthra rebuilds a byte-identical installation of the 4.3.4 (build 15595)\n\
or 5.4.8 (build 18414) game client from the files the publisher's public CDN\n\
serves, and checks every file it writes against a digest or size known in\n\
advance.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zenthra_<version>_<architecture>.deb
# A tool that downloads and checks files, not a game (Debian's "games" holds games).
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZENTHRA_WEBSITE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
