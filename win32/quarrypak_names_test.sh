#!/usr/bin/env bash
# quarrypak.exe under Wine. Hostile member names: every refused member is
# named with its reason on standard error and the exit status is 1, the
# plain names beside them come out whole, and nothing is written outside the
# output folder (a member named CON or NUL would be a device: refused before
# any open). Then names in code page 437 (listed, asked for and extracted as
# Unicode), standard output and a device as outputs, a junction in the
# output folder, packing and extracting again, Ctrl-C while packing and
# while extracting, the shared fixtures (listed and extracted as the native
# tool does) and the debug log's default place.
#   quarrypak_names_test.sh QUARRYPAK.exe NAMES_ARCHIVES.exe WORK FIXTURES NATIVE_BUILD EMULATOR...
# NAMES_ARCHIVES.exe writes the archives and the table of what must happen
# (win32/names_archives.cpp); NATIVE_BUILD holds the native quarrypak, when
# there is one.
set -uo pipefail
tool=$1 writer=$2 work=$3 fixtures=$4 native_build=$5
shift 5
emulator=("$@")
fail=0
bad() { echo "FAILED: $*"; fail=1; }
win() { "${emulator[@]}" "$@"; }

rm -rf "$work"
mkdir -p "$work/archives"
win "$writer" "$work/archives" | tr -d '\r' > "$work/table.txt" || { echo "FAILED: the archive writer"; exit 1; }

# Extracts ARCHIVE into SANDBOX/out with the tool run from SANDBOX, and checks
# the outcome against the table.
check() {
  local archive=$1 sandbox=$2
  mkdir -p "$sandbox/out"
  echo canary > "$sandbox/canary"
  local before after
  before="$(cd "$sandbox" && find . -path ./out -prune -o -print | sort)"
  (cd "$sandbox" && win "$tool" x "$work/archives/$archive" -d out) 2> "$sandbox.err.raw" > "$sandbox.out.raw"
  local status=$?
  tr -d '\r' < "$sandbox.err.raw" > "$sandbox.err.txt"
  after="$(cd "$sandbox" && find . -path ./out -prune -o -print | sort)"
  [ "$before" = "$after" ] || bad "$archive: written outside the output folder: $(diff <(echo "$before") <(echo "$after") | grep '^>')"
  [ "$(cat "$sandbox/canary")" = canary ] || bad "$archive: the file beside the output folder changed"

  local refused=0 want_files=()
  while IFS=$'\t' read -r name outcome shown why; do
    [ "$name" = "$archive" ] || continue
    if [ "$outcome" = ok ]; then
      want_files+=("$shown")
      [ "$(cat "$sandbox/out/$shown" 2>/dev/null)" = "member $shown" ] || bad "$archive: $shown did not come out whole"
    else
      refused=$((refused + 1))
      grep -F "quarrypak: $shown: " "$sandbox.err.txt" | grep -qF "$why" ||
        bad "$archive: '$shown' not refused with '$why'"
    fi
  done < "$work/table.txt"
  local expected_status=0
  [ "$refused" -eq 0 ] || expected_status=1
  [ "$status" -eq "$expected_status" ] || bad "$archive: exit $status, not $expected_status"
  local lines
  lines=$(grep -c '^quarrypak: ' "$sandbox.err.txt")
  [ "$lines" -eq "$refused" ] || bad "$archive: $lines messages for $refused refused members: $(cat "$sandbox.err.txt")"
  local got want
  got="$(cd "$sandbox/out" && find . -type f | sed 's|^\./||' | sort)"
  want="$(printf '%s\n' "${want_files[@]}" | sort)"
  [ "$got" = "$want" ] || bad "$archive: the output folder holds: $got"
}

check hostile.rar "$work/hostile"
check cp437.rar "$work/cp437"

# Names in code page 437 are listed as extracted, and are asked for in UTF-8
# (through the wide command line); a member to standard output keeps its
# bytes (no CR added), and one to the device NUL goes there, not to a file.
win "$tool" l "$work/archives/cp437.rar" | tr -d '\r' | cut -f1 > "$work/cp437.list"
[ "$(cat "$work/cp437.list")" = "$(printf 'caf\xc3\xa9.txt\n\xc3\x84\xc3\x96\\\xc3\x9c\xc3\x9f.txt')" ] ||
  bad "cp437.rar listed as: $(cat "$work/cp437.list")"
[ "$(win "$tool" x "$work/archives/cp437.rar" -o - "$(printf 'caf\xc3\xa9.txt')" | od -An -c | tr -s ' ')" = \
  "$(printf 'member caf\xc3\xa9.txt\n' | od -An -c | tr -s ' ')" ] || bad "cp437.rar: a member to standard output changed"
mkdir -p "$work/device"
(cd "$work/device" && win "$tool" x "$work/archives/hostile.rar" -o NUL ok.txt > /dev/null 2>&1) ||
  bad "x -o NUL failed"
[ -z "$(ls -A "$work/device")" ] || bad "x -o NUL left files: $(ls -A "$work/device")"

