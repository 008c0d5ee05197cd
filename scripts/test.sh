#!/usr/bin/env bash
# Builds the library and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
zk_need_packages "${ZK_BASE_PACKAGES[@]}"

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
