#!/usr/bin/env bash
# The zip holds exactly the show's folder, each file as the build and the
# content made it, with Windows line ends in README.txt, and its programs
# import only Windows' own DLLs:
#   zip_test.sh ZIP CONTENT-DIR
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zip="$1" content="$2"
[ -f "$zip" ] || { echo "FAILED: $zip is missing (make windows makes it)"; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail=0

listing="$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")"
expected="tamblin/README.txt
tamblin/kwelm
tamblin/quarrypak.exe
tamblin/stupid.it
tamblin/tamblin.exe"
if [ "$listing" != "$expected" ]; then
  echo "FAILED: the zip holds"; echo "$listing"; echo "instead of"; echo "$expected"; fail=1
fi

python3 -m zipfile -e "$zip" "$out" || { echo "FAILED: the zip does not unpack"; exit 1; }
for f in stupid.it kwelm; do
  cmp -s "$out/tamblin/$f" "$content/$f" || { echo "FAILED: tamblin/$f differs from $content/$f"; fail=1; }
done
if [ -f "$out/tamblin/README.txt" ]; then
  lines="$(wc -l <"$out/tamblin/README.txt")"
  crlf="$(grep -c $'\r$' "$out/tamblin/README.txt")"
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || { echo "FAILED: README.txt has $crlf CRLF line ends of $lines"; fail=1; }
fi
for exe in tamblin.exe quarrypak.exe; do
  [ -f "$out/tamblin/$exe" ] || continue
  x86_64-w64-mingw32-objdump -h "$out/tamblin/$exe" | grep -q '\.debug_' &&
    { echo "FAILED: $exe in the zip still carries debugging sections"; fail=1; }
done
bash "$here/imports_test.sh" "$out/tamblin/tamblin.exe" "$out/tamblin/quarrypak.exe" || fail=1
[ "$fail" = 0 ] && echo "the zip holds tamblin/ with its five files"
exit "$fail"
