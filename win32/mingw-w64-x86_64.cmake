# CMake toolchain file: 64-bit Windows with Debian's mingw-w64, posix thread
# model, and the static libraries that win32/deps.sh builds into one prefix.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=win32/mingw-w64-x86_64.cmake \
#         -DTAMBLIN_MINGW_PREFIX="$(tail -1 build-windows/mingw-prefix)"
#
# (TAMBLIN_MINGW_PREFIX may also come from the environment.) Programs link
# statically, so that they import only Windows' own DLLs, and run through
# win32/wine-run.sh wherever CMake runs them (tests, test discovery).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix names: the plain x86_64-w64-mingw32-g++ is the -win32 thread
# model, which has no std::mutex or std::condition_variable.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT TAMBLIN_MINGW_PREFIX AND DEFINED ENV{TAMBLIN_MINGW_PREFIX})
  set(TAMBLIN_MINGW_PREFIX "$ENV{TAMBLIN_MINGW_PREFIX}")
endif()
if(NOT TAMBLIN_MINGW_PREFIX OR NOT IS_DIRECTORY "${TAMBLIN_MINGW_PREFIX}")
  message(FATAL_ERROR "TAMBLIN_MINGW_PREFIX (the libraries of win32/deps.sh) is not set or missing: "
    "'${TAMBLIN_MINGW_PREFIX}'; run make deps-windows")
endif()
# try_compile projects read this file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAMBLIN_MINGW_PREFIX)

# Headers, libraries and CMake packages come from the compiler's own folder
# and the prefix only, never from the machine; programs (pkg-config, nasm)
# from the machine. pkg_check_modules(IMPORTED_TARGET) needs the prefix here
# to find the libraries that pkg-config names.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${TAMBLIN_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefix's .pc files and nothing else, and names the
# private libraries too, since every library is static.
set(ENV{PKG_CONFIG_LIBDIR} "${TAMBLIN_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# Without these the programs need libstdc++-6.dll, libgcc_s_seh-1.dll and
# libwinpthread-1.dll beside them (Wine's exit 53).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows programs run under Wine, in a Wine prefix of the build folder's own
# (win32/wine-env.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;--prefix=${CMAKE_BINARY_DIR}/wine")
