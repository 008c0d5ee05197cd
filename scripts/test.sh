#!/usr/bin/env bash
# Builds the library and runs every test with CTest.
#   scripts/test.sh           the native build
#   scripts/test.sh windows   the 32-bit Windows DLLs, cross-built, tests run under Wine
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

if [ "${1:-}" = windows ]; then
    zk_need_architecture i386
    zk_need_packages "${ZK_WINDOWS_PACKAGES[@]}"
    build=build/windows
    jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_WERROR=ON \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
    # Prepare the Wine prefix while the code compiles.
    cmake/wine-run.sh "$PWD/$build/wineprefix" cmd /c exit 0 &
    prefix_job=$!
    cmake --build "$build" -j "$jobs"
    wait "$prefix_job"
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
    exit
fi

zk_need_packages "${ZK_BASE_PACKAGES[@]}"
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
