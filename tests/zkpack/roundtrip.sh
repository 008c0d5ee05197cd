#!/usr/bin/env bash
# A tree goes through create and extract unchanged, byte for byte; cat gives one member.
. "$(dirname "$0")/lib.sh" "$1"

make_tree src/data
cd src
expect 0 "$ZKPACK" create ../pkgs/pack data
contains out "created ../pkgs/pack.zpi: 5 files"
lacks err $'\r'  # no progress bar off a terminal
cd ..

expect 0 "$ZKPACK" ls pkgs/pack
printf '%s\n' data/.cfg data/map/big.bin data/map/sub/rep.txt data/ui/a.ini data/ui/empty.dat >want
cmp out want || fail "listing differs"

expect 0 "$ZKPACK" ls pkgs/pack.zpi --long
contains out "     2097153"
awk '$4 == "data/map/big.bin" && $3 == 2 { found = 1 } END { exit !found }' out ||
    fail "big.bin is not listed with two blocks"

expect 0 "$ZKPACK" extract pkgs/pack -C x
rm -rf src/data/.svn
diff -r src/data x/data || fail "extracted tree differs"
[ -z "$(find x -name '.zkpack-extract-*')" ] || fail "temporary files left"

expect 0 "$ZKPACK" extract pkgs/pack.zpd data/ui/a.ini -C one
[ "$(find one -type f)" = "one/data/ui/a.ini" ] || fail "extract of one name wrote other files"

"$ZKPACK" cat pkgs/pack data/map/big.bin >cat.bin
cmp cat.bin src/data/map/big.bin || fail "cat differs"
expect 0 "$ZKPACK" cat pkgs/pack DATA\\UI\\A.INI
contains out hello

# Create replaces an existing package only with a complete one: a member name the library
# refuses (longer than 255 bytes) fails the create and leaves the old package as it was.
long=src/$(printf 'd%.0s' $(seq 1 200))
mkdir -p "$long"
printf late >"$long/$(printf 'f%.0s' $(seq 1 60))"
expect 1 "$ZKPACK" create pkgs/pack src/data/ui/a.ini "$long"
contains err "cannot add it to pkgs/pack.zpi (ZKPRESULT_INVALIDARG)"
expect 0 "$ZKPACK" ls pkgs/pack
contains out data/map/big.bin
[ -z "$(ls pkgs | grep -v '^pack\.zp[id]$')" ] || fail "create left files: $(ls pkgs)"

# Package names are kept in lower case, and the extension may be given in any case.
expect 0 "$ZKPACK" ls pkgs/PACK.ZPI
contains out data/ui/a.ini
expect 1 "$ZKPACK" ls pkgs.zpd/pack
contains err "a package path may hold \".zpd\" or \".zpi\" only as its extension"
