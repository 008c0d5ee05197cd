#!/usr/bin/env bash
# verify names each kind of damage: a cut index, records out of bounds, a data header that
# does not match, streams that do not inflate to their size; extract of a damaged member
# leaves no file behind.
. "$(dirname "$0")/lib.sh" "$1"

# The fixture's index: member "m" (10 bytes, one block) and one free span, 80 bytes:
#   36 entry count, 48 name length, 50 block count, 52 unpacked size, 56 packed size,
#   60 block record (stored size, unpacked size, offset), 72 free record (size, offset).
printf abcdefghij >m
printf freed >r
"$ZKPACK" create p m r >/dev/null
"$ZKPACK" rm p r >/dev/null
[ "$(stat -c %s p.zpi)" -eq 80 ] || fail "unexpected fixture layout"
cp p.zpi good.zpi
cp p.zpd good.zpd
expect 0 "$ZKPACK" verify p
contains out "./p.zpi: OK, 1 member, 1 block, 1 free span"

damage() {
    python3 - "$1" <<'PY'
import struct, sys
case = sys.argv[1]
index = bytearray(open("good.zpi", "rb").read())
data = bytearray(open("good.zpd", "rb").read())
def put(b, at, v): b[at:at + 4] = struct.pack("<I", v)
cases = {
    "cut-header": lambda: index.__delitem__(slice(47, None)),
    "cut-entries": lambda: index.__delitem__(slice(66, None)),
    "cut-free": lambda: index.__delitem__(slice(76, None)),
    "entry-count": lambda: put(index, 36, 1000000),
    "magic": lambda: index.__setitem__(3, ord("X")),
    "empty-name": lambda: index.__setitem__(48, 0),
    "negative-blocks": lambda: index.__setitem__(51, 0xFF),
    "stored-too-big": lambda: put(index, 60, 2162689),
    "sizes-disagree": lambda: put(index, 52, 11),
    "block-outside": lambda: put(index, 68, 5000),
    "span-outside": lambda: put(index, 76, 100000),
    "span-overlaps": lambda: put(index, 76, 40),
    "level-differs": lambda: put(data, 28, 4),
    "data-header-short": lambda: data.__delitem__(slice(20, None)),
    "stream-cut": lambda: data.__delitem__(slice(len(data) - 20, None)),
    "inflates-fewer": lambda: (put(index, 64, 11), put(index, 52, 11)),
    "inflates-more": lambda: (put(index, 64, 9), put(index, 52, 9)),
    "stream-corrupt": lambda: data.__setitem__(34, data[34] ^ 0x55),
    "upper-case-name": lambda: index.__setitem__(49, ord("M")),
    # a fixed-code block using length symbol 286, which libdeflate reads as 258 bytes
    "symbol-286": lambda: (data.__setitem__(slice(32, 42), bytes.fromhex("78014b1c0300d9a86224")),
                           put(index, 52, 259), put(index, 56, 10), put(index, 60, 10),
                           put(index, 64, 259)),
    "dot-name": lambda: index.__setitem__(49, ord(".")),
    "nul-name": lambda: index.__setitem__(49, 0),
    "name-twice": lambda: (index.__setitem__(slice(72, 72), index[48:72]), put(index, 36, 2),
                           put(index, 40, 48)),
}
cases[case]()
open("p.zpi", "wb").write(index)
open("p.zpd", "wb").write(data)
PY
}

while IFS='|' read -r case message; do
    damage "$case"
    expect 1 "$ZKPACK" verify p
    contains err "$message"
    contains out "fault"
