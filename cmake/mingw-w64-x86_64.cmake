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
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The build machine's header-only libraries (Boost.Math, CLI11) serve the
# target too. They are reached through a folder of links of their own: the
# target must never see the rest of /usr/include, the build machine's C library.
set(KVALO_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(library boost CLI)
  if(EXISTS /usr/include/${library} AND NOT EXISTS ${KVALO_HOST_HEADERS}/${library})
    file(MAKE_DIRECTORY ${KVALO_HOST_HEADERS})
    file(CREATE_LINK /usr/include/${library} ${KVALO_HOST_HEADERS}/${library} SYMBOLIC)
  endif()
endforeach()
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_INCLUDE_DIR ${KVALO_HOST_HEADERS} CACHE PATH "Boost's headers, for the target")
set(CLI11_DIR ${KVALO_HOST_HEADERS}/cmake CACHE PATH "CLI11's package, for the target")
if(NOT EXISTS ${CLI11_DIR}/CLI11Config.cmake)
  file(WRITE ${CLI11_DIR}/CLI11Config.cmake
       "add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
       "set_target_properties(CLI11::CLI11 PROPERTIES\n"
       "  INTERFACE_INCLUDE_DIRECTORIES ${KVALO_HOST_HEADERS})\n")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(KVALO_WINE wine)
if(KVALO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KVALO_WINE})
endif()
