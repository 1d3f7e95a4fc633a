#!/usr/bin/env bash
# install_test.sh BUILD: installs BUILD under /usr in a staging folder, checks
# the library's files there, and builds a C99 program against them twice: with
# pkg-config, linking the static library, and as a CMake project of its own
# with find_package(quarrypak), linking the shared one. Both run on an
# archive made by `quarrypak a`. The exit status is 1 when any check failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tamblin-install-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$here/check.sh"

stage=$work/stage
if ! DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAILED: cmake --install"
  exit 1
fi
libdir=$stage/usr/lib/$(cc -print-multiarch)

check "quarrypak.h is the one installed header" test "$(ls -A "$stage/usr/include")" = quarrypak.h
check "shared library libquarrypak.so.1.0.0" test -f "$libdir/libquarrypak.so.1.0.0" -a ! -L "$libdir/libquarrypak.so.1.0.0"
check "libquarrypak.so.1 links to it" test "$(readlink "$libdir/libquarrypak.so.1")" = libquarrypak.so.1.0.0
check "libquarrypak.so links to libquarrypak.so.1" test "$(readlink "$libdir/libquarrypak.so")" = libquarrypak.so.1
check "static library libquarrypak.a" test -f "$libdir/libquarrypak.a"
check "pkg-config file under /usr" grep -qx 'prefix=/usr' "$libdir/pkgconfig/quarrypak.pc"
check "CMake package" test -f "$libdir/cmake/quarrypak/quarrypakConfig.cmake" \
  -a -f "$libdir/cmake/quarrypak/quarrypakConfigVersion.cmake"

# An encrypted archive with a compressed member in a folder and a stored one.
mkdir -p "$work/files/words"
seq -f 'line %g of a text that repeats itself' 4000 >"$work/files/words/list.txt"
printf 'short\n' >"$work/files/short.txt"
if ! (cd "$work/files" && "$build/quarrypak" a "$work/test.rar" -p glimt words/list.txt short.txt) \
  >"$work/pack.log" 2>&1; then
  cat "$work/pack.log"
  echo "FAILED: quarrypak a"
  exit 1
fi
run_program() {
  env -u QUARRYPAK_LOG -u LD_LIBRARY_PATH "$1" "$work/test.rar" glimt 'WORDS\list.txt' \
    "$work/files/words/list.txt" "$work/$(basename "$(dirname "$1")").log"
}

# pkg-config, as with a sysroot: every path it gives lies in the stage. The
# static library is picked by its file name, since -lquarrypak would take the
# shared one.
static_program=$work/static/use_quarrypak
build_with_pkg_config() {
  local cflags libs
  export PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR=$stage
  export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
  cflags=$(pkg-config --cflags quarrypak) && libs=$(pkg-config --static --libs quarrypak) || return 1
  echo "cflags: $cflags"
  echo "libs: $libs"
  mkdir -p "$(dirname "$static_program")"
  cc -std=c99 -pedantic-errors -Wall -Wextra -Werror $cflags \
    "$here/consumer/use_quarrypak.c" -o "$static_program" ${libs/-lquarrypak/-l:libquarrypak.a}
}
check "C program builds with pkg-config --static" build_with_pkg_config
check "it does not need the shared library" bash -c "readelf -d '$static_program' >'$work/dynamic' &&
  ! grep -q libquarrypak '$work/dynamic'"
check "it extracts and lists through the static library" run_program "$static_program"

shared_program=$work/shared/use_quarrypak
build_with_cmake() {
  cmake -S "$here/consumer" -B "$work/shared" -DCMAKE_PREFIX_PATH="$stage/usr" &&
    cmake --build "$work/shared"
}
check "C program builds with find_package(quarrypak)" build_with_cmake
check "it loads the installed libquarrypak.so.1" bash -c "ldd '$shared_program' | grep -q '$libdir/libquarrypak.so.1'"
check "it extracts and lists through the shared library" run_program "$shared_program"
exit $failed
