#!/usr/bin/env bash
# check_zip.sh ZIP WINEPREFIX: the Windows zip holds the two DLLs, the import libraries of
# mingw and of MSVC, the header, zkpack.exe and the README; the MSVC one imports every
# function that ZkPackage.dll exports under its MSVC name (cmake/exports.txt), by that very
# name; and its zkpack.exe runs from the unpacked folder alone (under Wine, with the prefix
# given), reporting the version in the zip's name.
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
    lib/ZkPackage.lib include/ZkPackage.h README.md; do
    [ -f "$top/$f" ] || fail "no $f in $(basename "$zip")"
done

# Every import of ZkPackage.lib, as "name|dll|name type": the MSVC linker takes the names
# as they stand only with the name type "name" (no underscore added or taken away).
imports=$(llvm-readobj --coff-imports "$top/lib/ZkPackage.lib" | awk '
    /^File: / { dll = $2; entry = 0 }
    /^Format: COFF-import-file/ { entry = 1; type = "" }
    entry && /^Name type: / { type = $3 }
    entry && /^Symbol: / && $2 !~ /^__imp_/ { print $2 "|" dll "|" type; entry = 0 }')
expected=$(awk '$1 ~ /^[?]/ && ($3 == "lib" || $3 == "both") { print $1 "|ZkPackage.dll|name" }' \
    "$here/../../cmake/exports.txt" | sort)
[ "$(echo "$imports" | sort)" = "$expected" ] ||
    fail "ZkPackage.lib does not import the MSVC names of ZkPackage.dll:"$'\n'"$(diff <(echo "$expected") <(echo "$imports" | sort))"
out=$(cd "$work" && "$here/../../cmake/wine-run.sh" "$prefix" "$top/bin/zkpack.exe" --version | tr -d '\r')
[[ "$out" == "zkpack (ZkPackage) $version,"* ]] || fail "zkpack.exe --version said: $out"
echo "Windows zip $version: contents right, ZkPackage.lib imports the MSVC names, zkpack.exe runs from it"
