# Cross-building for 64-bit Windows with Debian's mingw-w64 (GCC, POSIX threads), as
# scripts/build-windows.sh does. The libraries it builds for Windows are found in
# GLOUTO_WINDOWS_DEPS (its build-windows/deps/), the mingw runtime's own in its sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GLOUTO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLOUTO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLOUTO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GLOUTO_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${GLOUTO_MINGW_TRIPLET})
if(DEFINED ENV{GLOUTO_WINDOWS_DEPS})
  list(PREPEND CMAKE_FIND_ROOT_PATH $ENV{GLOUTO_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
