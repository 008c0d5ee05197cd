#!/usr/bin/env bash
# Package, tree and game paths given in another case than the disk stores them answer as
# on Windows; what zkpack writes keeps its own name inside the directories already there.
. "$(dirname "$0")/lib.sh" "$1"
. "$HERE/pakgame.sh"

make_tree Src/Data
mkdir Out
(cd Src && "$ZKPACK" create ../out/assets DATA >/dev/null)
[ "$(ls Out | tr '\n' ' ')" = "assets.zpd assets.zpi " ] || fail "the package is not in Out/: $(ls Out)"
[ ! -e out ] || fail "a second directory out/ was made"

mv Out/assets.zpi Out/Assets.ZPI
mv Out/assets.zpd Out/ASSETS.zpd
expect 0 "$ZKPACK" ls OUT/assets
contains out "data/ui/a.ini"
expect 0 "$ZKPACK" cat out/ASSETS.ZPD data/ui/a.ini
contains out hello
expect 0 "$ZKPACK" rm out/assets data/ui/a.ini
expect 0 "$ZKPACK" compact out/assets
[ "$(ls Out | tr '\n' ' ')" = "ASSETS.zpd Assets.ZPI " ] || fail "compact left: $(ls Out)"
expect 0 "$ZKPACK" verify Out/Assets

make_game g
mv g G
mv G/pak G/Pak
mv G/Pak/a01.pak G/Pak/A01.PAK
mv G/Pak/localdownloadlist.dat G/Pak/LocalDownloadList.DAT
mv G/PXCategroy G/pxcategroy
expect 0 "$ZKPACK" paks g
contains out "3 paks, 2 ready, 0 failed to load"
expect 0 "$ZKPACK" resolve --dir1 OUT --open assets --game g ui/p.ini data/map/sub/rep.txt
contains out "ui/p.ini: 8 bytes"
contains out "data/map/sub/rep.txt: 5000 bytes"
