# Cross-compiling qeb.exe for 64-bit Windows with MinGW-w64 (its POSIX-thread
# flavour, which std::thread needs), linked statically so that qeb.exe runs
# with no DLLs beside it. Tests run under Wine through cmake/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QEB_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${QEB_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${QEB_MINGW_PREFIX}-gcc-posix)
find_program(CMAKE_RC_COMPILER NAMES ${QEB_MINGW_PREFIX}-windres)
find_program(CMAKE_AR NAMES ${QEB_MINGW_PREFIX}-gcc-ar-posix ${QEB_MINGW_PREFIX}-ar)
find_program(CMAKE_RANLIB NAMES ${QEB_MINGW_PREFIX}-gcc-ranlib-posix ${QEB_MINGW_PREFIX}-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${QEB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread inside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Built and test programs run under Wine, in a prefix of the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
