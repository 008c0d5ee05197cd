#!/usr/bin/env bash
# zkpack paks fetch against curl --parallel + sha256sum + sync of the same files, from nginx
# on a loopback port (bench/fetch_bench.py says how). Builds zkpack in Release in build/bench.
#   bench/fetch_bench.sh [TURNS]      (5 turns by default)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
zk_need_packages "${ZK_BASE_PACKAGES[@]}" curl
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF >/dev/null
if ! cmake --build "$build" --target zkpack >"$build/build-zkpack.log" 2>&1; then
    cat "$build/build-zkpack.log" >&2
    exit 1
fi
exec python3 bench/fetch_bench.py "$build/bin/zkpack" "${1:-5}"
