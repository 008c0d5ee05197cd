#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every target (or the TARGETs named) for SECONDS (default 60), all at once. Fails
# on any finding; the input that shows it is left in build/fuzz/findings/<target>/, the log
# in build/fuzz/logs/.
#   scripts/fuzz.sh [SECONDS [TARGET...]]   (ZK_CODEC=zlib fuzzes the zlib codec; default
#                                           libdeflate; TARGET as in fuzz_TARGET, e.g. package)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
zk_need_packages "${ZK_BASE_PACKAGES[@]}" "${ZK_CLANG_PACKAGES[@]}"

seconds="${1:-60}"
shift || true
# Absolute paths: the targets work inside a temporary directory of their own.
root="$(pwd)"
build="$root/build/fuzz"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_FUZZ=ON \
    -DZK_BUILD_TESTS=OFF -DZK_WERROR=ON -DZK_CODEC="${ZK_CODEC:-libdeflate}" -DCMAKE_C_COMPILER=clang-$ZK_CLANG_VERSION \
    -DCMAKE_CXX_COMPILER=clang++-$ZK_CLANG_VERSION >/dev/null
cmake --build "$build" -j "${ZK_JOBS:-$(nproc)}"

# Seeds: small valid inputs of every reader, made by the library's own writers.
rm -rf "$build/seeds"
"$build/bin/fuzz_seeds" "$build/seeds"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for program in "$build"/bin/fuzz_*; do
        name="$(basename "$program")"
        [ "$name" = fuzz_seeds ] && continue
        targets+=("${name#fuzz_}")
    done
fi
for t in "${targets[@]}"; do
    [ -x "$build/bin/fuzz_$t" ] || { echo "no fuzz target $t" >&2; exit 2; }
done

mkdir -p "$build/logs"
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t" "$build/findings/$t"
    dirs=("$build/corpus/$t" "$build/seeds/$t")
    # Inputs of earlier findings are replayed too.
    [ -d "$root/tests/fuzz/regressions/$t" ] && dirs+=("$root/tests/fuzz/regressions/$t")
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
        "${dirs[@]}" \
        >"$build/logs/$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t="${targets[$i]}"
    if wait "${pids[$i]}"; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")"
        echo "$t: clean, ${runs:-?} runs in ${seconds} s"
    else
        echo "$t: FINDING (see $build/logs/$t.log and $build/findings/$t/)" >&2
        status=1
    fi
done
exit "$status"
