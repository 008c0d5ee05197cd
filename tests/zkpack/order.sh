#!/usr/bin/env bash
# --order LIST: create and add lay the members LIST names out first, in LIST's order (the
# others after them in name order), and stat --order tells how a read in LIST's order goes
# through the data file.
. "$(dirname "$0")/lib.sh" "$1"

mkdir -p src/data/UI src/data/map
python3 -c "import random,sys; r=random.Random(5); sys.stdout.buffer.write(r.randbytes(3000000))" >src/data/map/big.bin
printf 'panel\n' >src/data/UI/Panel.TXT
printf 'zed\n' >src/data/z.txt
printf 'aaa\n' >src/data/a.txt
printf 'bbb\n' >src/data/b.txt
: >src/data/empty.dat
# Spelt otherwise than the members, with a CRLF line, a name no input holds and one twice.
printf 'data/z.txt\nDATA\\UI\\Panel.txt\r\ndata/missing.bin\ndata/map/big.bin\n\ndata/z.txt\ndata/empty.dat\n' >list

# first_offsets PKG: "name offset" of each member with a block, from the index.
first_offsets() {
    python3 - "$1.zpi" <<'PY'
import struct, sys
index = open(sys.argv[1], "rb").read()
count = struct.unpack_from("<I", index, 36)[0]
pos = 48
for _ in range(count):
    length = index[pos]
    name = index[pos + 1:pos + 1 + length].decode()
    pos += 1 + length
    blocks = struct.unpack_from("<h", index, pos)[0]
    pos += 10
    if blocks:
        print(name, struct.unpack_from("<3I", index, pos)[2])
    pos += 12 * blocks
PY
}
# rising PKG NAME...: the members' first blocks lie in the data file in the order given.
rising() {
    local pkg=$1 previous=-1 name offset
    shift
    first_offsets "$pkg" >offsets
    for name in "$@"; do
        offset=$(awk -v n="$name" '$1 == n { print $2 }' offsets)
        [ -n "$offset" ] || fail "$name has no block in $pkg"
        [ "$offset" -gt "$previous" ] || { cat offsets >&2; fail "$name does not follow in $pkg"; }
        previous=$offset
    done
}

expect 0 "$ZKPACK" create pack --order list -C src data
[ "$(grep -c 'no input holds' err)" = 1 ] || { cat err >&2; fail "the missing name is not warned about once"; }
contains err "zkpack: list: no input holds data/missing.bin; left out of the order"
rising pack data/z.txt data/ui/panel.txt data/map/big.bin data/a.txt data/b.txt
expect 0 "$ZKPACK" verify pack

# The same files in tree order, and how each package serves a read in the list's order.
expect 0 "$ZKPACK" create tree -C src data
rising tree data/a.txt data/b.txt data/map/big.bin data/ui/panel.txt data/z.txt
expect 0 "$ZKPACK" stat pack --order list
contains out "read order list: 5 names, 4 in the package"
contains out "in sequence 2 of 2 steps (100.0%)"
contains out "forward     0 skips past 0 bytes"
contains out "backward    0 seeks back 0 bytes"
for pkg in pack tree; do
    expect 0 "$ZKPACK" stat $pkg --order list --json
    mv out $pkg.json
done
unlisted=$(($(packed_size pack data/a.txt) + $(packed_size pack data/b.txt)))
UNLISTED=$unlisted python3 - <<'PY'
import json, os
big = 3000000
pack, tree = (json.load(open(p + ".json")) for p in ("pack", "tree"))
assert pack["length"] == tree["length"], (pack, tree)
o = pack["order"]
assert (o["list"], o["names"], o["held"], o["steps"], o["in_sequence"]) == ("list", 5, 4, 2, 2), o
assert o["skips"] == o["skipped"] == o["backward"] == o["backward_bytes"] == 0, o
assert o["bytes"] == pack["live"] - int(os.environ["UNLISTED"]), o  # a.txt, b.txt are not listed
o = tree["order"]
# z.txt is last in the tree; panel.txt before it and big.bin at the front: two seeks back.
assert (o["steps"], o["in_sequence"], o["backward"], o["skips"]) == (2, 0, 2, 0), o
assert o["backward_bytes"] > big, o
PY

# add --order: the files added are laid out in the list's order behind what was there.
printf 'old\n' >src/old.txt
expect 0 "$ZKPACK" create grown -C src old.txt
printf 'data/b.txt\ndata/map/big.bin\ndata/a.txt\n' >list2
expect 0 "$ZKPACK" add grown --order list2 -C src data/a.txt data/b.txt data/map data/z.txt
lacks err "no input holds"
rising grown old.txt data/b.txt data/map/big.bin data/a.txt data/z.txt
expect 0 "$ZKPACK" stat grown --order list2
contains out "in sequence 2 of 2 steps"

# compact keeps the data file's order: the layout --order chose stays, and the span a
# removed member leaves is gone.
expect 0 "$ZKPACK" create kept --order list -C src data
expect 0 "$ZKPACK" rm kept data/ui/panel.txt
expect 0 "$ZKPACK" compact kept
rising kept data/z.txt data/map/big.bin data/a.txt data/b.txt
expect 0 "$ZKPACK" verify kept
expect 0 "$ZKPACK" stat kept --json
python3 - <<'PY'
import json
s = json.load(open("out"))
assert s["free"] == 0 and s["dead"] == 0 and s["live"] + 32 == s["length"], s
PY
for name in z.txt map/big.bin a.txt b.txt empty.dat; do
    expect 0 "$ZKPACK" cat kept data/$name
    cmp -s out src/data/$name || fail "data/$name reads otherwise after compact"
done

# A list that cannot be read stops the command before anything is written.
expect 1 "$ZKPACK" create none --order nolist -C src data
contains err "zkpack: nolist: cannot open the list of names"
[ ! -e none.zpi ] || fail "a package was made without its list"
expect 1 "$ZKPACK" stat pack --order nolist
echo "order: ok"
