#!/usr/bin/env bash
# Builds JsonCpp and GoogleTest for 64-bit Windows (mingw-w64, static) from Debian's own
# sources, into build/windows-deps/prefix, for cmake/mingw-w64-x86_64.cmake. Nothing comes from
# anywhere but the Debian archive apt already uses. A second run with the same package versions
# does nothing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=$root/build/windows-deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc 2>/dev/null || echo 2)
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }

# JsonCpp's sources come with `apt-get source`, which needs a deb-src entry for the archive apt
# uses; one is added beside the deb entries when there is none.
ensure_deb_src() {
    if apt-get source --print-uris -qq libjsoncpp >/dev/null 2>&1; then
        return 0
    fi
    local sources=/etc/apt/sources.list.d/debian.sources
    local list=/etc/apt/sources.list.d/korvane-deb-src.sources
    if [ -f "$sources" ]; then
        sed -n '/^Types:/s/.*/Types: deb-src/p; /^Types:/!p' "$sources" \
            | "${sudo[@]}" tee "$list" >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list \
            | "${sudo[@]}" tee /etc/apt/sources.list.d/korvane-deb-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -qq
}

cmake_install() { # source dir, build dir, cmake options...
    local src=$1 bin=$2
    shift 2
    rm -rf "$bin"
    cmake -S "$src" -B "$bin" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DKORVANE_WINDOWS_DEPS="$prefix" "$@" >/dev/null
    cmake --build "$bin" -j "$jobs" >/dev/null
    cmake --install "$bin" >/dev/null
}

jsoncpp_version=$(apt-cache policy libjsoncpp-dev 2>/dev/null | sed -n 's/^ *Candidate: //p')
gtest_version=$(version_of googletest)
stamp="jsoncpp $jsoncpp_version, googletest $gtest_version"
if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$stamp" ]; then
    exit 0
fi
rm -rf "$prefix" "$deps/src"
mkdir -p "$deps/src"

ensure_deb_src
(cd "$deps/src" && apt-get source -qq "libjsoncpp=$jsoncpp_version" >/dev/null 2>&1 \
    || apt-get source -qq libjsoncpp >/dev/null)
jsoncpp_src=$(find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name 'libjsoncpp-*' | head -1)
cmake_install "$jsoncpp_src" "$deps/build-jsoncpp" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF

# Debian's googletest package is the sources themselves.
cmake_install /usr/src/googletest "$deps/build-googletest" -DBUILD_GMOCK=ON \
    -Dgtest_disable_pthreads=OFF

echo "$stamp" >"$prefix/.built"
