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
[ -z "$(find y -name '.zkpack-extract-*')" ] || fail "temporary files left"

# Records that do not fit their stream: one pack per case, one file "x" of 100 bytes.
while IFS='|' read -r case message; do
    python3 - "$case" <<'PY'
import struct, sys, zlib
case = sys.argv[1]
text = bytes(range(100))
stream = zlib.compress(text, 9)
n = len(stream)
size, packed, offset, data = {
    "packed-past-area": (100, n + 1000, 0, stream),
    "offset-wraps": (100, 0x20, 0xFFFFFFF0, stream),
    "size-larger": (101, n, 0, stream),
    "size-smaller": (99, n, 0, stream),
    "not-zlib": (100, 16, 0, b"\x55" * 16),
    "empty-stream": (100, 0, 0, b""),
    # a fixed-code block using length symbol 286, which libdeflate reads as 258 bytes
    "symbol-286": (259, 10, 0, bytes.fromhex("78014b1c0300d9a86224")),
}[case]
head = bytes(16) + struct.pack("<IIII", 1, 0, len(data), 1)
record = bytes([1]) + b"x" + struct.pack("<III", size, packed, offset)
open("case.pak", "wb").write(head + record + data)
PY
    expect 1 "$ZKPACK" dpack verify case.pak
    contains err "case.pak: file x: $message"
done <<'CASES'
packed-past-area|bytes 0 to
offset-wraps|bytes 4294967280 to 4294967312 lie outside the data area's
size-larger|inflates to 100 bytes, its record says 101 (ZKPRESULT_COMPRESSFAILED)
size-smaller|inflates to 100 bytes, its record says 99 (ZKPRESULT_COMPRESSFAILED)
not-zlib|does not inflate
empty-stream|does not inflate
symbol-286|does not inflate (zlib error -3)
CASES

# dpack add and rm: the pack is written anew through the pack object's own queue and
# SavePack, replacing a file of the same name, and a removed file is gone; the rest reads
# back byte for byte, and the pack verifies after each step.
mkdir -p edit/ui edit/new
printf 'old text\n' >edit/ui/a.txt
printf 'keep me\n' >edit/ui/keep.txt
"$ZKPACK" dpack create -q ed.pak edit/ui
printf 'new text, longer than before\n' >edit/ui/a.txt
printf 'added\n' >edit/new/b.txt
expect 0 "$ZKPACK" dpack add ed.pak edit/ui/a.txt edit/new
contains out "added to ed.pak: 2 files"
expect 0 "$ZKPACK" dpack ls ed.pak
[ "$(tr '\n' ' ' <out)" = "edit/new/b.txt edit/ui/a.txt edit/ui/keep.txt " ] || fail "after add: $(cat out)"
for f in edit/new/b.txt edit/ui/a.txt edit/ui/keep.txt; do
    "$ZKPACK" dpack cat ed.pak "$f" | cmp - "$f" || fail "$f differs after dpack add"
done
expect 0 "$ZKPACK" dpack verify ed.pak
expect 0 "$ZKPACK" dpack rm ed.pak 'edit/ui/a*'
contains out "removed 1 file from ed.pak"
expect 0 "$ZKPACK" dpack ls ed.pak
[ "$(tr '\n' ' ' <out)" = "edit/new/b.txt edit/ui/keep.txt " ] || fail "after rm: $(cat out)"
"$ZKPACK" dpack cat ed.pak edit/ui/keep.txt | cmp - edit/ui/keep.txt || fail "keep.txt differs after dpack rm"
expect 0 "$ZKPACK" dpack verify ed.pak
cp ed.pak ed.before
expect 1 "$ZKPACK" dpack rm ed.pak edit/ui/a.txt
contains err "ed.pak: cannot remove edit/ui/a.txt (ZKPRESULT_NOTFOUND)"
expect 1 "$ZKPACK" dpack add ed.pak edit/nosuch
contains err "edit/nosuch: no such file or directory"
cmp ed.pak ed.before || fail "a refused change rewrote the pack"
[ -z "$(find . -name '*.zkpack-part')" ] || fail "a temporary pack was left: $(find . -name '*.zkpack-part')"
expect 1 "$ZKPACK" dpack add nothere.pak edit/new
contains err "nothere.pak: cannot open the data pack"