# A junction in the output folder must not be written through. Wine may not
# make one; Wine shows a symbolic link of the Unix side as a plain folder,
# which is no test of the check.
mkdir -p "$work/link/out" "$work/link/target"
(cd "$work/link" && win cmd /c 'mklink /j out\link target' > /dev/null 2>&1)
if [ -d "$work/link/out/link" ]; then
  check link.rar "$work/link"
  [ -z "$(ls -A "$work/link/target")" ] || bad "written through the junction: $(ls -A "$work/link/target")"
else
  echo "SKIPPED: a write through a junction: Wine cannot make one here (mklink /j failed)"
fi

# Packed and extracted again by the tool itself, a name outside ASCII among
# them.
u="$(printf '\xc3\xbc')"
mkdir -p "$work/pack/sub"
printf 'one\n' > "$work/pack/$u.txt"
printf 'two' > "$work/pack/sub/two.txt"
(cd "$work/pack" && win "$tool" a made.rar "$u.txt" sub/two.txt && win "$tool" x made.rar -d back) > /dev/null 2>&1 ||
  bad "a, then x: failed"
diff -r "$work/pack/sub" "$work/pack/back/sub" > /dev/null && cmp -s "$work/pack/$u.txt" "$work/pack/back/$u.txt" ||
  bad "a, then x: the files did not come back"

# Ctrl-C (SIGINT, which Wine hands to the console's control handler) while
# the tool writes a file under a temporary name: the file goes and the
# status is not 0. In DIR, the tool runs with ARGS until a file matches
# PATTERN there.
interrupt() {
  local dir=$1 pattern=$2 what=$3
  shift 3
  (cd "$dir" && win "$tool" "$@" > /dev/null 2>&1; echo $? > "$dir/status")&
  for _ in $(seq 400); do compgen -G "$dir/$pattern" > /dev/null && break; sleep 0.02; done
  if compgen -G "$dir/$pattern" > /dev/null; then
    pkill -INT -f -- "$tool $*"
    wait
    [ "$(cat "$dir/status")" != 0 ] || bad "Ctrl-C $what: exit status 0"
    [ -z "$(compgen -G "$dir/$pattern")" ] || bad "Ctrl-C $what: left behind: $(compgen -G "$dir/$pattern")"
  else
    wait
    bad "Ctrl-C $what: the temporary file never appeared"
  fi
}
mkdir -p "$work/ctrl-c/out"
head -c 100000000 /dev/urandom > "$work/ctrl-c/noise.bin"
interrupt "$work/ctrl-c" "partial.rar*" "while packing" a "$work/ctrl-c/partial.rar" -m5 noise.bin
rm -f "$work/ctrl-c/noise.bin"
interrupt "$work/ctrl-c/out" ".quarrypak-*" "while extracting" x "$work/archives/big.rar" -d .
[ -z "$(ls -A "$work/ctrl-c/out" | grep -v '^status$')" ] || bad "Ctrl-C while extracting: left $(ls -A "$work/ctrl-c/out")"

# The fixtures: the same listing and the same files (bytes and times) as the
# native tool gives.
native="$native_build/quarrypak"
if [ ! -d "$fixtures/rar" ]; then
  echo "SKIPPED: the fixtures: $fixtures/rar is absent"
else
  [ -x "$native" ] || echo "SKIPPED: comparing the fixtures with the native tool: $native is absent"
  for archive in "$fixtures"/rar/*.rar; do
    base=$(basename "$archive" .rar)
    password=()
    case "$base" in enc-*) password=(-p password) ;; esac
    win "$tool" t "$archive" "${password[@]}" > /dev/null 2>&1 || bad "$base: t failed under Wine"
    win "$tool" l "$archive" | tr -d '\r' > "$work/$base.wine.list"
    win "$tool" x "$archive" "${password[@]}" -d "$work/wine-$base" > /dev/null 2>&1 ||
      bad "$base: x failed under Wine"
    [ -x "$native" ] || continue
    "$native" l "$archive" > "$work/$base.native.list"
    cmp -s "$work/$base.wine.list" "$work/$base.native.list" || bad "$base: the listings differ"
    "$native" x "$archive" "${password[@]}" -d "$work/native-$base" > /dev/null 2>&1
    diff -r "$work/wine-$base" "$work/native-$base" > /dev/null || bad "$base: the extracted files differ"
    [ "$(cd "$work/wine-$base" && find . -type f -printf '%p %T@\n' | sort)" = \
      "$(cd "$work/native-$base" && find . -type f -printf '%p %T@\n' | sort)" ] ||
      bad "$base: the extracted files' times differ"
  done
fi

# The debug log's default place on Windows: %LOCALAPPDATA%\tamblin\.
prefix="${TAMBLIN_WINEPREFIX:-}"
for a in "${emulator[@]}"; do case "$a" in --prefix=*) prefix="${prefix:-${a#--prefix=}}" ;; esac; done
(cd "$work/archives" && env -u QUARRYPAK_LOG "${emulator[@]}" "$tool" t link.rar > /dev/null 2>&1)
log="$(compgen -G "$prefix/drive_c/users/*/AppData/Local/tamblin/debug_quarrypak.txt" | head -1)"
[ -n "$log" ] && grep -q 'link.rar' "$log" || bad "no debug log of the last run in %LOCALAPPDATA%\\tamblin ($prefix)"

[ "$fail" -eq 0 ] && echo "quarrypak.exe: hostile names refused, plain ones extracted, fixtures as native"
exit "$fail"