done <<'CASES'
cut-header|./p.zpi: index cut short: 47 bytes, the header needs 48 (ZKPRESULT_OPENFAILED)
cut-entries|index cut short: the block records of entry 0 (m) are incomplete (ZKPRESULT_OPENFAILED)
cut-free|index cut short: free record 0 of 1 is incomplete (ZKPRESULT_OPENFAILED)
entry-count|index cut short: entry 1 at byte 72 is incomplete (ZKPRESULT_OPENFAILED)
magic|the index does not begin with the package magic (ZKPRESULT_OPENFAILED)
empty-name|entry 0 at byte 48 has an empty name
negative-blocks|entry 0 (m) has a negative block count
stored-too-big|block 0 of m: stored size 2162689 is outside 1 to 2162688 (ZKPRESULT_READFAILED)
sizes-disagree|m: the blocks hold 10 bytes, the entry says 11
block-outside|./p.zpi: block 0 of m: bytes 5000 to
span-outside|free span 0: bytes 100000 to
span-overlaps|free span 0 overlaps block 0 of m (ZKPRESULT_READFAILED)
level-differs|./p.zpd: data file header does not match the index header: compression level is 3 in the index, 4 in the data file (ZKPRESULT_BADFORMAT)
data-header-short|./p.zpd: data file cut short: its header has 20 of 32 bytes (ZKPRESULT_READFAILED)
stream-cut|block 0 of m: bytes 32 to
inflates-fewer|./p.zpd: block 0 of m: inflates to 10 bytes, its record says 11 (ZKPRESULT_COMPRESSFAILED)
inflates-more|./p.zpd: block 0 of m: inflates to 10 bytes, its record says 9 (ZKPRESULT_COMPRESSFAILED)
stream-corrupt|./p.zpd: block 0 of m: does not inflate
symbol-286|./p.zpd: block 0 of m: does not inflate (zlib error -3)
upper-case-name|M: the name is not in lower case with '/' separators, so no lookup finds it (ZKPRESULT_NOTFOUND)
dot-name|".": not a name that listings show (ZKPRESULT_NOTFOUND)
nul-name|"\x00": not a name that listings show (ZKPRESULT_NOTFOUND)
name-twice|m: the name is listed twice (ZKPRESULT_OPENFAILED)
CASES

# A member that cannot be read is not extracted, and no partial file is left.
damage stream-corrupt
expect 1 "$ZKPACK" extract p -C x
contains err "./p.zpi: cannot read m (ZKPRESULT_COMPRESSFAILED)"
[ -z "$(find x -type f 2>/dev/null)" ] || fail "extract left $(find x -type f)"

# A member whose block lies inside another member's (cross-linked): verify names it, and
# the package is not opened for changes, so no remove or add can free or write over the
# intact member, which still reads and extracts.
python3 - <<'PY'
import struct
index = bytearray(open("good.zpi", "rb").read())
stored, unpacked, offset = struct.unpack("<3I", index[60:72])
entry = bytes([1]) + b"n" + struct.pack("<hII", 1, unpacked, stored - 1)
entry += struct.pack("<3I", stored - 1, unpacked, offset + 1)
index[36:40] = struct.pack("<I", 2)
index[40:44] = struct.pack("<I", 48)
index = index[:72] + entry + index[72:]   # "n" sorts after "m"; the free record stays last
open("p.zpi", "wb").write(index)
open("p.zpd", "wb").write(open("good.zpd", "rb").read())
PY
expect 1 "$ZKPACK" verify p
contains err "block 0 of n overlaps block 0 of m (ZKPRESULT_READFAILED)"
expect 1 "$ZKPACK" rm p n
contains err "ZKPRESULT_OPENFAILED"
printf new >w
expect 1 "$ZKPACK" add p w
contains err "ZKPRESULT_OPENFAILED"
cmp -s p.zpd good.zpd || fail "a refused change wrote to the data file"
expect 0 "$ZKPACK" cat p m
[ "$(cat out)" = abcdefghij ] || fail "the intact member no longer reads"

# Members whose names would leave the extraction directory are refused. zkpack never names a
# member so; the index of another writer may.
mkdir -p xx && printf evil >xx/outside.txt
"$ZKPACK" create evil xx/outside.txt >/dev/null
python3 -c "
i = open('evil.zpi', 'rb').read()
open('evil.zpi', 'wb').write(i.replace(b'xx/outside.txt', b'../outside.txt'))"
expect 0 "$ZKPACK" ls evil
contains out "../outside.txt"
mkdir -p y/z
expect 1 "$ZKPACK" extract evil -C y/z
contains err "./evil.zpi: ../outside.txt would land outside y/z; not extracted"
[ ! -e y/outside.txt ] || fail "extract wrote outside its directory"

