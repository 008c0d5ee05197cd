#!/usr/bin/env bash
# rm frees a member's blocks, compact gives them back, and the result verifies and reads.
. "$(dirname "$0")/lib.sh" "$1"

make_tree src/data
(cd src && "$ZKPACK" create ../pack data >/dev/null)
big=$(packed_size pack data/map/big.bin)
before=$(stat -c %s pack.zpd)

expect 0 "$ZKPACK" rm pack data/map/big.bin
expect 1 "$ZKPACK" rm pack data/map/big.bin
contains err "pack.zpi: cannot remove data/map/big.bin (ZKPRESULT_NOTFOUND)"
[ "$(stat -c %s pack.zpd)" -eq "$before" ] || fail "rm changed the data file"

expect 0 "$ZKPACK" compact pack
contains out "compacted ./pack.zpi: 4 members, data file $before -> $((before - big)) bytes"
lacks err $'\r'
[ ! -e pack.zpd.NEW ] || fail "compaction file left"

expect 0 "$ZKPACK" verify pack
contains out "./pack.zpi: OK, 4 members, 3 blocks, 0 free spans"
expect 0 "$ZKPACK" stat pack
contains out "free              0 bytes"

expect 0 "$ZKPACK" extract pack -C x
rm -rf src/data/.svn src/data/map/big.bin
diff -r src/data x/data || fail "members changed by the compaction"
