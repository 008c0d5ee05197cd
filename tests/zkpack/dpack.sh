#!/usr/bin/env bash
# Data packs through dpack create, ls, cat, extract and verify, and damaged packs.
. "$(dirname "$0")/lib.sh" "$1"

make_tree src/data
cd src
expect 0 "$ZKPACK" dpack create ../pkgs/a01.pak data
contains out "created ../pkgs/a01.pak: 5 files"
cd ..
[ -z "$(ls pkgs | grep -v '^a01\.pak$')" ] || fail "dpack create left $(ls pkgs)"

expect 0 "$ZKPACK" dpack ls pkgs/a01.pak
printf '%s\n' data/.cfg data/map/big.bin data/map/sub/rep.txt data/ui/a.ini data/ui/empty.dat >want
cmp out want || fail "listing differs"
expect 0 "$ZKPACK" dpack ls pkgs/a01.pak --long
awk '$4 == "data/ui/empty.dat" && $1 == 0 && $2 == 0 && $3 == 0 { f = 1 } END { exit !f }' out ||
    fail "the empty file is not listed with zero sizes"

"$ZKPACK" dpack cat pkgs/a01.pak data/map/big.bin >big.bin
cmp big.bin src/data/map/big.bin || fail "dpack cat differs"
expect 1 "$ZKPACK" dpack cat pkgs/a01.pak DATA/UI/A.INI  # names are case-sensitive
contains err "pkgs/a01.pak: cannot read DATA/UI/A.INI (ZKPRESULT_NOTFOUND)"

expect 0 "$ZKPACK" dpack extract pkgs/a01.pak -C x
rm -rf src/data/.svn
diff -r src/data x/data || fail "extracted tree differs"

expect 0 "$ZKPACK" dpack verify pkgs/a01.pak
contains out "pkgs/a01.pak: OK, 5 files"

# Damage: one byte too many, a table cut short, a corrupt stream.
cp pkgs/a01.pak good.pak
length=$(stat -c %s good.pak)
printf 'z' >>pkgs/a01.pak
expect 1 "$ZKPACK" dpack verify pkgs/a01.pak
contains err "pkgs/a01.pak: the file is $((length + 1)) bytes, its head and table say $length (ZKPRESULT_OPENFAILED)"
expect 1 "$ZKPACK" dpack ls pkgs/a01.pak
contains err "the file is $((length + 1)) bytes"

head -c 40 good.pak >pkgs/a01.pak
expect 1 "$ZKPACK" dpack verify pkgs/a01.pak
contains err "table cut short: record 0 of 5 is incomplete (ZKPRESULT_OPENFAILED)"

python3 - <<'PY'
data = bytearray(open("good.pak", "rb").read())
data[-10] ^= 0x55  # inside the last stream, that of data/ui/a.ini
open("pkgs/a01.pak", "wb").write(data)
PY
expect 1 "$ZKPACK" dpack verify pkgs/a01.pak
contains err "pkgs/a01.pak: file data/ui/a.ini: does not inflate"
expect 1 "$ZKPACK" dpack extract pkgs/a01.pak -C y
contains err "pkgs/a01.pak: cannot read data/ui/a.ini (ZKPRESULT_READFAILED)"
[ -f y/data/map/big.bin ] && [ ! -e y/data/ui/a.ini ] || fail "extract wrote the wrong files"
[ -z "$(find y -name '*.zkpack-part')" ] || fail "temporary files left"
