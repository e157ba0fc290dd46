# Cross-builds kvalo.exe for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model, which std::thread and friends need), linked statically so that
# the .exe needs no DLL beside it. Tests run under Wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KVALO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVALO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVALO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KVALO_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVALO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages of the build machine (CLI11) serve the target as well.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(KVALO_WINE wine)
if(KVALO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KVALO_WINE})
endif()
