#!/usr/bin/env bash
# Without the sibling library (a copy of the installed tree, the sibling taken away) the
# package and data pack commands work; the commands of the client's view, which need it,
# exit 1 naming the file looked for, before the library could end the process. And the
# view refuses a base directory or a package that is not there.
. "$(dirname "$0")/lib.sh" "$1"

cp -a "$PREFIX" prefix
SIBLING=$(find "$PWD/prefix" -name 'libZkPackageWdf.so*' -type f | head -1)
[ -n "$SIBLING" ] || fail "no sibling library in the installed tree"
rm -f "$(dirname "$SIBLING")"/libZkPackageWdf.so*
TOOL="$PWD/prefix/bin/zkpack"

make_tree src/data
(cd src && "$TOOL" create ../pkg data >/dev/null) || fail "create without the sibling failed"
(cd src && "$TOOL" dpack create ../a.pak data >/dev/null) || fail "dpack create without the sibling failed"
printf 'new\n' >src/new.txt
while IFS= read -r args; do
    # shellcheck disable=SC2086
    expect 0 "$TOOL" $args
done <<'CASES'
ls pkg --long
cat pkg data/ui/a.ini
stat pkg
verify pkg
extract pkg -C xout
add pkg src/new.txt
rm pkg src/new.txt
compact pkg
dpack ls a.pak
dpack verify a.pak
dpack extract a.pak -C dout
CASES
cmp src/data/map/big.bin xout/data/map/big.bin || fail "extract without the sibling wrote other bytes"

views=("resolve data/ui/a.ini" "ls --view" "paks game")
mkdir -p mnt
"$TOOL" mount --help >/dev/null 2>&1 && views+=("mount mnt")  # where FUSE is
for args in "${views[@]}"; do
    # shellcheck disable=SC2086
    expect 1 "$TOOL" $args
    contains err "zkpack: $(dirname "$SIBLING")/libZkPackageWdf.so: the sibling library cannot be loaded"
    lacks err ".dll"
done

# With the sibling: a base directory or a package that is not there is an error, named.
# args | message
while IFS='|' read -r args message; do
    # shellcheck disable=SC2086
    expect 1 "$ZKPACK" $args
    contains err "$message"
done <<'CASES'
ls --view --open nosuchpkg|zkpack: nosuchpkg: cannot open the archive (ZKPRESULT_OPENFAILED)
ls --view --dir1 nosuchdir|zkpack: nosuchdir: no such base directory (ZKPRESULT_NOTFOUND)
ls --view --dir2 nosuchdir|zkpack: nosuchdir: no such base directory (ZKPRESULT_NOTFOUND)
resolve --open nosuchpkg src/data/ui/a.ini|zkpack: nosuchpkg: cannot open the archive
ls --view --dir1 src/data/ui/a.ini|no such base directory
CASES
expect 0 "$ZKPACK" ls --view --open pkg data/ui
contains out "package             6  data/ui/a.ini"
