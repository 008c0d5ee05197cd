#!/usr/bin/env bash
# Builds the library and zkbench in Release, makes the data sets in a temporary
# directory and prints one table of ZkPackage against its peers, with "ratio NAME VALUE"
# lines. Options: --quick (smaller data sets, fewer rounds), --threads N.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
zk_need_packages "${ZK_BASE_PACKAGES[@]}" pkg-config libphysfs-dev zip

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF >/dev/null
if ! cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target zkbench zkpack >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    exit 1
fi
if [ ! -x "$build/bin/zkbench" ]; then
    echo "zkbench was not built (PhysicsFS missing?); see $build/build.log" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/zkbench" --dir "$work" "$@"
