#!/usr/bin/env bash
# Runs a Windows program under wine64, headless, with its exit code passed back. Each run takes a
# wine prefix of its own from a pool under build/wine (one no other run is using at the time), so
# that parallel runs never share one; the pool's prefixes are hard-linked copies of one made by
# wineboot once, so a new one costs well under a second.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pool=${KORVANE_WINE_POOL:-$root/build/wine}
wine=/usr/lib/wine/wine64
mkdir -p "$pool"

export WINEDEBUG=-all
# No Mono or Gecko installer dialogs, no display: console programs only.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$pool/base/.ready" ]; then
    (
        flock 8
        if [ ! -f "$pool/base/.ready" ]; then
            rm -rf "$pool/base"
            WINEPREFIX="$pool/base" "$wine" wineboot -i >/dev/null 2>&1
            WINEPREFIX="$pool/base" /usr/lib/wine/wineserver -w
            touch "$pool/base/.ready"
        fi
    ) 8>"$pool/base.lock"
fi

slot=0
while :; do
    exec 9>"$pool/slot$slot.lock"
    flock -n 9 && break
    exec 9>&-
    slot=$((slot + 1))
done
prefix=$pool/slot$slot
if [ ! -f "$prefix/.ready" ]; then
    rm -rf "$prefix" "$prefix.new"
    cp -al "$pool/base" "$prefix.new"
    # What wine writes (the registry, the user's folders) is each prefix's own, not a link.
    rm -rf "$prefix.new"/*.reg "$prefix.new/drive_c/users"
    cp "$pool/base"/*.reg "$prefix.new"/
    cp -a "$pool/base/drive_c/users" "$prefix.new/drive_c/users"
    mv "$prefix.new" "$prefix"
fi
# A fresh temporary folder each run.
clean_temp() { rm -rf "$prefix/drive_c/users/"*/Temp/* 2>/dev/null || true; }
# The prefix's wine server and its services started here, with none of this run's output: started
# by the program itself they would keep the caller's pipes open for seconds after it ends (ctest
# waits for them). They stay half a minute after the last program, for the next runs in this slot:
# a server that is ending just as a run starts is a race best not run often.
start_server() {
    /usr/lib/wine/wineserver -p30 </dev/null >/dev/null 2>&1 9>&- || true
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
}
export WINEPREFIX=$prefix
clean_temp
start_server

# A test run (gtest with a filter) prints the filter and flushes it before any test code runs, so
# one that ends in failure having printed nothing never reached its main(): wine itself failed to
# start it, which happens, rarely, under many parallel runs. Such a run is repeated, with the
# slot's wine server started afresh, and said so; any run that printed something keeps its result.
gtest_run=false
for arg in "$@"; do
    case $arg in --gtest_filter=*) gtest_run=true ;; esac
done
if ! $gtest_run; then
    status=0
    "$wine" "$@" 9>&- || status=$?
    exit $status
fi

capture=$(mktemp)
trap 'rm -f "$capture"' EXIT
for attempt in 1 2 3; do
    : >"$capture"
    set +e
    "$wine" "$@" 2>&1 9>&- | tee "$capture"
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -eq 0 ] || [ -s "$capture" ]; then
        exit "$status"
    fi
    echo "wine-run: attempt $attempt in slot $slot ended with status $status before the" \
        "program printed anything" >&2
    echo "$(date -u +%FT%TZ) slot $slot attempt $attempt status $status: $*" \
        >>"$pool/silent-failures.log"
    [ "$attempt" -lt 3 ] || break
    /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
    /usr/lib/wine/wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
    clean_temp
    start_server
done
exit "$status"
