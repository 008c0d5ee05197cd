#!/usr/bin/env bash
# check_soname.sh LIBRARY VERSION: the library's file is libZkPackage.so.VERSION, its SONAME
# libZkPackage.so.MAJOR, and both links lead to it.
set -euo pipefail
file=$1
version=$2
major=${version%%.*}
dir=$(dirname "$file")
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(basename "$file")" = "libZkPackage.so.$version" ] || fail "file name $(basename "$file")"
soname=$(objdump -p "$file" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libZkPackage.so.$major" ] || fail "SONAME '$soname'"
for link in "libZkPackage.so.$major" libZkPackage.so; do
    [ "$(readlink -f "$dir/$link")" = "$(readlink -f "$file")" ] || fail "$link does not lead to the library"
done
