#!/usr/bin/env bash
# paks prints the pak table of a game directory: which paks are on disk, with their files.
. "$(dirname "$0")/lib.sh" "$1"
. "$HERE/pakgame.sh"

make_game g
expect 0 "$ZKPACK" paks g
grep -Eq '^ +[0-9]+  a01\.pak +yes +2  g/pak$' out || { cat out >&2; fail "a01.pak is not ready with 2 files"; }
grep -Eq '^ +[0-9]+  a02\.pak +yes +1  g/pak$' out || { cat out >&2; fail "a02.pak is not ready with 1 file"; }
grep -Eq '^ +[0-9]+  - +no +- +-$' out || { cat out >&2; fail "the third pak is not listed as absent"; }
contains out "3 paks, 2 ready, 0 failed to load"

# A pak on disk that does not load is named, and the table still shows the others.
cp g/pak/a02.pak a02.good
printf 'z' >>g/pak/a02.pak
expect 1 "$ZKPACK" paks g
contains err "g/pak/a02.pak: the pak cannot be loaded (ZKPRESULT_READFAILED)"
grep -Eq '^ +[0-9]+  a02\.pak +failed +-  g/pak$' out || { cat out >&2; fail "a02.pak is not shown as failed"; }
grep -Eq '^ +[0-9]+  a01\.pak +yes +2  g/pak$' out || { cat out >&2; fail "a01.pak is not ready"; }
cp a02.good g/pak/a02.pak

rm g/pak/localdownloadlist.dat
expect 1 "$ZKPACK" paks g
contains err "g/pak/localdownloadlist.dat: cannot read the download list: no pak is ready (ZKPRESULT_OPENFAILED)"
contains out "3 paks, 0 ready, 0 failed to load"

rm g/PXCategroy/pak_index.dat
expect 1 "$ZKPACK" paks g
contains err "g/PXCategroy/pak_index.dat: cannot read the category index (ZKPRESULT_OPENFAILED)"
