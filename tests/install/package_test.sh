#!/usr/bin/env bash
# package_test.sh BUILD: makes the packages from BUILD (tamblin, libquarrypak1
# and libquarrypak-dev), unpacks them into a staging root and checks what they
# install. Every failing check is reported; the exit status is 1 when any
# failed.
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tamblin-package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/check.sh"

# CPack builds what is stale first, then packs into a folder of the test's own.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack"
  exit 1
fi
deb=$(ls "$work"/deb/tamblin_*.deb)
lib_deb=$(ls "$work"/deb/libquarrypak1_*.deb)
dev_deb=$(ls "$work"/deb/libquarrypak-dev_*.deb)
root=$work/root
for package in "$deb" "$lib_deb" "$dev_deb"; do
  dpkg-deb -x "$package" "$root"
done

# No content in the working folder nor in the data home: the show must find
# the data folder installed beside it.
mkdir -p "$work/here" "$work/data-home"
run_show() {
  cd "$work/here" && XDG_DATA_HOME="$work/data-home" "$root/usr/bin/tamblin" --render null --until 100
}
check "tamblin renders with the installed content" run_show
check "quarrypak --help" "$root/usr/bin/quarrypak" --help
check "the installed archive tests OK" "$root/usr/bin/quarrypak" t "$root/usr/share/tamblin/kwelm" -p glimtglimt
check "binaries are stripped" bash -c "! file '$root/usr/bin/tamblin' '$root/usr/bin/quarrypak' | grep -v ', stripped'"
check "desktop entry" desktop-file-validate "$root/usr/share/applications/org.quorvex.tamblin.desktop"
check "desktop entry starts the show with the dialog" grep -qx 'Exec=tamblin' \
  "$root/usr/share/applications/org.quorvex.tamblin.desktop"
check "AppStream metadata" appstreamcli validate --no-net "$root/usr/share/metainfo/org.quorvex.tamblin.metainfo.xml"
for size in 16 32 48 64 128 256; do
  check "icon ${size}x${size}" bash -c "file '$root/usr/share/icons/hicolor/${size}x${size}/apps/tamblin.png' |
    grep -q 'PNG image data, $size x $size'"
done
man_page() {
  # Renders without a single warning, and says what the program is.
  local text
  text=$(MANWIDTH=80 man --warnings -l "$1" 2>"$work/man-warnings") || return 1
  [ ! -s "$work/man-warnings" ] || { cat "$work/man-warnings"; return 1; }
  grep -q "$2" <<<"$text"
}
check "man page of tamblin" man_page "$root/usr/share/man/man6/tamblin.6.gz" "real-time audiovisual show"
check "man page of quarrypak" man_page "$root/usr/share/man/man1/quarrypak.1.gz" "RAR 2.x archives"
check "man page of the library" man_page "$root/usr/share/man/man3/quarrypak.3.gz" "RAR 2.x archives"
check "package depends on the shared libraries it links" bash -c "dpkg-deb -f '$deb' Depends | grep -q libsdl2"
check "tamblin does not depend on libquarrypak1" bash -c "! dpkg-deb -f '$deb' Depends | grep -q libquarrypak"

# The library's packages, as Debian's own are made.
contents() {
  dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | grep -v '^./usr/share/doc/'
}
expect_contents() {
  diff <(contents "$1") <(printf '%s\n' "${@:2}")
}
multiarch=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
check "libquarrypak1 holds the shared library" expect_contents "$lib_deb" \
  "./$multiarch/libquarrypak.so.1" "./$multiarch/libquarrypak.so.1.0.0"
check "libquarrypak-dev holds the files to build with" expect_contents "$dev_deb" \
  ./usr/include/quarrypak.h \
  "./$multiarch/cmake/quarrypak/quarrypakConfig.cmake" \
  "./$multiarch/cmake/quarrypak/quarrypakConfigVersion.cmake" \
  "./$multiarch/cmake/quarrypak/quarrypakTargets-release.cmake" \
  "./$multiarch/cmake/quarrypak/quarrypakTargets.cmake" \
  "./$multiarch/libquarrypak.a" \
  "./$multiarch/libquarrypak.so" \
  "./$multiarch/pkgconfig/quarrypak.pc" \
  ./usr/share/man/man3/quarrypak.3.gz
check "the shared library is stripped" bash -c "file -L '$root/$multiarch/libquarrypak.so.1' | grep -q ', stripped'"
check "the static library has no debugging sections" bash -c "! readelf -S '$root/$multiarch/libquarrypak.a' |
  grep -q '\.debug_'"
dpkg-deb -e "$lib_deb" "$work/lib-control"
check "libquarrypak1 declares its library in shlibs" grep -qx 'libquarrypak 1 libquarrypak1 (>= 1.0)' \
  "$work/lib-control/shlibs"
check "and in symbols" grep -qx 'libquarrypak.so.1 libquarrypak1 #MINVER#' "$work/lib-control/symbols"
check "it updates the loader's cache by trigger" grep -qx 'activate-noawait ldconfig' "$work/lib-control/triggers"
check "it has no maintainer scripts" bash -c "! ls '$work/lib-control' | grep -Ex '(pre|post)(inst|rm)'"
check "libquarrypak-dev depends on libquarrypak1 of its own version" bash -c "dpkg-deb -f '$dev_deb' Depends |
  grep -qx \"libquarrypak1 (= \$(dpkg-deb -f '$dev_deb' Version))\""
check "lintian finds no errors or warnings" lintian --fail-on error,warning --tag-display-limit 0 \
  "$deb" "$lib_deb" "$dev_deb"
exit $failed
