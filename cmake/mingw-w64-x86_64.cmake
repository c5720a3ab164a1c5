# Cross-compiling the Windows program with Debian's mingw-w64 (x86_64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(UPD_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${UPD_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${UPD_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${UPD_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${UPD_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Everything linked in: upd.exe needs no DLL beside it, only the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
