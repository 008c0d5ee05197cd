#!/usr/bin/env bash
# Makes the packages from the sources, each in a build of its own (Release, no tests):
#   scripts/package.sh        both
#   scripts/package.sh deb    the Debian packages of the native build, in build/package/:
#                             zkpackage_VERSION_ARCH.deb (library, header, CMake package,
#                             pkg-config file, zkpack and its manual page) and
#                             zkpackage-wdf_VERSION_ARCH.deb (our sibling library)
#   scripts/package.sh zip    the zip of the 32-bit Windows build, in build/package/:
#                             ZkPackage-VERSION-win32.zip (ZkPackage.dll, ZkPackageWdf.dll,
#                             the import library, the header, zkpack.exe, the README)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

out=build/package
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# $1 build directory, then configure options.
release_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF \
        -DZK_BUILD_BENCH=OFF "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

# $1 CPack generator, $2 the build directory under $out. Each generator stages in a directory
# of its own, so that the deb and the zip can be made at once (as test.sh and test.sh windows
# do when they run side by side); the packages then move to $out.
pack() {
    local staging="$out/cpack-$1"
    rm -rf "$staging"
    (cd "$out/$2" && cpack -G "$1" -B "$PWD/../cpack-$1" >/dev/null)
    find "$staging" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \) -exec mv {} "$out/" \;
    rm -rf "$staging"
}

make_deb() {
    zk_need_packages "${ZK_BASE_PACKAGES[@]}"
    release_build "$out/linux" -DCMAKE_INSTALL_PREFIX=/usr
    rm -f "$out"/zkpackage*.deb
    pack DEB linux
    ls "$out"/zkpackage*.deb
}

make_zip() {
    zk_need_architecture i386
    zk_need_packages "${ZK_WINDOWS_PACKAGES[@]}"
    release_build "$out/windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
    rm -f "$out"/ZkPackage-*-win32.zip
    pack ZIP windows
    ls "$out"/ZkPackage-*-win32.zip
}

case "${1:-}" in
"") make_deb; make_zip ;;
deb) make_deb ;;
zip) make_zip ;;
*)
    echo "usage: $0 [deb | zip]" >&2
    exit 2
    ;;
esac
