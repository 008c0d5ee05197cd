#!/usr/bin/env bash
# Builds the library and zkbench in Release, makes the data sets in a temporary
# directory and prints one table of ZkPackage against its peers, with "ratio NAME VALUE"
# lines. Options: --quick (smaller data sets, fewer rounds), --threads N, and those of zkbench
# (--only WORKLOAD). ZK_CODEC=zlib builds the library with the zlib codec (in build/bench-zlib).
#   scripts/bench.sh --against REV [TURNS [WORKLOAD...]]
#       workloads of this zkbench (loose and case unless named) against this library and
#       against the library of the git revision REV, in turns (TURNS of each, 5 by default,
#       on one data set): the median of each ratio for both builds, and how this build
#       compares
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# fuse-zip: the peer of the mount-tree workload.
zk_need_packages "${ZK_BASE_PACKAGES[@]}" pkg-config libphysfs-dev zip fuse-zip

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
codec="${ZK_CODEC:-libdeflate}"
build=build/bench
[ "$codec" = libdeflate ] || build="build/bench-$codec"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF -DZK_CODEC="$codec" >/dev/null
if ! cmake --build "$build" -j "$jobs" --target zkbench zkpack >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    exit 1
fi
if [ ! -x "$build/bin/zkbench" ]; then
    echo "zkbench was not built (PhysicsFS missing?); see $build/build.log" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${1:-}" != "--against" ]; then
    "$build/bin/zkbench" --dir "$work" "$@"
    exit 0
fi

rev=${2:?usage: scripts/bench.sh --against REV [TURNS [WORKLOAD...]]}
turns=${3:-5}
shift $(( $# < 3 ? $# : 3 ))
workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || workloads=(loose case)
earlier=build/bench-against
rm -rf "$earlier/src"
mkdir -p "$earlier/src"
git archive "$rev" | tar -x -C "$earlier/src"
cmake -S "$earlier/src" -B "$earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF >/dev/null
cmake --build "$earlier/build" -j "$jobs" >"$earlier/build.log" 2>&1 || { cat "$earlier/build.log" >&2; exit 1; }
# The same zkbench beside each library (it finds the library and its sibling in its own
# directory).
for side in this earlier; do mkdir -p "$work/$side"; done
cp -a "$build/bin/zkbench" "$build/bin"/lib*.so* "$work/this/"
cp -a "$build/bin/zkbench" "$work/earlier/"
cp -a "$earlier/build/bin"/lib*.so* "$work/earlier/"
mkdir -p "$work/data"
"$work/this/zkbench" --dir "$work/data" --only loose >/dev/null
for turn in $(seq "$turns"); do
    for side in this earlier; do
        for workload in "${workloads[@]}"; do
            "$work/$side/zkbench" --dir "$work/data" --reuse --only "$workload" >"$work/last-$side-$workload"
            sed -n "s/^ratio /$side /p" "$work/last-$side-$workload" >>"$work/ratios"
        done
    done
done
echo "This build, last turn:"
first=1
for workload in "${workloads[@]}"; do
    if [ $first = 1 ]; then
        sed -n '/^| workload/,/^$/p' "$work/last-this-$workload"
    else
        sed -n '/^| workload/,/^$/p' "$work/last-this-$workload" | tail -n +3
    fi
    first=0
done
echo
python3 - "$work/ratios" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    side, name, value = line.split()
    runs.setdefault((side, name), []).append(float(value))
median = {k: statistics.median(v) for k, v in runs.items()}
print("| ratio | this build | earlier build | turns |")
print("|---|---:|---:|---:|")
for name in sorted({n for _, n in median}):
    this, earlier = median.get(("this", name)), median.get(("earlier", name))
    cell = lambda v: "n/a" if v is None else "%.3f" % v
    print("| %s | %s | %s | %d |" % (name, cell(this), cell(earlier), len(runs.get(("this", name), []))))
def compare(name, what, goal, ok):
    this, earlier = median.get(("this", name)), median.get(("earlier", name))
    if this is None or earlier is None:
        return
    print("%s: this %.3f, earlier %.3f, %s %s" % (name, this, earlier, what(this, earlier), goal(ok(this, earlier))))
mark = lambda ok: "ok" if ok else "MISSED"
compare("loose-vs-stdio", lambda t, e: "difference %+.3f" % (t - e),
        lambda ok: "(goal >= -0.03: %s)" % mark(ok), lambda t, e: t - e >= -0.03)
compare("misses-deep-vs-stat", lambda t, e: "rate %.2f of the earlier build's" % (t / e),
        lambda ok: "(goal >= 0.70: %s)" % mark(ok), lambda t, e: t / e >= 0.70)
# The speed-up of 100-byte member reads on 4 and 8 threads (its ratio to the ideal N).
for threads in (4, 8):
    compare("threads-100-byte-members-%d-speedup-vs-ideal" % threads,
            lambda t, e: "speed-up %.2f times the earlier build's" % (t / e),
            lambda ok: "(goal >= 1.50: %s)" % mark(ok), lambda t, e: t / e >= 1.50)
PY
