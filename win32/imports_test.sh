#!/usr/bin/env bash
# Every DLL that the given Windows programs (and the .exe files in the given
# folders) import is one of Windows' own: nothing of mingw-w64's runtime
# (libstdc++, libgcc, libwinpthread) or of a library of ours needs to ship
# beside them.
#   imports_test.sh EXE|DIR...
set -uo pipefail
# Windows' own DLLs that a static mingw-w64 program with SDL2 may import.
system_dlls=" advapi32.dll bcrypt.dll cfgmgr32.dll comctl32.dll comdlg32.dll dinput8.dll dwmapi.dll
  gdi32.dll hid.dll imm32.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll rpcrt4.dll
  setupapi.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll
  ws2_32.dll "
programs=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    for f in "$arg"/*.exe; do [ -f "$f" ] && programs+=("$f"); done
  else
    programs+=("$arg")
  fi
done
[ ${#programs[@]} -gt 0 ] || { echo "no programs to check"; exit 1; }
system_dlls=" $(echo $system_dlls) "
mapfile -t programs < <(for p in "${programs[@]}"; do realpath "$p"; done | sort -u)
fail=0
for exe in "${programs[@]}"; do
  dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
  [ -n "$dlls" ] || { echo "FAILED: $exe: no imports found"; fail=1; continue; }
  for dll in $dlls; do
    case "$system_dlls" in
      *" $dll "*) ;;
      *) echo "FAILED: $exe imports $dll, which is not one of Windows' own"; fail=1 ;;
    esac
  done
  echo "$(basename "$exe"): $(echo $dlls)"
done
exit "$fail"
