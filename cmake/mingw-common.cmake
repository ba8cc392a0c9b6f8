# Shared by both mingw-w64 toolchain files; FFB_MINGW_TRIPLE is set by the caller.
set(CMAKE_C_COMPILER ${FFB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FFB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FFB_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${FFB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the DLLs load into game processes and must not need
# libstdc++, libgcc or winpthread DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
