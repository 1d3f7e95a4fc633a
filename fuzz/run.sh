#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/, writes the seed corpora and
# the dictionary, and runs each target for FUZZ_SECONDS (default 60), one
# after the other, one job each. Corpora grow in fuzz/corpus-<target>/;
# crashing inputs land in fuzz/crash-<target>-*. Exits non-zero on a finding.
#   fuzz/run.sh [TARGET...]      (default: extract unpack roundtrip differential)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_BUILD_JOBS:-2}"
targets="${*:-extract unpack roundtrip differential}"

cmake -S "$top/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" -j "$jobs"
"$build/make_seeds" "$top/../shared/fixtures" "$build/seeds"

status=0
for t in $targets; do
    corpus="$top/fuzz/corpus-$t"
    mkdir -p "$corpus"
    # Inputs of a few kilobytes reach every header and block kind; larger
    # ones only slow the search down.
    case $t in
        roundtrip) max_len=4096 ;;
        # The generator's parameters and its first choices; the seed
        # makes the rest.
        differential) max_len=512 ;;
        *) max_len=8192 ;;
    esac
    echo "== fuzz_$t for ${seconds}s"
    if ! "$build/fuzz_$t" -max_total_time="$seconds" -max_len=$max_len \
        -print_final_stats=1 -dict="$build/seeds/archive.dict" \
        -artifact_prefix="$top/fuzz/crash-$t-" "$corpus" "$build/seeds/$t" >"$build/fuzz_$t.log" 2>&1; then
        status=1
    fi
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY|fuzz check" "$build/fuzz_$t.log" || true
done
exit $status
