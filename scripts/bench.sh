#!/usr/bin/env bash
# Builds the library and zkbench in Release, makes the data sets in a temporary
# directory and prints one table of ZkPackage against its peers, with "ratio NAME VALUE"
# lines. Options: --quick (smaller data sets, fewer rounds), --threads N, and those of zkbench
# (--only WORKLOAD). ZK_CODEC=zlib builds the library with the zlib codec (in build/bench-zlib).
#   scripts/bench.sh --against REV [TURNS] [--quick] [--only W1,W2,...] [--threads N]
#       every workload of this zkbench (or those named) beside this library and beside the
#       library (and zkpack, for the mount workloads) of the git revision REV, in turns:
#       TURNS (5 by default) of each workload on each side, one data set, the sides
#       alternating workload by workload (and taking turns at going first). Then the median of every ratio for both builds,
#       each line flagged BELOW where this build is more than 3 % below REV (for a cost,
#       lower is better: more than 3 % above), and a last line naming them.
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

shift
rev=${1:?usage: scripts/bench.sh --against REV [TURNS] [--quick] [--only W1,W2,...] [--threads N]}
shift
turns=5
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    turns=$1
    shift
fi
quick=()
threads=()
only=""
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) quick=(--quick) ;;
    --threads) threads=(--threads "${2:?--threads needs a number}"); shift ;;
    --only) only=${2:?--only needs workloads}; shift ;;
    *) echo "scripts/bench.sh --against: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
# Every workload zkbench names in its usage, unless some are chosen.
all=$({ "$build/bin/zkbench" 2>&1 || true; } | sed -n 's/^ *workloads: *//p; s/^           *\([a-z]\)/\1/p' | tr -s ' \n' ' ')
if [ -n "$only" ]; then
    workloads=${only//,/ }
    for w in $workloads; do
        [[ " $all " == *" $w "* ]] || { echo "zkbench has no workload $w (it has: $all)" >&2; exit 2; }
    done
else
    workloads=$all
fi

# The earlier build is kept for the next run against the same revision; another revision is
# built afresh (its files keep their commit times, so a build over the last one's would miss
# changes).
earlier=build/bench-against
rev_id=$(git rev-parse --verify "$rev^{commit}")
if [ "$(cat "$earlier/revision" 2>/dev/null)" != "$rev_id" ]; then
    rm -rf "$earlier"
    mkdir -p "$earlier/src"
    git archive "$rev_id" | tar -x -C "$earlier/src"
    echo "$rev_id" >"$earlier/revision"
fi
cmake -S "$earlier/src" -B "$earlier/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF \
    -DZK_CODEC="$codec" >/dev/null
cmake --build "$earlier/build" -j "$jobs" >"$earlier/build.log" 2>&1 || { cat "$earlier/build.log" >&2; exit 1; }
# The same zkbench beside each library, with that side's zkpack and sibling (zkbench runs the
# zkpack beside it for the mount workloads, and finds the library in its own directory).
for side in this earlier; do mkdir -p "$work/$side"; done
cp -a "$build/bin/zkbench" "$build/bin/zkpack" "$build/bin"/lib*.so* "$work/this/"
cp -a "$build/bin/zkbench" "$work/earlier/"
cp -a "$earlier/build/bin/zkpack" "$earlier/build/bin"/lib*.so* "$work/earlier/"
for side in this earlier; do
    echo "$side: $(LD_LIBRARY_PATH="$work/$side" ldd "$work/$side/zkbench" | grep -o '=> [^ ]*libZkPackage[^ ]*')"
done
echo "workloads: $workloads; $turns turns${quick:+, --quick}"
mkdir -p "$work/data"
"$work/this/zkbench" --dir "$work/data" "${quick[@]}" --only loose >/dev/null
for turn in $(seq "$turns"); do
    # Each side goes first in every other turn.
    sides="this earlier"
    [ $((turn % 2)) = 1 ] || sides="earlier this"
    for workload in $workloads; do
        for side in $sides; do
            out="$work/last-$side-$workload"
            if ! LD_LIBRARY_PATH="$work/$side" "$work/$side/zkbench" --dir "$work/data" --reuse \
                    "${quick[@]}" "${threads[@]}" --only "$workload" >"$out" 2>"$out.err"; then
                echo "turn $turn, $workload beside the $side library failed:" >&2
                cat "$out.err" >&2
                continue
            fi
            sed -n "s/^ratio /$side /p" "$out" >>"$work/ratios"
            sed -n "s/^cost /cost /p" "$out" >>"$work/costs"
        done
    done
    echo "turn $turn of $turns done (load average $(cut -d' ' -f1-3 /proc/loadavg))"
done
echo
echo "This build, last turn:"
first=1
for workload in $workloads; do
    [ -f "$work/last-this-$workload" ] || continue
    if [ $first = 1 ]; then
        sed -n '/^| workload/,/^$/p' "$work/last-this-$workload"
        first=0
    else
        sed -n '/^| workload/,/^$/p' "$work/last-this-$workload" | tail -n +3
    fi
done
echo
touch "$work/ratios" "$work/costs"
python3 - "$work/ratios" "$work/costs" "$rev" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    side, name, value = line.split()
    runs.setdefault((side, name), []).append(float(value))
costs = {line.split()[1] for line in open(sys.argv[2]) if line.strip()}
rev = sys.argv[3]
median = {k: statistics.median(v) for k, v in runs.items()}
names = sorted({n for _, n in median})
print("| ratio | this build | %s | this / %s | turns | |" % (rev, rev))
print("|---|---:|---:|---:|---:|---|")
below = []
for name in names:
    this, earlier = median.get(("this", name)), median.get(("earlier", name))
    cell = lambda v: "n/a" if v is None else "%.3f" % v
    change, flag = "n/a", ""
    if this is not None and earlier:
        change = "%.3f" % (this / earlier)
        worse = this > 1.03 * earlier if name in costs else this < 0.97 * earlier
        if worse:
            flag = "BELOW (cost, lower is better)" if name in costs else "BELOW"
            below.append(name)
        elif name in costs:
            flag = "cost, lower is better"
    print("| %s | %s | %s | %s | %d | %s |" % (name, cell(this), cell(earlier), change,
                                             len(runs.get(("this", name), [])), flag))
print()
if below:
    print("%d of %d ratios more than 3 %% below %s: %s" % (len(below), len(names), rev, " ".join(below)))
else:
    print("no ratio of the %d more than 3 %% below %s" % (len(names), rev))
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
