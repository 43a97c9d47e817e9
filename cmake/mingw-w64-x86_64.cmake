# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix:
# the POSIX thread model, which std::thread and std::mutex need).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<folder with the static libcurl and libzip>
#
# scripts/windows.sh does all of it, dependencies included.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENTHRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENTHRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENTHRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENTHRA_MINGW_TRIPLE}-windres)

# Headers and libraries for the target only; programs (pkg-config, windres) from the host.
# The folders of CMAKE_PREFIX_PATH (the dependencies built for Windows) count as roots too.
set(CMAKE_FIND_ROOT_PATH /usr/${ZENTHRA_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Static libraries only: one .exe with nothing beside it (no libstdc++, winpthread or
# zlib DLLs). CMake's Windows platform files prefer import libraries (.dll.a), so zlib
# is asked for statically by name.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine on a Linux host.
find_program(ZENTHRA_WINE wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ZENTHRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENTHRA_WINE})
endif()
