# 64-bit Windows (PE32+, x86-64): the same code, runs under this host's
# Wine and can host today's 64-bit VMs. Use: cmake --preset win64 (build/win64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
