#!/usr/bin/env bash
# Builds the library and runs every test with CTest.
#   scripts/test.sh              the native build (codec: libdeflate) and every test, then
#                                the Debian packages of scripts/package.sh, checked (lintian
#                                among the checks)
#   scripts/test.sh --sanitize   every test under AddressSanitizer + UndefinedBehaviorSanitizer
#                                with the zlib codec, then every test under ThreadSanitizer
#                                with libdeflate (but, in both, those labelled foreign-host,
#                                which load the library into a host of their own); both built
#                                with clang, warnings (the lock contracts among them) as errors,
#                                and with the run-time lock order check (ZK_LOCK_CHECK)
#   scripts/test.sh windows      the 32-bit Windows DLLs (codec: zlib), cross-built, tests run
#                                under Wine, then the Windows zip of scripts/package.sh, checked
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

case "${1:-}" in
"")
    zk_need_packages "${ZK_BASE_PACKAGES[@]}"
    build=build/test
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_WERROR=ON >/dev/null
    cmake --build "$build" -j "$(nproc)"
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    echo "== The Debian packages, checked by lintian, unpacked into a temporary root and built against"
    zk_need_packages "${ZK_PACKAGE_CHECK_PACKAGES[@]}"
    scripts/package.sh deb
    tests/release/check_deb.sh build/package
    ;;
--sanitize)
    zk_need_packages "${ZK_BASE_PACKAGES[@]}" "${ZK_CLANG_PACKAGES[@]}"
    jobs="${ZK_JOBS:-$(nproc)}"

    # $1 build dir, $2 sanitizer flags, $3 codec
    sanitized_build() {
        cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_WERROR=ON -DZK_CODEC="$3" \
            -DZK_LOCK_CHECK=ON \
            -DCMAKE_C_COMPILER=clang-$ZK_CLANG_VERSION -DCMAKE_CXX_COMPILER=clang++-$ZK_CLANG_VERSION \
            -DCMAKE_C_FLAGS="$2 -fno-omit-frame-pointer" \
            -DCMAKE_CXX_FLAGS="$2 -fno-omit-frame-pointer" \
            -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2" >/dev/null
        cmake --build "$1" -j "$jobs"
    }

    # The native run covers libdeflate; this one runs every test against zlib.
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test, zlib codec"
    sanitized_build build/asan "-fsanitize=address,undefined -fno-sanitize-recover=all" zlib
    # Allocations may fail with null, as the tests that limit memory expect.
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE foreign-host

    echo "== ThreadSanitizer: every test, libdeflate codec"
    sanitized_build build/tsan "-fsanitize=thread" libdeflate
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1 \
        ctest --test-dir build/tsan --output-on-failure -j "$jobs" -LE foreign-host
    ;;
windows)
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
    echo "== The Windows zip, unpacked and run"
    scripts/package.sh zip
    tests/release/check_zip.sh build/package/ZkPackage-*-win32.zip "$PWD/$build/wineprefix"
    ;;
*)
    echo "usage: $0 [--sanitize | windows]" >&2
    exit 2
    ;;
esac
