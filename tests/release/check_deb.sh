#!/usr/bin/env bash
# check_deb.sh DIR: the Debian packages in DIR, unpacked with dpkg -x into a temporary root
# (nothing is installed on the machine): lintian finds no error in them, what each holds,
# the SONAME, the shlibs entry and the one version everywhere, then a host built against
# the root with find_package and with pkg-config reads a member of a package that the
# packaged zkpack made (tests/zkpack/consumer.sh).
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
[ "$(dpkg-deb -c "$wdf" | awk '$1 !~ /^d/ { print $6 }' | grep -v '^\./usr/share/doc/zkpackage-wdf/')" = \
    "$(dpkg-deb -c "$wdf" | awk '$1 !~ /^d/ { print $6 }' | grep '/libZkPackageWdf\.so$')" ] ||
    fail "zkpackage-wdf holds more than the sibling library and its documentation"

# Errors only: the warnings left are choices (the development link in the one package,
# package names that are not the SONAMEs, a sibling without a SONAME as hosts never link it).
# lintian warns when run as root, which CI is.
lint=$(lintian --fail-on error "$main" "$wdf" 2>&1 | grep -v '^running with root privileges') ||
    fail "lintian found errors:"$'\n'"$lint"
echo "$lint" | grep -q '^E:' && fail "lintian found errors:"$'\n'"$lint"
[ "$(dpkg-deb -I "$main" shlibs)" = "libZkPackage ${version%%.*} zkpackage (>= $version)" ] ||
    fail "the shlibs file of zkpackage says: $(dpkg-deb -I "$main" shlibs)"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$main" "$root"
dpkg -x "$wdf" "$root"
usr="$root/usr"
lib=$(dirname "$(find "$usr" -name "libZkPackage.so.$version")")
for f in include/ZkPackage.h bin/zkpack share/man/man1/zkpack.1.gz share/doc/zkpackage/README.md \
    share/doc/zkpackage/copyright share/doc/zkpackage-wdf/copyright; do
    [ -f "$usr/$f" ] || fail "no $f in the packages"
done
# The changelog's latest entry is the packages' version.
for p in zkpackage zkpackage-wdf; do
    head=$(gzip -dc "$usr/share/doc/$p/changelog.gz" | head -1)
    [[ "$head" == "zkpackage ($version) "* ]] || fail "$p's changelog begins: $head"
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
echo "Debian packages $version: lintian without errors; contents, SONAME $soname, shlibs, versions and a host built against them are right"
