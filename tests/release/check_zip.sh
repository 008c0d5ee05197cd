#!/usr/bin/env bash
# check_zip.sh ZIP WINEPREFIX: the Windows zip holds the two DLLs, the import library, the
# header, zkpack.exe and the README, and its zkpack.exe runs from the unpacked folder alone
# (under Wine, with the prefix given), reporting the version in the zip's name.
set -euo pipefail
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

name=$(basename "$zip" .zip)
version=${name#ZkPackage-}
version=${version%-win32}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
top="$work/$name"
for f in bin/ZkPackage.dll bin/ZkPackageWdf.dll bin/zkpack.exe lib/libZkPackage.dll.a \
    include/ZkPackage.h README.md; do
    [ -f "$top/$f" ] || fail "no $f in $(basename "$zip")"
done
out=$(cd "$work" && "$here/../../cmake/wine-run.sh" "$prefix" "$top/bin/zkpack.exe" --version | tr -d '\r')
[[ "$out" == "zkpack (ZkPackage) $version,"* ]] || fail "zkpack.exe --version said: $out"
echo "Windows zip $version: contents right, zkpack.exe runs from it"
