# libcurl and libzip, each as the usual imported target: CURL::libcurl, libzip::zip; and
# zlib and bzip2 for StormLib's decompressors: ZLIB::ZLIB, BZip2::BZip2.
#
# A package's own CMake config comes first (vcpkg, or a build of the sources installed
# into a folder on CMAKE_PREFIX_PATH, as scripts/windows.sh does); pkg-config is the
# fallback. CMake's FindCURL already tries curl's CURLConfig.cmake before pkg-config
# and its own search.
find_package(CURL REQUIRED)

# Debian's libzip config lists libzip's command-line tools (zipcmp, zipmerge, ziptool),
# which libzip-dev does not install, and loading it then stops CMake with an error. So
# the config is loaded only when the tools it names are there, or when it names none.
find_path(ZENTHRA_LIBZIP_CONFIG_DIR libzip-config.cmake CMAKE_FIND_ROOT_PATH_BOTH
          PATH_SUFFIXES lib/cmake/libzip lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/libzip
                        share/libzip)
set(ZENTHRA_LIBZIP_CONFIG_USABLE OFF)
if(ZENTHRA_LIBZIP_CONFIG_DIR)
  set(ZENTHRA_LIBZIP_CONFIG_USABLE ON)
  file(GLOB targetFiles ${ZENTHRA_LIBZIP_CONFIG_DIR}/libzip-targets-*.cmake)
  foreach(targetFile ${targetFiles})
    file(STRINGS ${targetFile} toolLines REGEX "IMPORTED_LOCATION[_A-Z]* \".*/bin/zip[a-z]*")
    foreach(line ${toolLines})
      string(REGEX MATCH "/bin/zip[a-z]*(\\.exe)?" tool "${line}")
      # The install prefix is one of the config folder's ancestors.
      set(found OFF)
      set(dir ${ZENTHRA_LIBZIP_CONFIG_DIR})
      while(NOT found)
        if(EXISTS "${dir}${tool}")
          set(found ON)
        endif()
        get_filename_component(parent ${dir} DIRECTORY)
        if(parent STREQUAL dir)
          break()
        endif()
        set(dir ${parent})
      endwhile()
      if(NOT found)
        set(ZENTHRA_LIBZIP_CONFIG_USABLE OFF)
      endif()
    endforeach()
  endforeach()
endif()

if(ZENTHRA_LIBZIP_CONFIG_USABLE)
  find_package(libzip CONFIG REQUIRED PATHS ${ZENTHRA_LIBZIP_CONFIG_DIR} NO_DEFAULT_PATH)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  add_library(libzip::zip ALIAS PkgConfig::LIBZIP)
endif()

# StormLib's MPQ decompressors (see the top-level CMakeLists.txt) use the system's zlib and
# bzip2, not the copies in StormLib's sources: on Debian zlib1g-dev and libbz2-dev, for
# MinGW-w64 Debian's libz-mingw-w64-dev and bzip2 built from its release by
# scripts/windows.sh. bzip2 before 1.0.8 writes past its selector table when a block
# declares more selectors than the table holds (CVE-2019-12900); the version is read from
# bzlib.h.
find_package(ZLIB REQUIRED)
find_package(BZip2 1.0.8 REQUIRED)
