#!/usr/bin/env bash
# check_deb.sh DIR: the Debian packages in DIR, unpacked with dpkg -x into a temporary root
# (nothing is installed on the machine): what each holds, the SONAME and the one version
# everywhere, then a host built against the root with find_package and with pkg-config
# reads a member of a package that the packaged zkpack made (tests/zkpack/consumer.sh).
set -euo pipefail
dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

main=$(ls "$dir"/zkpackage_*.deb)
wdf=$(ls "$dir"/zkpackage-wdf_*.deb)
version=$(dpkg-deb -f "$main" Version)
[ "$(dpkg-deb -f "$wdf" Version)" = "$version" ] || fail "the two packages differ in version"
dpkg-deb -f "$main" Recommends | grep -qx 'zkpackage-wdf' || fail "zkpackage does not recommend zkpackage-wdf"
if dpkg-deb -f "$main" Depends | grep -q zkpackage-wdf; then fail "zkpackage depends on our sibling"; fi
[ "$(dpkg-deb -c "$wdf" | awk '$1 !~ /^d/ { print $6 }')" = "$(dpkg-deb -c "$wdf" | awk '$1 !~ /^d/ { print $6 }' | grep '/libZkPackageWdf\.so$')" ] ||
    fail "zkpackage-wdf holds more than the sibling library"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$main" "$root"
dpkg -x "$wdf" "$root"
usr="$root/usr"
lib=$(dirname "$(find "$usr" -name "libZkPackage.so.$version")")
for f in include/ZkPackage.h bin/zkpack share/man/man1/zkpack.1.gz share/doc/zkpackage/README.md; do
    [ -f "$usr/$f" ] || fail "no $f in the packages"
done
for f in libZkPackage.so libZkPackage.so.${version%%.*} libZkPackageWdf.so cmake/ZkPackage/ZkPackageConfig.cmake; do
    [ -e "$lib/$f" ] || fail "no $f beside the library"
done

soname=$(objdump -p "$lib/libZkPackage.so.$version" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libZkPackage.so.${version%%.*}" ] || fail "SONAME '$soname'"
"$usr/bin/zkpack" --version | grep -q "^zkpack (ZkPackage) $version," || fail "zkpack --version differs"
[ "$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --modversion zkpackage)" = "$version" ] ||
    fail "the pkg-config file gives another version"
grep -q "PACKAGE_VERSION \"$version\"" "$lib/cmake/ZkPackage/ZkPackageConfigVersion.cmake" ||
    fail "the CMake package gives another version"

bash "$here/../zkpack/consumer.sh" "$usr"
echo "Debian packages $version: contents, SONAME $soname, versions and a host built against them are right"
