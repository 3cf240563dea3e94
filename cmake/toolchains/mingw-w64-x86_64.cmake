# Cross-builds the 64-bit Windows programs with Debian's mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Debian's wine64 runs 64-bit programs by itself; the wine command first
# tries 32-bit Wine.
find_program(QUELVARO_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine)
if(QUELVARO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUELVARO_WINE64})
endif()
