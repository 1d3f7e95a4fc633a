#!/usr/bin/env bash
# tamblin.exe carries its resources: the icon at every size make-icon draws,
# one manifest (ours: common controls 6, per-monitor DPI awareness, long
# paths) and the version information.
#   resources_test.sh TAMBLIN.exe
set -uo pipefail
rc="$(x86_64-w64-mingw32-windres -i "$1" -O rc 2>&1)"
fail=0
check() { if grep -q -- "$2" <<<"$rc"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }
check "an icon group" "Type: group icon"
icons="$(awk '/Type: icon/ { inside = 1 } /Type: group icon/ { inside = 0 } inside && /Name: [0-9]+\./ { n++ }
              END { print n + 0 }' <<<"$rc")"
[ "$icons" -eq 7 ] && echo "ok: seven icon sizes" || { echo "FAILED: seven icon sizes (got $icons)"; fail=1; }
check "the version information" 'VALUE "OriginalFilename", "tamblin.exe"'
check "a manifest asking for common controls 6" 'Microsoft.Windows.Common-Controls'
check "per-monitor DPI awareness" 'PerMonitorV2'
check "long paths" 'longPathAware'
[ "$(grep -c "Type: 24" <<<"$rc")" -eq 1 ] && echo "ok: one manifest" || { echo "FAILED: one manifest"; fail=1; }
exit "$fail"
