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

# paks ls is the same listing; the bare form runs it for any GAME that is no subcommand's name,
# and a game directory called like a subcommand is listed through ls.
make_game g
expect 0 "$ZKPACK" paks ls g
row 'a01\.pak +yes +2 +2  g/pak'
contains out "3 paks, 2 ready, 0 failed to load"
cp -r g verify
expect 0 "$ZKPACK" paks ls verify
row 'a02\.pak +yes +1 +1  verify/pak'
expect 0 "$ZKPACK" paks --help
contains out "build"
contains out "verify"
expect 2 "$ZKPACK" paks

# paks build: the paks, the index and the manifest of a layout; the hashes and sizes of the
# manifest are those of the files (checked with sha256sum and stat); paks verify agrees.
mkdir -p src/Data/UI src/maps src/Data/UI/.git
printf 'panel\n' >src/Data/UI/Panel1.txt
printf 'left out' >src/Data/UI/.git/HEAD
head -c 300000 /dev/urandom >src/maps/town.bin
: >src/maps/empty.map
cat >src/layout.txt <<'LAYOUT'
# two categories
category 1
pak ui.pak
Data/UI        # the whole tree
category 2
pak maps.pak
maps/town.bin
maps/empty.map
LAYOUT
expect 0 "$ZKPACK" paks build pub src/layout.txt -j 4
contains out "built pub: 2 paks, 3 files"
[ "$(head -1 pub/pak/manifest.txt | cut -d' ' -f1)" = PXCategroy/pak_index.dat ] || fail "the index is not first"
[ "$(cut -d' ' -f1 pub/pak/manifest.txt | tail -n +2 | tr '\n' ' ')" = "pak/maps.pak pak/ui.pak " ] ||
    fail "the paks are not listed by name"
(cd pub && awk '{ print $3 "  " $1 }' pak/manifest.txt | sha256sum --quiet -c -) || fail "a SHA-256 of the manifest is wrong"
while read -r path size sha; do
    [ "$(stat -c %s "pub/$path")" = "$size" ] || fail "size of $path"
done <pub/pak/manifest.txt
[ ! -e pub/pak/localdownloadlist.dat ] || fail "a download list was published"
expect 0 "$ZKPACK" paks verify pub
contains out "pub: 3 files published"
contains out "2 paks holding 3 files: all as published"
# The client finds every file under its normalised name once the paks are listed.
printf 'ui.pak[1]\nmaps.pak[1]\n' >pub/pak/localdownloadlist.dat
expect 0 "$ZKPACK" resolve --game pub data/ui/panel1.txt maps/empty.map
contains out "data/ui/panel1.txt: 6 bytes"
contains out "from pak ui.pak"
rm pub/pak/localdownloadlist.dat

# The same bytes on one worker; -q prints nothing, -v names each pak as it is written.
expect 0 "$ZKPACK" paks build out1 src/layout.txt --jobs 1 -q
[ ! -s out ] || fail "paks build -q printed: $(cat out)"
diff -r pub out1 >/dev/null || fail "paks build -j 1 and -j 4 differ"
expect 0 "$ZKPACK" paks build out2 src/layout.txt -v
contains out "out2/pak/ui.pak"
contains out "out2/pak/maps.pak"

# verify names what is not as published.
printf 'x' >>pub/pak/ui.pak
expect 1 "$ZKPACK" paks verify pub
contains err "pub/pak/ui.pak: "
contains err "the manifest says"
contains out "1 problem found"

# Layouts that the pak system could not serve are refused, naming the line and both sides.
printf 'category 1\npak a.pak\nmaps/town.bin\npak b.pak\nmaps\n' >src/bad.txt
expect 1 "$ZKPACK" paks build bad src/bad.txt
contains err "src/bad.txt:5: maps/town.bin is held by two paks: a.pak and b.pak"
[ ! -e bad/pak/manifest.txt ] || fail "a refused layout published a manifest"
printf 'category 1\nmaps/town.bin\n' >src/bad.txt
expect 1 "$ZKPACK" paks build bad src/bad.txt
contains err "src/bad.txt:2: a file before the first pak line"
expect 1 "$ZKPACK" paks build bad src/none.txt
contains err "src/none.txt: cannot read the layout file"

# Usage errors.
expect 2 "$ZKPACK" paks build pub src/layout.txt -j 0
contains err "-j takes a number of workers"
expect 2 "$ZKPACK" paks build pub
expect 0 "$ZKPACK" paks build --help
contains out "category ID"
expect 0 "$ZKPACK" paks verify --help
contains out "manifest.txt"
echo "paks: ok"
