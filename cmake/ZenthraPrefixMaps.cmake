# Maps folders out of what the compiler writes into objects (debug info, __FILE__): for
# each OLD=NEW in the CMake list ZENTHRA_PREFIX_MAPS, -ffile-prefix-map=OLD=NEW on C and
# C++ sources, in the list's order (GCC lets the last matching one win).
#
#   cmake ... "-DZENTHRA_PREFIX_MAPS=/home/me/My Projects/zenthra=.;/home/me/My Projects/zenthra/build-dist=build"
#
# Each map is one compiler argument, so folders with spaces survive. Included by the
# project's CMakeLists.txt; for other projects built for a release (scripts/windows.sh's
# dependencies) it is given as -DCMAKE_PROJECT_INCLUDE=<this file>.
set(ZENTHRA_PREFIX_MAPS "" CACHE STRING
    "OLD=NEW folder maps for -ffile-prefix-map (a CMake list), e.g. for reproducible releases")
foreach(zenthra_prefix_map IN LISTS ZENTHRA_PREFIX_MAPS)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${zenthra_prefix_map}>")
endforeach()
