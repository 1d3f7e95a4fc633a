#!/usr/bin/env bash
# The browser build's tools and libraries, for `make web` and the browser
# tests only (never for `make run`):
#   - Debian's emscripten and chromium, and dpkg-dev for apt-get source;
#   - libopenmpt and libjpeg-turbo at the versions of the native build, from
#     Debian's own source packages (a deb-src entry for the archive the
#     machine already uses is added once), compiled with emcc into one cache
#     shared by every build folder:
#       ${XDG_CACHE_HOME:-~/.cache}/tamblin/wasm/<emcc version>/<package>-<version>/
#     and built again only when one of those versions changes;
#   - the browser tests' npm modules (web/package-lock.json) in build-web/node_modules.
# Writes build-web/pkg-config-path for the web build's CMake and prints the
# cache folder (WASM_DEPS=...) on its last line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build_web="${BUILD_WEB:-$root/build-web}"

# shellcheck source=scripts/debian-source.sh
. "$root/scripts/debian-source.sh"

packages=(emscripten chromium dpkg-dev libopenmpt-dev libjpeg62-turbo-dev)
install_missing "${packages[@]}"

# emcc's optimizer needs Debian's acorn, which Debian's node finds by itself
# and another node only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
emcc_version="$(emcc -dumpversion)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tamblin/wasm/$emcc_version"
mkdir -p "$cache"

jobs="${JOBS:-2}"

build_jpeg() {
  local version; version="$(dpkg-query -W -f='${source:Version}' libjpeg62-turbo-dev)"
  local prefix="$cache/libjpeg-turbo-${version//:/_}"
  jpeg_prefix="$prefix"
  [ -f "$prefix/done" ] && return 0
  echo "building libjpeg-turbo $version with emcc into $prefix"
  mkdir -p "$prefix"
  fetch_source libjpeg-turbo "$version" "$prefix/src"
  # Emscripten's CMake cannot run the size probe; wasm32 has a 4-byte size_t.
  emcmake cmake -S "$prefix/src" -B "$prefix/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DSIZE_T=4 -DHAVE_SIZE_T=TRUE \
    -DCMAKE_C_FLAGS="-O2" >"$prefix/build.log" 2>&1 || { tail -30 "$prefix/build.log"; exit 1; }
  cmake --build "$prefix/build" -j "$jobs" --target jpeg-static >>"$prefix/build.log" 2>&1 ||
    { tail -30 "$prefix/build.log"; exit 1; }
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$prefix/build/libjpeg.a" "$prefix/lib/"
  cp "$prefix/build/jconfig.h" "$prefix/src/jpeglib.h" "$prefix/src/jmorecfg.h" "$prefix/src/jerror.h" "$prefix/include/"
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/libjpeg.pc" <<PC
prefix=$prefix
Name: libjpeg
Description: libjpeg-turbo $version for WebAssembly
Version: ${version#*:}
Libs: -L\${prefix}/lib -ljpeg
Cflags: -I\${prefix}/include
PC
  rm -rf "$prefix/build" "$prefix/src"
  touch "$prefix/done"
  find "$cache" -mindepth 1 -maxdepth 1 -name 'libjpeg-turbo-*' ! -path "$prefix" -exec rm -rf {} +
}

build_openmpt() {
  local version; version="$(dpkg-query -W -f='${source:Version}' libopenmpt-dev)"
  # With exceptions: libopenmpt's C interface turns its own into error
  # codes, which needs catching to work in wasm as it does natively.
  local prefix="$cache/libopenmpt-${version//:/_}-exceptions"
  openmpt_prefix="$prefix"
  [ -f "$prefix/done" ] && return 0
  echo "building libopenmpt $version with emcc into $prefix (a few minutes)"
  mkdir -p "$prefix"
  fetch_source libopenmpt "$version" "$prefix/src"
  (cd "$prefix/src" &&
    emconfigure ./configure --prefix="$prefix" --host=wasm32-unknown-none \
      --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-zlib \
      --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
      --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
      --enable-static --disable-shared CXXFLAGS="-O2 -fexceptions" CFLAGS="-O2" &&
    emmake make -j "$jobs" &&
    emmake make install) >"$prefix/build.log" 2>&1 || { tail -30 "$prefix/build.log"; exit 1; }
  rm -rf "$prefix/src"
  touch "$prefix/done"
  # Earlier versions or recipes are of no further use.
  find "$cache" -mindepth 1 -maxdepth 1 -name 'libopenmpt-*' ! -path "$prefix" -exec rm -rf {} +
}

build_jpeg
build_openmpt

# The browser tests drive chromium through the DevTools protocol with
# puppeteer-core; never a browser download.
if [ -f "$here/package-lock.json" ]; then
  mkdir -p "$build_web"
  if ! cmp -s "$here/package-lock.json" "$build_web/node_modules/.tamblin-lock" 2>/dev/null; then
    cp "$here/package.json" "$here/package-lock.json" "$build_web/"
    (cd "$build_web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts -q)
    cp "$here/package-lock.json" "$build_web/node_modules/.tamblin-lock"
  fi
fi

# What `make web` hands to emcmake: where pkg-config finds the two.
mkdir -p "$build_web"
echo "$openmpt_prefix/lib/pkgconfig:$jpeg_prefix/lib/pkgconfig" >"$build_web/pkg-config-path"
echo "WASM_DEPS=$cache"
