#!/usr/bin/env bash
# Set-up, build, run and test Korvane on Debian 12.
#   scripts/korvane.sh run    install what is missing, build, start the application
#   scripts/korvane.sh test   install what is missing, build, run the whole test suite
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

build_packages=(build-essential cmake pkg-config qt6-base-dev libjsoncpp-dev libgtest-dev
    libbenchmark-dev)
test_packages=(git xvfb xauth xdotool x11-utils unrtf clang clang-format libclang-rt-14-dev iproute2 util-linux
    python3-pyatspi at-spi2-core dbus-daemon dbus-bin
    python3 python3-xlib)

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

configure_and_build() { # dir, cmake options...
    local dir=$1
    shift
    cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
    cmake --build "$root/$dir" -j "$jobs"
}

stage() { printf '\n=== %s ===\n' "$*"; }

# Every C++ file in the tree as .clang-format lays it out; prints the places that differ.
check_format() {
    local files
    mapfile -t files < <(cd "$root" && git ls-files '*.cpp' '*.h')
    (cd "$root" && clang-format --dry-run -Werror "${files[@]}")
}

run_app() {
    install_missing "${build_packages[@]}"
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DKORVANE_BUILD_BENCH=OFF
    exec "$root/build/release/src/korvane"
}

run_tests() {
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    export CTEST_OUTPUT_ON_FAILURE=1

    stage "Source formatting (clang-format)"
    check_format

    stage "Build and test"
    configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest --test-dir "$root/build/test" -j "$jobs" --timeout 600

    stage "AddressSanitizer + UndefinedBehaviorSanitizer"
    configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=address,undefined \
        -DKORVANE_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$root/build/asan" -j "$jobs" --timeout 900

    stage "ThreadSanitizer: the code that runs on several threads (tests labelled tsan)"
    configure_and_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=thread \
        -DKORVANE_BUILD_UI=OFF -DKORVANE_BUILD_BENCH=OFF
    TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build/tsan" -j "$jobs" -L tsan \
        --no-tests=error --timeout 600

    stage "Fuzzing"
    "$root/fuzz/run.sh"
    stage "All tests passed"
}

case "${1:-}" in
run) run_app ;;
test) run_tests ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
