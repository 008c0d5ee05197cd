#!/usr/bin/env bash
# create and add on several workers store the same bytes as on one, and as the library's
# own AddPath of the same files in the same order: the blocks are read and stored in order,
# only their compression runs on the workers.
. "$(dirname "$0")/lib.sh" "$1"
HELPER=$3

# Empty files, members of exactly one block, one block and a byte, and three megabytes,
# in names of mixed case (members are named in lower case, in byte order of those names).
mkdir -p t/Maps/Sub t/e
: >t/e/Empty
: >t/Zero.DAT
python3 -c "import random,sys; r=random.Random(3); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(2097152)))" >t/Maps/Exact.BIN
{ cat t/Maps/Exact.BIN; printf 'z'; } >t/Maps/Sub/plus1.bin
python3 -c "import sys; sys.stdout.write(''.join('line %d of the map\n' % i for i in range(160000)))" >t/Maps/Three.txt
[ "$(stat -c %s t/Maps/Three.txt)" -gt 3000000 ] || fail "the text member is not over 3 MB"

for jobs in 1 8 3; do
    expect 0 "$ZKPACK" create "p$jobs" -j "$jobs" t
    contains out "created ./p$jobs.zpi: 5 files"
done
expect 0 "$ZKPACK" create pdefault t
expect 0 "$ZKPACK" create plong --jobs=8 t
for other in p8 p3 pdefault plong; do
    cmp p1.zpi "$other.zpi" || fail "index of $other differs from -j 1"
    cmp p1.zpd "$other.zpd" || fail "data of $other differs from -j 1"
done

# The library's own add of the same files in the same (byte) order of their member names.
mkdir lib
"$HELPER" add lib $(find t -type f | LC_ALL=C sort -f) || fail "the library's add failed"
cmp p1.zpi lib/pack.zpi || fail "index differs from the library's AddPath"
cmp p1.zpd lib/pack.zpd || fail "data differs from the library's AddPath"

# add on workers replaces and appends as on one, reusing the spans a saved remove freed.
cp p1.zpi a1.zpi && cp p1.zpd a1.zpd && cp p1.zpi a8.zpi && cp p1.zpd a8.zpd
for jobs in 1 8; do
    expect 0 "$ZKPACK" rm "a$jobs" t/maps/exact.bin
    expect 0 "$ZKPACK" add "a$jobs" -j "$jobs" t/Maps/Sub t/Zero.DAT
done
cmp a1.zpi a8.zpi || fail "index after add differs between -j 1 and -j 8"
cmp a1.zpd a8.zpd || fail "data after add differs between -j 1 and -j 8"
"$ZKPACK" cat a8 t/maps/sub/plus1.bin | cmp - t/Maps/Sub/plus1.bin || fail "member differs"

# -j takes a number of workers.
for bad in 0 -2 x 3x 257 ''; do
    expect 2 "$ZKPACK" create bad -j "$bad" t
    contains err "-j takes a number of workers from 1 to 256"
    [ ! -e bad.zpi ] || fail "a package was made with -j '$bad'"
done

# dpack create on workers writes the bytes SavePack writes on one thread (the same tree:
# empty files, one block, one block and a byte, three megabytes, names in mixed case).
for jobs in 1 8 3; do
    expect 0 "$ZKPACK" dpack create "d$jobs.pak" -j "$jobs" t
    contains out "created d$jobs.pak: 5 files"
done
expect 0 "$ZKPACK" dpack create ddefault.pak t
expect 0 "$ZKPACK" dpack create dlong.pak --jobs=8 t
for other in d8 d3 ddefault dlong; do
    cmp d1.pak "$other.pak" || fail "data pack $other differs from -j 1"
done
expect 0 "$ZKPACK" dpack verify d8.pak
"$ZKPACK" dpack cat d8.pak t/Maps/Sub/plus1.bin | cmp - t/Maps/Sub/plus1.bin || fail "pack file differs"
ls d8.pak.* 2>/dev/null && fail "a temporary file is left beside the pack"
# A file named twice is refused before anything is written, as on one thread.
expect 1 "$ZKPACK" dpack create twice.pak -j 8 t t/Zero.DAT
contains err "listed twice"
[ ! -e twice.pak ] || fail "a pack was made of a file named twice"
for bad in 0 x 257; do
    expect 2 "$ZKPACK" dpack create bad.pak -j "$bad" t
    contains err "-j takes a number of workers from 1 to 256"
    [ ! -e bad.pak ] || fail "a pack was made with -j '$bad'"
done
