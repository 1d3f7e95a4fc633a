#!/usr/bin/env bash
# exports_test.sh LIBRARY HEADER SYMBOLS: the shared library's dynamic
# symbols are exactly the calls that HEADER marks QUARRYPAK_API, the Debian
# symbols file SYMBOLS names those calls, and the SONAME is libquarrypak.so.1.
set -uo pipefail
library=$1
header=$2
symbols=$3
failed=0

declared=$(sed -n 's/^QUARRYPAK_API [^(]*[^A-Za-z0-9_(]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header" | sort)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
if [ -z "$declared" ]; then
  echo "FAILED: no QUARRYPAK_API call found in $header"
  failed=1
elif [ "$declared" != "$exported" ]; then
  echo "FAILED: the exports differ from the calls of $(basename "$header")"
  echo "declared but not exported:"
  comm -23 <(echo "$declared") <(echo "$exported") | sed 's/^/  /'
  echo "exported but not declared:"
  comm -13 <(echo "$declared") <(echo "$exported") | sed 's/^/  /'
  failed=1
else
  echo "ok: exports are the $(echo "$declared" | wc -l) public calls"
fi

listed=$(sed -n 's/^ \([A-Za-z_][A-Za-z0-9_]*\)@Base .*/\1/p' "$symbols" | sort)
if [ "$declared" = "$listed" ]; then
  echo "ok: the symbols file names the public calls"
else
  echo "FAILED: the symbols file and the calls of $(basename "$header") differ:"
  diff <(echo "$declared") <(echo "$listed")
  failed=1
fi

soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" = libquarrypak.so.1 ]; then
  echo "ok: SONAME $soname"
else
  echo "FAILED: SONAME is '$soname', not libquarrypak.so.1"
  failed=1
fi
exit $failed
