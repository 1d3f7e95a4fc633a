#!/usr/bin/env bash
# Runs a Windows program under Wine (CMake's CROSSCOMPILING_EMULATOR for the
# Windows build, set by mingw-w64-x86_64.cmake):
#   wine-run.sh --prefix=DIR PROGRAM.exe [ARG...]
# DIR is the build folder's Wine prefix, made on first use; TAMBLIN_WINEPREFIX
# overrides it. The exit status is the program's.
#
# Under wine-session.sh (the test runs) Wine's server and services are up
# already. Run alone, this starts them itself with a server that ends 10 s
# after its last program, which costs a second or so on the first call.
#
# The program's text reaches the pipes with CRLF line ends, as on Windows;
# only for --gtest_list_tests are the CRs taken out, so that CMake's test
# discovery reads the names.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prefix=
case "${1:-}" in
  --prefix=*) prefix="${1#--prefix=}"; shift ;;
esac
WINEPREFIX="${TAMBLIN_WINEPREFIX:-$prefix}"
if [ -z "$WINEPREFIX" ] || [ $# -eq 0 ]; then
  echo "usage: wine-run.sh --prefix=DIR PROGRAM.exe [ARG...]" >&2
  exit 2
fi
# shellcheck source=win32/wine-env.sh
. "$here/wine-env.sh"
wine_prefix_ensure
[ -n "${TAMBLIN_WINE_SESSION:-}" ] || wine_services_start 10

for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then
    set +e
    "${wine_fixed_layout[@]}" wine "$@" | tr -d '\r'
    status=${PIPESTATUS[0]}
    exit "$status"
  fi
done
# A crash must fail: Wine ends a crashed program with the exception's code,
# except that now and then, under load, winedbg hands back 0. Wine's own line
# on standard error ("wine: Unhandled page fault ...") is what tells, so the
# program's standard error passes through a watch for it.
crashed="$(mktemp "${TMPDIR:-/tmp}/tamblin-wine-run-XXXXXX")"
trap 'rm -f "$crashed"' EXIT
set +e
{ "${wine_fixed_layout[@]}" wine "$@" 2>&1 1>&3 3>&- | awk -v flag="$crashed" '{ print > "/dev/stderr"; fflush("/dev/stderr") }
    /^wine: Unhandled / { print "crashed" > flag; close(flag) }'; } 3>&1
status=${PIPESTATUS[0]}
set -e
if [ "$status" -eq 0 ] && [ -s "$crashed" ]; then
  echo "wine-run.sh: $1 crashed (an unhandled exception) yet Wine gave status 0" >&2
  status=1
fi
exit "$status"