# Sizes the stored bytes cannot back are named by verify and refused before any memory is
# taken for them: a member of 2000 block records over one small stream claims almost 4 GiB.
python3 - <<'PY'
import struct
index = bytearray(open("good.zpi", "rb").read())
stored, _, offset = struct.unpack("<3I", index[60:72])
blocks = 2000
name = b"huge"
entry = bytes([len(name)]) + name + struct.pack("<hII", blocks, blocks * 0x200000, blocks * stored)
entry += struct.pack("<3I", stored, 0x200000, offset) * blocks
index[36:40] = struct.pack("<I", 2)
index[40:44] = struct.pack("<I", struct.unpack("<I", index[40:44])[0] + len(entry))
index[44:48] = struct.pack("<I", 0)
index = index[:48] + entry + index[48:72]   # "huge" sorts before "m"; no free record
open("p.zpi", "wb").write(index)
open("p.zpd", "wb").write(open("good.zpd", "rb").read())
PY
expect 1 "$ZKPACK" verify p
contains err "huge: its size of 4194304000 bytes is more than the stored bytes of its blocks can inflate to (ZKPRESULT_READFAILED)"
expect 1 "$ZKPACK" cat p huge
contains err "cannot read huge (ZKPRESULT_READFAILED)"
expect 1 "$ZKPACK" extract p -C claims
contains err "cannot read huge (ZKPRESULT_READFAILED)"
[ "$(cat claims/m)" = abcdefghij ] || fail "the intact member was not extracted"

# The same for a data pack file whose size its stream cannot back.
"$ZKPACK" dpack create pk.pak m >/dev/null
python3 - <<'PY'
import struct
pack = bytearray(open("pk.pak", "rb").read())
pack[32 + 1 + 1:32 + 1 + 1 + 4] = struct.pack("<I", 0xF0000000)
open("pk.pak", "wb").write(pack)
PY
expect 1 "$ZKPACK" dpack verify pk.pak
contains err "file m: its size of 4026531840 bytes is more than its"
expect 1 "$ZKPACK" dpack cat pk.pak m
contains err "cannot read m (ZKPRESULT_READFAILED)"
expect 1 "$ZKPACK" dpack extract pk.pak -C packout
contains err "cannot read m (ZKPRESULT_READFAILED)"

# extract writes through a private temporary directory: a member named like a temporary
# file beside another, and a name of 250 characters, both come out whole, and nothing else
# is left in the directory.
long=$(printf 'n%.0s' $(seq 1 250))
printf one >a
printf two >a.zkpack-part
printf three >"$long"
"$ZKPACK" create names a a.zkpack-part "$long" >/dev/null
expect 0 "$ZKPACK" extract names -C names-out
[ "$(cat names-out/a)" = one ] && [ "$(cat names-out/a.zkpack-part)" = two ] &&
    [ "$(cat "names-out/$long")" = three ] || fail "extract lost a member"
[ "$(ls -A names-out | wc -l)" -eq 3 ] || fail "extract left $(ls -A names-out)"

# A symbolic link inside the target directory is never followed.
mkdir -p linked elsewhere sub
printf inner >sub/f
"$ZKPACK" create linkpkg sub/f >/dev/null
ln -s ../elsewhere linked/sub
expect 1 "$ZKPACK" extract linkpkg -C linked
contains err "linked/sub: is a symbolic link; sub/f not extracted (ZKPRESULT_INVALIDARG)"
[ ! -e elsewhere/f ] || fail "extract wrote through a symbolic link"
ln -s ../elsewhere/g linked/g
printf gee >g
"$ZKPACK" create linkfile g >/dev/null
expect 1 "$ZKPACK" extract linkfile -C linked
contains err "linked/g: is a symbolic link; g not extracted"
[ ! -e elsewhere/g ] || fail "extract wrote through a symbolic link"
