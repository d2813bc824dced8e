# Cross-build for 32-bit Windows with MinGW-w64 (i686-w64-mingw32):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#   cmake --build build-win
# The plug-in must load into a player on a machine that has none of the
# compiler's run-time DLLs, so every target links libgcc, libstdc++ and
# winpthread statically; what remains are imports of Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(AURELUNE_MINGW_TRIPLE i686-w64-mingw32)

# The posix thread model gives std::thread and std::mutex to the tests and
# the control model; its winpthread is linked in statically below.
find_program(CMAKE_C_COMPILER NAMES ${AURELUNE_MINGW_TRIPLE}-gcc-posix ${AURELUNE_MINGW_TRIPLE}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${AURELUNE_MINGW_TRIPLE}-g++-posix ${AURELUNE_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${AURELUNE_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${AURELUNE_MINGW_TRIPLE}-gcc-ar ${AURELUNE_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${AURELUNE_MINGW_TRIPLE}-gcc-ranlib ${AURELUNE_MINGW_TRIPLE}-ranlib)
find_program(CMAKE_OBJDUMP NAMES ${AURELUNE_MINGW_TRIPLE}-objdump)

# Headers and libraries come from the MinGW-w64 sysroot only; programs run on
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${AURELUNE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No dependency on libgcc_s_dw2-1.dll, libstdc++-6.dll or libwinpthread-1.dll.
set(AURELUNE_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${AURELUNE_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${AURELUNE_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${AURELUNE_STATIC_RUNTIME}")

# Test programs built here run under Wine.
find_program(AURELUNE_WINE NAMES wine)
if(AURELUNE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${AURELUNE_WINE})
endif()
