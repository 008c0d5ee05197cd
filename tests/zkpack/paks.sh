#!/usr/bin/env bash
# paks prints the pak table of a game directory: every pak of the index, which are on disk,
# the files the index lists and the files each ready pack holds.
. "$(dirname "$0")/lib.sh" "$1"
. "$HERE/pakgame.sh"

make_game g
expect 0 "$ZKPACK" paks g
row() { grep -Eq "^ +[0-9]+  $1\$" out || { cat out >&2; fail "no row: $1"; }; }
row 'a01\.pak +yes +2 +2  g/pak'
row 'a02\.pak +yes +1 +1  g/pak'
row 'a03\.pak +no +1 +-  -'
contains out "3 paks, 2 ready, 0 failed to load"

# A pak on disk that does not load is named, and the table still shows the others.
cp g/pak/a02.pak a02.good
printf 'z' >>g/pak/a02.pak
expect 1 "$ZKPACK" paks g
contains err "g/pak/a02.pak: the pak cannot be loaded (ZKPRESULT_READFAILED)"
row 'a02\.pak +failed +1 +-  g/pak'
row 'a01\.pak +yes +2 +2  g/pak'
cp a02.good g/pak/a02.pak

rm g/pak/localdownloadlist.dat
expect 1 "$ZKPACK" paks g
contains err "g/pak/localdownloadlist.dat: cannot read the download list: no pak is ready (ZKPRESULT_OPENFAILED)"
contains out "3 paks, 0 ready, 0 failed to load"
row 'a01\.pak +no +2 +-  -'

rm g/PXCategroy/pak_index.dat
expect 1 "$ZKPACK" paks g
contains err "g/PXCategroy/pak_index.dat: cannot read the category index (ZKPRESULT_OPENFAILED)"

# --json: the same table as one document.
make_game jg
expect 0 "$ZKPACK" paks jg --json
cat >check.py <<'PY'
import json, sys
d = json.load(sys.stdin)
assert d["game"] == "jg" and (d["count"], d["ready"], d["failed"]) == (3, 2, 0), d
rows = {p["name"]: p for p in d["paks"]}
assert rows["a01.pak"] == {"index": rows["a01.pak"]["index"], "name": "a01.pak", "state": "yes",
                           "listed": 2, "loaded": 2, "path": "jg/pak"}, rows
assert rows["a03.pak"]["state"] == "no" and rows["a03.pak"]["loaded"] is None, rows
assert [p["index"] for p in d["paks"]] == list(range(3)), d
PY
python3 check.py <out || { cat out >&2; fail "paks --json"; }
