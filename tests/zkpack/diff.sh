#!/usr/bin/env bash
# diff lists what changed between two packages: names only one of them holds, members of
# another size and members of the same size with other bytes; its exit status is diff(1)'s.
. "$(dirname "$0")/lib.sh" "$1"

make_tree a/data
mkdir b && cp -r a/data b/
printf 'HELLO\n' >b/data/ui/a.ini                          # same size, other bytes
printf 'y%.0s' $(seq 1 4000) >b/data/map/sub/rep.txt      # another size
rm b/data/ui/empty.dat                                     # removed
printf 'new' >b/data/ui/New.txt                            # added (named in lower case)
# The same bytes in the second block only: sizes equal, the first block equal.
python3 - b/data/map/big.bin <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(2097152)
    b = f.read(1)
    f.seek(2097152)
    f.write(bytes([b[0] ^ 1]))
PY
(cd a && "$ZKPACK" create ../old data >/dev/null)
(cd b && "$ZKPACK" create ../new data >/dev/null)

expect 0 "$ZKPACK" diff old old
[ ! -s out ] || fail "a package differs from itself"

expect 1 "$ZKPACK" diff old new
printf '%s\n' '~ data/map/big.bin' '~ data/map/sub/rep.txt' '~ data/ui/a.ini' \
    '- data/ui/empty.dat' '+ data/ui/new.txt' >want
diff want out || fail "diff old new lists other changes"
[ ! -s err ] || fail "diff wrote to standard error"

# The other way round, added and removed trade places.
expect 1 "$ZKPACK" diff new old
contains out '+ data/ui/empty.dat'
contains out '- data/ui/new.txt'

expect 1 "$ZKPACK" diff old new --long
contains out '~         5000         4000  data/map/sub/rep.txt'
contains out '-            0            -  data/ui/empty.dat'
contains out '+            -            3  data/ui/new.txt'
# The names still begin at the third character.
expect 1 "$ZKPACK" diff old new
cut -c3- out >names
contains names 'data/ui/new.txt'

expect 1 "$ZKPACK" diff old.zpi ./new.zpd --json
python3 - out <<'PY' || fail "diff --json does not hold the changes"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["old"] == "./old.zpi" and d["new"] == "./new.zpi", d
assert (d["added"], d["removed"], d["changed"], d["same"]) == (1, 1, 3, 1), d
by = {c["name"]: c for c in d["changes"]}
assert by["data/ui/new.txt"] == {"name": "data/ui/new.txt", "change": "added", "old_size": None, "new_size": 3}, by
assert by["data/ui/empty.dat"]["change"] == "removed" and by["data/ui/empty.dat"]["new_size"] is None
assert by["data/ui/a.ini"] == {"name": "data/ui/a.ini", "change": "changed", "old_size": 6, "new_size": 6}
PY

# Empty packages: equal to each other, and every member of the other is added.
mkdir empty
(cd empty && "$ZKPACK" create ../none . >/dev/null)
expect 0 "$ZKPACK" diff none none
expect 1 "$ZKPACK" diff none old
[ "$(grep -c '^+ ' out)" -eq 5 ] || fail "not every member of old is added"

# Trouble is 2, as for diff(1): a package that cannot be read, a member that cannot be.
expect 2 "$ZKPACK" diff old nothere
contains err "nothere.zpi"
expect 2 "$ZKPACK" diff old
cp old.zpi bad.zpi
cp old.zpd bad.zpd
# Spoil the only block of data/ui/a.ini in bad: the sizes still agree, the bytes cannot be read.
offset=$(block_offsets old | awk '$1 == "data/ui/a.ini" { print $2 }')
[ -n "$offset" ] || fail "no block offset for data/ui/a.ini"
printf '\377\377\377\377' | dd of=bad.zpd bs=1 seek="$offset" conv=notrunc status=none
expect 2 "$ZKPACK" diff old bad
contains err "bad.zpi: cannot read data/ui/a.ini"
lacks out 'data/ui/a.ini'
[ ! -s out ] || fail "the other members of bad differ from old"
