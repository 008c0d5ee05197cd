#!/usr/bin/env bash
# Builds the library and its demo programs, then runs them on a sample asset tree.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
zk_need_packages "${ZK_BASE_PACKAGES[@]}"

build=build/demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for step in package fileapi pak; do
    demo="$PWD/$build/bin/zkdemo-$step"
    if [ -x "$demo" ]; then
        echo "== $step"
        (cd "$work" && "$demo")
    fi
done
