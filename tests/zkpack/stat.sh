#!/usr/bin/env bash
# stat reports the free spans that removed members left, and what compaction reclaims.
. "$(dirname "$0")/lib.sh" "$1"

make_tree src/data
(cd src && "$ZKPACK" create ../pack data >/dev/null)
big=$(packed_size pack data/map/big.bin)
ini=$(packed_size pack data/ui/a.ini)
length=$(stat -c %s pack.zpd)
live=$((length - 32 - big - ini))

expect 0 "$ZKPACK" rm pack data/map/big.bin data/ui/a.ini
expect 0 "$ZKPACK" stat pack
contains out "data file ./pack.zpd: $length bytes"
contains out "$(printf '  live   %12d bytes' "$live")"
contains out "in 2 blocks of 3 members"
contains out "$(printf '  free   %12d bytes' $((big + ini)))"
contains out "in 3 spans"
contains out "$(printf '  dead   %12d bytes' 0)"
contains out "compaction would reclaim $((big + ini)) bytes"
grep -q '^map \[[#.x]\{64\}\]' out || fail "no map line"
grep '^map' out | grep -q '\.' || fail "the map shows no free span"

# Bytes that no record covers are dead: 1000 bytes appended to the data file.
head -c 1000 /dev/zero >>pack.zpd
expect 0 "$ZKPACK" stat pack
contains out "$(printf '  dead   %12d bytes' 1000)"
contains out "compaction would reclaim $((big + ini + 1000)) bytes"
