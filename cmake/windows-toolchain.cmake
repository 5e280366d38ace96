# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model, so std::thread works).
# VELTRUM_WINDOWS_PREFIX is the folder holding the libraries built for Windows by scripts/build-windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)
set(CMAKE_AR ${mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VELTRUM_WINDOWS_PREFIX AND DEFINED ENV{VELTRUM_WINDOWS_PREFIX})
  set(VELTRUM_WINDOWS_PREFIX $ENV{VELTRUM_WINDOWS_PREFIX})
endif()
# Passed on to try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTRUM_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${VELTRUM_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the Windows libraries.
if(VELTRUM_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${VELTRUM_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
