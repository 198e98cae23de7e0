#!/usr/bin/env bash
# Set-up, build, run and test Korvane on Debian 12.
#   scripts/korvane.sh run    install what is missing, build, start the application
#   scripts/korvane.sh test   install what is missing, build, run the whole test suite
#   scripts/korvane.sh package  install what is missing, build a Debian package (build/package)
#   scripts/korvane.sh windows  install what is missing, cross-build korvane-cli.exe for Windows
#                               (build/windows/src/cli/korvane-cli.exe)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Qt Charts (the statistics plot) needs Qt OpenGL's CMake package, which Debian 12's
# qt6-charts-dev does not pull in: libqt6opengl6-dev.
build_packages=(build-essential cmake pkg-config qt6-base-dev qt6-charts-dev libqt6opengl6-dev
    libjsoncpp-dev libxcb1-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
# Built against only by the tests and benchmarks; a release build does without them.
test_build_packages=(libgtest-dev libbenchmark-dev)
test_packages=(git xvfb xauth xdotool x11-utils unrtf clang clang-format libclang-rt-14-dev iproute2 util-linux
    python3-pyatspi at-spi2-core dbus-daemon dbus-bin
    python3 python3-xlib openbox desktop-file-utils appstream weston qt6-wayland
    python3-pytest nftables socat lintian bash-completion)
package_packages=(dpkg-dev file)
# The Windows build: Debian's mingw-w64 cross compiler, wine64 to run its tests, and dpkg-dev for
# apt-get source (JsonCpp's sources; GoogleTest's are the googletest package itself).
windows_packages=(g++-mingw-w64-x86-64-posix wine64 googletest dpkg-dev cmake python3)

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
        -o DPkg::Lock::Timeout=300 "${missing[@]}"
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
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    exec "$root/build/release/src/app/korvane"
}

# Builds the Debian package from a release build installed under /usr; prints its path.
build_package() {
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    # Debian's build flags with every hardening feature (stack protector, fortified functions,
    # read-only relocations bound at start), as a Debian package of it would be built.
    local cxxflags ldflags
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cxxflags="$(cd "$root" && dpkg-buildflags --get CPPFLAGS) $(cd "$root" && dpkg-buildflags --get CXXFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
    configure_and_build build/package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" \
        -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
        -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >&2
    rm -f "$root"/build/package/korvane_*.deb
    (cd "$root/build/package" && cpack -G DEB >&2)
    local deb
    deb=$(ls "$root"/build/package/korvane_*.deb)
    echo "$deb"
}

# Installs the package with dpkg -i and runs it from there. Runs as root (or with sudo that asks
# no password), one CI run at a time; removes the package again unless it was installed before.
check_package() { # deb
    local deb=$1 sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! sudo -n true 2>/dev/null; then
            echo "skipped: installing a package needs root"
            return 0
        fi
        sudo=(sudo -n)
    fi
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    case "$depends" in *libqt6widgets6*) ;; *)
        echo "the package does not depend on the Qt libraries it links" >&2
        return 1 ;;
    esac
    # The statistics plot's module is loaded at run time, but it is in the package: its library
    # is a dependency too.
    case "$depends" in *libqt6charts6*) ;; *)
        echo "the package does not depend on Qt Charts, which the plot module links" >&2
        return 1 ;;
    esac
    case "$(dpkg-deb -f "$deb" Recommends)" in *qt6-wayland*) ;; *)
        echo "the package does not recommend Qt's Wayland platform" >&2
        return 1 ;;
    esac
    (
        flock 9
        local before=no
        dpkg-query -W -f='${Status}' korvane 2>/dev/null | grep -q 'install ok installed' \
            && before=yes
        local dpkg_tries=0
        until "${sudo[@]}" dpkg -i "$deb"; do # another dpkg may hold its lock for a moment
            dpkg_tries=$((dpkg_tries + 1))
            [ $dpkg_tries -lt 30 ] || return 1
            sleep 2
        done
        local status=0 version
        version=$(/usr/bin/korvane --version) || status=1
        echo "$version"
        [ "$version" = "korvane $(dpkg-deb -f "$deb" Version)" ] || status=1
        desktop-file-validate /usr/share/applications/korvane.desktop || status=1
        appstreamcli validate --no-net /usr/share/metainfo/org.example.korvane.metainfo.xml \
            >/dev/null || status=1
        [ -f /usr/share/icons/hicolor/48x48/apps/korvane.png ] || status=1
        [ -f /usr/share/korvane/translations/korvane_de.qm ] || status=1
        [ -f "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/korvane/korvane-plot.so" ] ||
            status=1
        [ "$(/usr/bin/korvane-cli --version)" = "korvane-cli $(dpkg-deb -f "$deb" Version)" ] \
            || status=1
        [ -f /usr/share/bash-completion/completions/korvane-cli ] || status=1
        [ -f /usr/share/doc/korvane/copyright ] || status=1
        [ "$before" = yes ] || "${sudo[@]}" dpkg -r korvane >/dev/null
        return $status
    ) 9>/tmp/korvane-package-check.lock
}

