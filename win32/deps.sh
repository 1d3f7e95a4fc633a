#!/usr/bin/env bash
# The Windows build's tools and libraries, for `make windows` and the Windows
# tests only (never for `make run`):
#   - Debian's mingw-w64 with the posix thread model (the -win32 one does not
#     compile std::mutex/std::condition_variable, and the plain
#     x86_64-w64-mingw32-g++ name is the -win32 one), nasm (libjpeg-turbo's
#     SIMD), wine and wine64 (wine64 alone has no command), Xvfb, and
#     dpkg-dev for apt-get source;
#   - SDL2, libjpeg-turbo, libopenmpt, zlib and libpng at the versions of the
#     native build, and googletest at the native version for the unit tests,
#     all from Debian's own source packages (a deb-src entry for the archive
#     the machine already uses is added once), compiled as static libraries
#     with the -posix compilers into one prefix shared by every build folder:
#       ${XDG_CACHE_HOME:-~/.cache}/tamblin/mingw/<versions>/
#     built again only when one of those versions changes.
# Nothing is downloaded from outside Debian's archive.
# Writes build-windows/mingw-prefix for the Windows build's CMake and prints
# the prefix (MINGW_DEPS=...) on its last line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build_windows="${BUILD_WINDOWS:-$root/build-windows}"

# shellcheck source=scripts/debian-source.sh
. "$root/scripts/debian-source.sh"

packages=(
  # the cross compilers and the build tools
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nasm
  cmake make pkg-config dpkg-dev
  # the tests: Windows programs under Wine, on a virtual display when they need one
  wine wine64 xvfb xauth
  # the native libraries, whose versions the Windows ones follow
  libsdl2-dev libjpeg62-turbo-dev libopenmpt-dev zlib1g-dev libpng-dev libgtest-dev googletest
)
install_missing "${packages[@]}"

triplet=x86_64-w64-mingw32
export CC="$triplet-gcc-posix" CXX="$triplet-g++-posix"
jobs="${JOBS:-2}"

native_version() { dpkg-query -W -f='${source:Version}' "$1"; }
gcc_version="$("$CXX" -dumpversion)"
sdl_version="$(native_version libsdl2-dev)"
jpeg_version="$(native_version libjpeg62-turbo-dev)"
openmpt_version="$(native_version libopenmpt-dev)"
zlib_version="$(native_version zlib1g-dev)"
png_version="$(native_version libpng-dev)"
gtest_version="$(native_version libgtest-dev)"

# One prefix per set of versions (epochs dropped); `recipe` counts changes of
# the build flags below that need the libraries built again.
recipe=1
versions="gcc$gcc_version-sdl2-${sdl_version#*:}-jpeg-${jpeg_version#*:}-openmpt-${openmpt_version#*:}"
versions+="-zlib-${zlib_version#*:}-png-${png_version#*:}-gtest-${gtest_version#*:}-r$recipe"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tamblin/mingw"
prefix="$cache/$versions"
mkdir -p "$prefix"

# One build of the prefix at a time.
exec 9>"$cache/.lock"
flock 9

toolchain="$here/mingw-w64-x86_64.cmake"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR=
work="$prefix/build"

# Runs a library's build steps with their output in its log, which is shown
# when a step fails.
logged() {
  local log="$1"; shift
  "$@" >>"$log" 2>&1 || { echo "failed: $*" >&2; tail -40 "$log" >&2; exit 1; }
}

# build NAME SOURCE-PACKAGE VERSION: fetches the source and calls build_NAME
# in it, once per prefix.
build() {
  local name="$1" source="$2" version="$3"
  [ -f "$prefix/.done-$name" ] && return 0
  echo "building $name $version for $triplet into $prefix"
  local src="$work/$name"
  rm -rf "$src"
  mkdir -p "$work"
  fetch_source "$source" "$version" "$src"
  log="$prefix/build-$name.log"
  : >"$log"
  (cd "$src" && "build_$name")
  rm -rf "$src"
  echo "$name $source $fetched (native $version)" >"$prefix/.done-$name"
}

