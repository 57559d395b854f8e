# Cross-builds for 32-bit Windows with Debian's mingw-w64 compilers. Large
# address aware: a 32-bit program may then use 4 GiB on a 64-bit Windows.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(SWAPSTER_MINGW_TRIPLET i686-w64-mingw32)
set(SWAPSTER_MINGW_LINK_FLAGS -Wl,--large-address-aware)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
