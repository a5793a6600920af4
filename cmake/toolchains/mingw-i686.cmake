# 32-bit Windows (PE32, i386): the launcher as it ships.
# Use: cmake --preset win32 (build/win32).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
