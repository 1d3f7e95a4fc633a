# shellcheck shell=bash
# Sourced by wine-run.sh and wine-session.sh: Wine as the Windows tests use
# it. The caller sets WINEPREFIX to a prefix of the build's own (never the
# user's ~/.wine).
#   - no debug channels (WINEDEBUG=-all), and no Mono or Gecko install dialogs
#     (WINEDLLOVERRIDES="mscoree,mshtml=");
#   - the prefix is made once with `wineboot -i` (a few seconds, ~700 MB);
#     in it winedbg's crash dialog is off, so that a crash ends the program
#     with a backtrace on its standard error instead of hanging the test
#     (wine-run.sh makes sure such an end never counts as success),
#     and no COM or LPT port leads to the machine's serial or parallel ports,
#     so that a faulty build cannot write to a real device;
#   - Wine runs without address-space randomisation (below).
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Now and then (4 in 18,000 starts here) Wine's loader found the fixed
# address of its shared user data taken, where the kernel had randomly put
# something else, and ended with status 1 before the program ran, its one
# line ("failed to map the shared user data") hidden by WINEDEBUG=-all: a
# test then failed with no output at all, or a program's CreateProcess
# failed with "Internal error". Without randomisation the layout is the
# same on every start (no failure in 28,000 starts). Every Wine process of
# a run inherits it from the one that starts it. Where the kernel refuses
# (some containers), Wine runs as before.
wine_fixed_layout=()
if setarch -R true 2>/dev/null; then
  wine_fixed_layout=(setarch -R)
fi

# A fresh prefix, and every start of Wine's mount manager, links
# dosdevices/com1... to the machine's /dev/ttyS*: take them all away.
wine_remove_ports() {
  local link
  for link in "$WINEPREFIX"/dosdevices/com* "$WINEPREFIX"/dosdevices/lpt*; do
    if [ -L "$link" ] || [ -e "$link" ]; then rm -f "$link"; fi
  done
}

# Makes the prefix when it is missing or was left half made.
wine_prefix_ensure() {
  [ -f "$WINEPREFIX/.tamblin-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 8
    [ -f "$WINEPREFIX/.tamblin-ready" ] && exit 0
    # Only a half-made prefix of ours is taken away, never a folder of
    # something else named by mistake.
    if [ -d "$WINEPREFIX" ] && [ -n "$(ls -A "$WINEPREFIX")" ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-env.sh: $WINEPREFIX is neither empty nor a Wine prefix; not touching it" >&2
      exit 1
    fi
    rm -rf "$WINEPREFIX"
    echo "making the Wine prefix $WINEPREFIX" >&2
    # No display: no "updating the configuration" window anywhere.
    env -u DISPLAY -u WAYLAND_DISPLAY "${wine_fixed_layout[@]}" wineboot -i </dev/null >/dev/null 2>&1
    env -u DISPLAY -u WAYLAND_DISPLAY "${wine_fixed_layout[@]}" wine reg add 'HKCU\Software\Wine\WineDbg' \
      /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
    # The registry reaches the disk when the server ends.
    wineserver -w
    wine_remove_ports
    grep -qi '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" ||
      { echo "wine-env.sh: could not turn winedbg's crash dialog off in $WINEPREFIX" >&2; exit 1; }
    touch "$WINEPREFIX/.tamblin-ready"
  ) 8>"$WINEPREFIX.lock"
}

# Starts the prefix's wineserver, persistent for $1 (seconds, or "" for
# ever), and Wine's background services through one wineboot, all with
# their output on /dev/null: started by a test's program instead, they would
# keep its output pipe open after it ends. A server already running stays.
wine_services_start() {
  wineserver -p"${1:-}" </dev/null >/dev/null 2>&1 || true
  "${wine_fixed_layout[@]}" wine wineboot </dev/null >/dev/null 2>&1 || true
  wine_remove_ports
}
