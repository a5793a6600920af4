# Shared part of the two MinGW-w64 cross toolchains (Debian's packages
# g++-mingw-w64-i686 and g++-mingw-w64-x86-64). Included by
# mingw-i686.cmake and mingw-x86_64.cmake after they set MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)

# The "win32" thread-model compilers need no winpthread at all; the plain
# names are the Debian alternatives, used when the explicit ones are absent.
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLE}-g++-win32 ${MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP NAMES ${MINGW_TRIPLE}-objdump)
find_program(CMAKE_NM NAMES ${MINGW_TRIPLE}-nm)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime and libgcc are linked in, so what we ship depends only on
# the system's own DLLs (KERNEL32, USER32, ADVAPI32 and msvcrt).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# zlib from Debian's libz-mingw-w64-dev, linked in like the runtime above.
set(ZLIB_USE_STATIC_LIBS ON)