cmake_build() {
  logged "$log" cmake -S . -B _build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTAMBLIN_MINGW_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
}

build_zlib() {
  # Only the library: zlib's own Windows makefile and CMake file also make a DLL.
  local objs=()
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    logged "$log" "$CC" -O2 -c "$f.c" -o "$f.o"
    objs+=("$f.o")
  done
  logged "$log" "$triplet-ar" rcs libz.a "${objs[@]}"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp zlib.h zconf.h "$prefix/include/"
  cp libz.a "$prefix/lib/"
  local v="${zlib_version#*:}"; v="${v%%[.-]dfsg*}"; v="${v%%-*}"
  cat >"$prefix/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library ($zlib_version, static, $triplet)
Version: $v
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
}

build_png() {
  logged "$log" ./configure --host="$triplet" --prefix="$prefix" --enable-static --disable-shared \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" CFLAGS="-O2"
  logged "$log" make -j "$jobs"
  logged "$log" make install
}

build_jpeg() {
  # REQUIRE_SIMD: without nasm the SIMD would silently go off.
  cmake_build -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF \
    -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
  logged "$log" cmake --build _build -j "$jobs" --target jpeg-static
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp _build/libjpeg.a "$prefix/lib/"
  cp _build/jconfig.h jpeglib.h jmorecfg.h jerror.h "$prefix/include/"
  local v="${jpeg_version#*:}"
  cat >"$prefix/lib/pkgconfig/libjpeg.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: libjpeg
Description: libjpeg-turbo $jpeg_version (static, $triplet, with SIMD)
Version: ${v%%-*}
Libs: -L\${libdir} -ljpeg
Cflags: -I\${includedir}
PC
}

build_sdl() {
  cmake_build -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  logged "$log" cmake --build _build -j "$jobs"
  logged "$log" cmake --install _build
}

build_openmpt() {
  # The same --without list as the browser build: modules come in as bytes.
  logged "$log" ./configure --host="$triplet" --prefix="$prefix" --enable-static --disable-shared \
    --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-zlib \
    --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    CXXFLAGS="-O2" CFLAGS="-O2"
  logged "$log" make -j "$jobs"
  logged "$log" make install
  # Its Windows code calls COM and RPC (UUIDs): a static link needs both.
  local pc="$prefix/lib/pkgconfig/libopenmpt.pc"
  if ! grep -q '^Libs.private:.*-lole32.*-lrpcrt4' "$pc"; then
    if grep -q '^Libs.private:' "$pc"; then
      sed -i 's/^Libs.private:.*/& -lole32 -lrpcrt4/' "$pc"
    else
      echo 'Libs.private: -lole32 -lrpcrt4' >>"$pc"
    fi
  fi
}

build_gtest() {
  cmake_build -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  logged "$log" cmake --build _build -j "$jobs"
  logged "$log" cmake --install _build
}

if [ ! -f "$prefix/done" ]; then
  ensure_deb_src
  # The source lists may be missing (an entry added by hand).
  apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:' || "${sudo[@]}" apt-get update -q
  build zlib zlib "$zlib_version"
  build png libpng1.6 "$png_version"
  build jpeg libjpeg-turbo "$jpeg_version"
  build sdl libsdl2 "$sdl_version"
  build openmpt libopenmpt "$openmpt_version"
  build gtest googletest "$gtest_version"
  rm -rf "$work"
  cat "$prefix"/.done-* >"$prefix/sources.txt"
  touch "$prefix/done"
  # Prefixes of earlier versions or recipes are of no further use.
  find "$cache" -mindepth 1 -maxdepth 1 -type d ! -path "$prefix" -exec rm -rf {} +
fi

# What `make windows` hands to CMake: the prefix of the libraries.
mkdir -p "$build_windows"
echo "$prefix" >"$build_windows/mingw-prefix"
echo "MINGW_DEPS=$prefix"
