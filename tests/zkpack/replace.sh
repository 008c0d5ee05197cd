#!/usr/bin/env bash
# create into directories it makes and over an existing package: the result is one whole
# package, nothing is left beside it, and verify and the library read the new members.
. "$(dirname "$0")/lib.sh" "$1"

mkdir -p src/data
printf 'alpha %.0s' $(seq 1 300) >src/data/a.txt
head -c 700 /dev/urandom >src/data/b.bin
cd src
expect 0 "$ZKPACK" create ../new/deep/dir/pack data
cd ..
expect 0 "$ZKPACK" verify new/deep/dir/pack
contains out "OK, 2 members"
[ "$(ls new/deep/dir)" = $'pack.zpd\npack.zpi' ] || fail "create left files: $(ls new/deep/dir)"

# The same bytes under other names, in another order: the new data file has the old one's
# length, and the old index must not answer for it.
cp new/deep/dir/pack.zpi old.zpi
mv src/data/a.txt src/data/c.txt
cd src
expect 0 "$ZKPACK" create ../new/deep/dir/pack data
cd ..
expect 0 "$ZKPACK" ls new/deep/dir/pack
printf '%s\n' data/b.bin data/c.txt >want
cmp out want || fail "listing differs after the create over the package"
"$ZKPACK" cat new/deep/dir/pack data/c.txt >c.txt
cmp c.txt src/data/c.txt || fail "cat differs"
expect 0 "$ZKPACK" verify new/deep/dir/pack
[ "$(ls new/deep/dir)" = $'pack.zpd\npack.zpi' ] || fail "create left files: $(ls new/deep/dir)"
