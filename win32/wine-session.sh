#!/usr/bin/env bash
# Runs a command (ctest for the Windows build) with Wine ready for it:
#   wine-session.sh --prefix=DIR [--display] [--] COMMAND [ARG...]
#   - the Wine prefix DIR (wine-env.sh) is made when missing;
#   - with --display, a private Xvfb (1024x768x24) is started before the
#     first Wine program and DISPLAY names it (no window manager on it);
#   - `wineserver -p` and one `wine wineboot`, their output on /dev/null, are
#     started before COMMAND, so that Wine's background services hold no
#     test's output pipe (each test then takes a fraction of a second
#     instead of hanging), and `wineserver -k` ends them all afterwards,
#     whatever COMMAND did;
#   - COMMAND sees WINEPREFIX and TAMBLIN_WINEPREFIX (which wine-run.sh
#     follows) and TAMBLIN_WINE_SESSION=1.
# The exit status is COMMAND's.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prefix= display=
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix=*) prefix="${1#--prefix=}"; shift ;;
    --display) display=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ -z "$prefix" ] || [ $# -eq 0 ]; then
  echo "usage: wine-session.sh --prefix=DIR [--display] [--] COMMAND [ARG...]" >&2
  exit 2
fi
mkdir -p "$prefix"
WINEPREFIX="$(cd "$prefix" && pwd)"
rmdir "$WINEPREFIX" 2>/dev/null || true
# shellcheck source=win32/wine-env.sh
. "$here/wine-env.sh"
wine_prefix_ensure

xvfb_pid= fbdir=
finish() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  [ -n "$fbdir" ] && rm -rf "$fbdir"
  return 0
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "$display" ]; then
  fbdir="$(mktemp -d /tmp/tamblin-wine-xvfb-XXXXXX)"
  # Xvfb writes the display number it took once it takes clients.
  Xvfb -displayfd 5 -screen 0 1024x768x24 -br -noreset -nolisten tcp -fbdir "$fbdir" \
    5>"$fbdir/number" </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    grep -q . "$fbdir/number" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q . "$fbdir/number" 2>/dev/null || { echo "wine-session.sh: Xvfb did not come up" >&2; exit 1; }
  export DISPLAY=":$(head -1 "$fbdir/number")" XVFB_FBDIR="$fbdir"
  unset WAYLAND_DISPLAY
else
  # Programs that open no window need none; a display of the caller's is not
  # lent to the tests.
  unset DISPLAY WAYLAND_DISPLAY
fi

wine_services_start ""
export TAMBLIN_WINEPREFIX="$WINEPREFIX" TAMBLIN_WINE_SESSION=1
set +e
"$@"
status=$?
set -e
exit "$status"
