#!/usr/bin/env bash
# Packs the Windows build into one zip, the form a show is handed on in:
#   pack-zip.sh BUILD-WINDOWS CONTENT-DIR
# makes BUILD-WINDOWS/tamblin-win64.zip holding one folder, tamblin/, with
# tamblin.exe and quarrypak.exe (stripped: the build keeps its symbols),
# stupid.it and kwelm from CONTENT-DIR, and README.txt with Windows line
# ends. Every entry carries the same time, so the same build gives the same
# zip. An old zip stays in place until the new one is whole.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -ne 2 ]; then
  echo "usage: pack-zip.sh BUILD-WINDOWS CONTENT-DIR" >&2
  exit 2
fi
build="$(cd "$1" && pwd)" content="$2"
for f in "$build/tamblin.exe" "$build/quarrypak.exe" "$content/stupid.it" "$content/kwelm"; do
  [ -f "$f" ] || { echo "pack-zip.sh: $f is missing" >&2; exit 1; }
done

stage="$build/zip-stage"
rm -rf "$stage" && mkdir -p "$stage/tamblin"
for exe in tamblin.exe quarrypak.exe; do
  x86_64-w64-mingw32-strip -o "$stage/tamblin/$exe" "$build/$exe"
done
cp "$content/stupid.it" "$content/kwelm" "$stage/tamblin/"
sed 's/$/\r/' "$here/README.txt" >"$stage/tamblin/README.txt"

# The listing order is fixed too: the files by name (named one by one, since
# a folder would be read in the file system's order).
(cd "$stage" && cmake -E tar cf "$build/tamblin-win64.zip.new" --format=zip \
  --mtime="2026-01-01 00:00:00 UTC" tamblin/README.txt tamblin/kwelm \
  tamblin/quarrypak.exe tamblin/stupid.it tamblin/tamblin.exe)
mv "$build/tamblin-win64.zip.new" "$build/tamblin-win64.zip"
rm -rf "$stage"
echo "$build/tamblin-win64.zip"