# Debian's checks of the package: any error fails; warnings and notes are listed.
check_lintian() { # deb
    lintian --tag-display-limit 0 --fail-on error --display-info "$1"
}

# Cross-builds the core, its tests and korvane-cli.exe into build/windows (with JsonCpp and
# GoogleTest built for Windows from Debian's sources, kept in build/windows-deps). With a Linux
# build folder given, the comparison of the two builds' datagrams and files is registered too.
build_windows() { # [linux build folder]
    install_missing "${windows_packages[@]}"
    "$root/scripts/windows-deps.sh"
    local linux=()
    if [ -n "${1:-}" ]; then
        linux=(-DKORVANE_LINUX_SAME_OUTPUT="$root/$1/tests/cross/korvane_same_output")
    fi
    configure_and_build build/windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_UI=OFF -DKORVANE_BUILD_BENCH=OFF "${linux[@]}"
}

run_windows() {
    build_windows
    echo "Built: $root/build/windows/src/cli/korvane-cli.exe"
}

run_package() {
    local deb
    deb=$(build_package)
    echo "Package: $deb"
}

# The README's release recipe on a fresh build folder, with what only the tests and benchmarks
# use hidden from CMake: a release builds with the run-time build packages alone.
check_release_recipe() {
    rm -rf "$root/build/recipe"
    configure_and_build build/recipe -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON
}

run_tests() {
    install_missing "${build_packages[@]}" "${test_build_packages[@]}" "${test_packages[@]}" \
        "${package_packages[@]}"
    export CTEST_OUTPUT_ON_FAILURE=1

    stage "Source formatting (clang-format)"
    check_format

    stage "Translations: the template follows the sources, German is complete"
    "$root/scripts/check-translations.sh"

    stage "Release recipe without the test-only packages"
    check_release_recipe

    stage "Build and test"
    configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest --test-dir "$root/build/test" -j "$jobs" --timeout 600

    stage "Windows: the core, its tests and korvane-cli.exe cross-built, run under wine64"
    build_windows build/test
    rm -f "$root/build/wine/silent-failures.log"
    ctest --test-dir "$root/build/windows" -j "$jobs" --timeout 600 --no-tests=error
    if [ -f "$root/build/wine/silent-failures.log" ]; then
        echo "wine failed to start these runs before they printed anything; each was repeated:"
        cat "$root/build/wine/silent-failures.log"
    fi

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

    stage "Debian package: build, lintian, install with dpkg -i, run from it"
    local deb
    deb=$(build_package)
    check_lintian "$deb"
    check_package "$deb"

    stage "Fuzzing"
    "$root/fuzz/run.sh"
    stage "All tests passed"
}

case "${1:-}" in
run) run_app ;;
test) run_tests ;;
package) run_package ;;
windows) run_windows ;;
*)
    echo "usage: $0 run|test|package|windows" >&2
    exit 2
    ;;
esac
