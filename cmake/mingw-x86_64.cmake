# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(SWAPSTER_MINGW_TRIPLET x86_64-w64-mingw32)
set(SWAPSTER_MINGW_LINK_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
