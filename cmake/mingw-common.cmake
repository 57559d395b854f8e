# What both Windows toolchain files share; they set SWAPSTER_MINGW_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR and SWAPSTER_MINGW_LINK_FLAGS first. The -posix
# compilers: the default -win32 thread model has no std::mutex, which
# GoogleTest and the file layer's worker threads need. The runtime is linked
# statically, so the programs run on a bare Windows (and under wine) without
# mingw DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${SWAPSTER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SWAPSTER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SWAPSTER_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SWAPSTER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ ${SWAPSTER_MINGW_LINK_FLAGS}")
