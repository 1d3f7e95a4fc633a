#!/usr/bin/env bash
# What the Windows tests rely on: under Wine (through the toolchain's
# emulator, win32/wine-run.sh), a program that works exits 0 with its output,
# a crash ends the program with a failure status well within a test's
# timeout (no winedbg dialog waiting for a click), and a hung program is
# ended by a timeout with nothing of it left running.
#   wine_probe_test.sh PROBE.exe EMULATOR [EMULATOR-ARG...]
set -uo pipefail
probe="$1"; shift
emulator=("$@")
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }

out="$("${emulator[@]}" "$probe" ok 2>&1)"; status=$?
check "a program that works exits 0 (got $status)" '[ "$status" -eq 0 ]'
check "its output arrives (got '${out//$'\r'/\\r}')" '[ "${out%$'\''\r'\''}" = "wine_probe ok" ]'

start=$SECONDS
out="$(timeout -s KILL 45 "${emulator[@]}" "$probe" crash 2>&1)"; status=$?
took=$((SECONDS - start))
check "a crash fails (status $status)" '[ "$status" -ne 0 ] && [ "$status" -ne 137 ]'
check "a crash ends within 30 s (took $took s)" '[ "$took" -le 30 ]'
check "a crash is reported as an unhandled exception" 'grep -q "Unhandled exception" <<<"$out"'

start=$SECONDS
# (The shell's own "Killed" notice goes to /dev/null too.)
exec 3>&2 2>/dev/null
timeout -s KILL 5 "${emulator[@]}" "$probe" hang >/dev/null; status=$?
exec 2>&3 3>&-
took=$((SECONDS - start))
check "a hang is ended by the timeout (status $status, took $took s)" '[ "$status" -eq 137 ] && [ "$took" -le 10 ]'
sleep 1
check "nothing of the hung program is left" '! pgrep -f "wine_probe.exe hang" >/dev/null'

[ "$fail" -eq 0 ] && echo "wine_probe_test: all passed"
exit "$fail"
