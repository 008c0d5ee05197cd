#!/usr/bin/env bash
# --json: each listing command writes one JSON document of its documented shape, which
# parses and holds what the text form says; names that need escaping (quotes, control
# bytes, bytes that are not UTF-8) come back as the same bytes.
. "$(dirname "$0")/lib.sh" "$1"

make_tree src/data
printf 'q' >'src/data/ui/say "hi".txt'
printf 't' >"src/data/ui/tab$(printf '\t')name.txt"
printf 'g' >"src/data/ui/$(printf '\xb4\xed').txt"  # a name in another code page
(cd src && "$ZKPACK" create -q ../pkg data && "$ZKPACK" dpack create -q ../a.pak data)

# check COMMAND... then a Python expression on the parsed document d, which must hold.
CHECK='
import json, os, sys
d = json.load(sys.stdin)
names = lambda items: [os.fsencode(i["name"]) for i in items]
assert eval(sys.argv[1]), d
'
check() {
    local test=${*: -1}
    expect "${WANT:-0}" "${@:1:$#-1}"
    python3 -c "$CHECK" "$test" <out || { cat out >&2; fail "'${*:1:$#-1}': $test"; }
}

# The names and order of the text listings, as bytes.
"$ZKPACK" ls pkg >names.txt
"$ZKPACK" dpack ls a.pak >packnames.txt
members="open('names.txt', 'rb').read().splitlines()"
[ "$(wc -l <names.txt)" -eq 8 ] && grep -qF 'say "hi"' names.txt || fail "the fixture's names: $(cat names.txt)"
# The blocks column of the member lines (between the heading and the totals line).
blocks=$("$ZKPACK" ls pkg --long | awk 'NR > 2 { n += prev } NR > 1 { prev = $3 } END { print n }')
check "$ZKPACK" ls pkg --json "d['package'] == './pkg.zpi' and names(d['members']) == $members"
check "$ZKPACK" ls pkg --json "d['count'] == 8 and d['size'] == sum(m['size'] for m in d['members'])"
check "$ZKPACK" ls pkg --json "[(m['size'], m['blocks']) for m in d['members'] if m['name'] == 'data/map/big.bin'] == [(2097153, 2)]"
check "$ZKPACK" ls pkg 'data/ui/a*' --json "names(d['members']) == [b'data/ui/a.ini'] and d['members'][0]['size'] == 6"
check "$ZKPACK" dpack ls a.pak --json "names(d['files']) == open('packnames.txt', 'rb').read().splitlines() and d['count'] == 8"
check "$ZKPACK" dpack ls a.pak --json "[f['size'] for f in d['files'] if f['name'] == 'data/ui/a.ini'] == [6]"
check "$ZKPACK" ls --view -R --open pkg data/ui --json "d['directory'] == 'data/ui' and {'name': 'data/ui/a.ini', 'directory': False, 'size': 6, 'store': 'package'} in d['entries']"
check "$ZKPACK" ls --view --json "{'name': 'src', 'directory': True, 'size': 0, 'store': 'loose'} in d['entries']"

# stat: the same numbers as the text form.
expect 0 "$ZKPACK" stat pkg
live=$(awk '$1 == "live" { print $2 }' out)
length=$(stat -c %s pkg.zpd)
check "$ZKPACK" stat pkg --json "d['data_file'] == './pkg.zpd' and d['length'] == $length and d['live'] == $live and d['header'] == 32"
check "$ZKPACK" stat pkg --json "d['free'] == 0 and d['dead'] == 0 and d['members'] == 8 and d['blocks'] == $blocks and d['reclaimable'] == 0"

# verify: ok, or each fault with its file, text and result.
check "$ZKPACK" verify pkg --json "d == {'package': './pkg.zpi', 'ok': True, 'members': 8, 'blocks': $blocks, 'free_spans': 0, 'faults': []}"
cp pkg.zpi bad.zpi && cp pkg.zpd bad.zpd
python3 -c "
f = open('bad.zpd', 'r+b'); f.seek(40); f.write(b'\xff' * 64)"
WANT=1 check "$ZKPACK" verify bad --json "d['ok'] is False and d['faults'] and all(set(f) == {'file', 'what', 'result'} for f in d['faults']) and any(f['result'] == 'ZKPRESULT_COMPRESSFAILED' for f in d['faults'])"
WANT=1 check "$ZKPACK" verify nothere --json "d['ok'] is False and d['faults'][0]['result'] == 'ZKPRESULT_OPENFAILED'"

# resolve: each name, found or not.
mkdir -p d1/ui && printf 'loose one\n' >d1/ui/l.txt
(cd src && "$ZKPACK" create -q ../d1/game data)
WANT=1 check "$ZKPACK" resolve --dir1 d1 --open game --json ui/l.txt data/ui/a.ini nothere "[n['name'] for n in d['names']] == ['ui/l.txt', 'data/ui/a.ini', 'nothere']"
WANT=1 check "$ZKPACK" resolve --dir1 d1 --open game --json ui/l.txt data/ui/a.ini nothere "d['names'][0] == {'name': 'ui/l.txt', 'found': True, 'size': 10, 'crc32': '%08x' % __import__('zlib').crc32(b'loose one\n'), 'store': 'loose', 'where': 'd1/ui/l.txt'}"
WANT=1 check "$ZKPACK" resolve --dir1 d1 --open game --json ui/l.txt data/ui/a.ini nothere "d['names'][1]['store'] == 'package' and d['names'][1]['where'] == 'game' and d['names'][2] == {'name': 'nothere', 'found': False, 'result': 'ZKPRESULT_NOTFOUND'}"
