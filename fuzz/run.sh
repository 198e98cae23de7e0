#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for a bounded time on a copy of its seed corpus. A crash or a broken property fails.
#   fuzz/run.sh           60 s per target (the CI run)
#   fuzz/run.sh --long    10 minutes per target, for a deeper search before a release
#   KORVANE_FUZZ_SECONDS  seconds per target (overrides both)
set -euo pipefail

default_seconds=60
case "${1:-}" in
"") ;;
--long) default_seconds=600 ;;
*)
    echo "usage: $0 [--long]" >&2
    exit 2
    ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${KORVANE_FUZZ_SECONDS:-$default_seconds}
build="$root/build/fuzz"
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANE_FUZZ=ON -DKORVANE_SANITIZE=address,undefined -DKORVANE_BUILD_UI=OFF \
    -DKORVANE_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for corpus in "$root"/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    target="$build/fuzz/fuzz_$name"
    if [ ! -x "$target" ]; then
        echo "fuzz_$name was not built: $target is missing" >&2
        status=1
        continue
    fi
    mkdir -p "$work/$name" "$work/$name-artifacts"
    cp -r "$corpus"/. "$work/$name/"
    echo "--- fuzz_$name for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/$name-artifacts/" "$work/$name" \
        >"$work/$name.log" 2>&1; then
        tail -n 60 "$work/$name.log"
        for artifact in "$work/$name-artifacts"/*; do
            [ -e "$artifact" ] || continue
            echo "failing input ($artifact), base64:"
            base64 "$artifact"
        done
        status=1
    else
        grep -E 'DONE|stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs' "$work/$name.log" | tail -n 4
    fi
done
exit $status
