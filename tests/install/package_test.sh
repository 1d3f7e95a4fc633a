#!/usr/bin/env bash
# package_test.sh BUILD: makes the .deb from BUILD, unpacks it into a staging
# root and checks what it installs. Every failing check is reported; the exit
# status is 1 when any failed.
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tamblin-package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
check() {
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    cat "$work/out"
    failed=1
  fi
}

# CPack builds what is stale first, then packs into a folder of the test's own.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack"
  exit 1
fi
deb=$(ls "$work"/deb/tamblin_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"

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
check "package depends on the shared libraries it links" bash -c "dpkg-deb -f '$deb' Depends | grep -q libsdl2"
check "lintian finds no errors" lintian --fail-on error --tag-display-limit 0 "$deb"
exit $failed
