#!/usr/bin/env bash
# Members chosen by name, pattern or directory in ls, cat, extract and rm, for packages
# (names normalised: any case, either separator) and data packs (byte for byte), and from
# --files-from lists (a file, or standard input).
. "$(dirname "$0")/lib.sh" "$1"

mkdir -p src/data/ui src/data/map/sub src/data/uix
for f in data/ui/a.ini data/ui/b.ini data/ui/c.txt data/map/m.bin data/map/sub/deep.txt \
    data/uix/x.ini 'data/odd[1].txt' data/odd1.txt; do
    printf '%s\n' "$f" >"src/$f"
done
(cd src && "$ZKPACK" create -q ../pkg data && "$ZKPACK" dpack create -q ../a.pak data)

# operands | the members selected, in index order: the same from a package and a data pack
set -f  # the operands reach zkpack unexpanded
while IFS='|' read -r operands want; do
    for command in "ls pkg" "dpack ls a.pak"; do
        # shellcheck disable=SC2086
        expect 0 "$ZKPACK" $command $operands
        got=$(tr '\n' ' ' <out)
        [ "$got" = "$want " ] || fail "$command $operands: got '$got', expected '$want '"
    done
done <<'CASES'
data/ui/a.ini|data/ui/a.ini
data/ui|data/ui/a.ini data/ui/b.ini data/ui/c.txt
data/ui/|data/ui/a.ini data/ui/b.ini data/ui/c.txt
data/ui/*.ini|data/ui/a.ini data/ui/b.ini
data/*/*.ini|data/ui/a.ini data/ui/b.ini data/uix/x.ini
data/*.txt|data/odd1.txt data/odd[1].txt
data/u?|data/ui/a.ini data/ui/b.ini data/ui/c.txt
data/ui/[ab].ini|data/ui/a.ini data/ui/b.ini
data/ui/[!ab].*|data/ui/c.txt
data/ui/[a-b]*|data/ui/a.ini data/ui/b.ini
data/odd[1].txt|data/odd1.txt data/odd[1].txt
data/map|data/map/m.bin data/map/sub/deep.txt
*|data/map/m.bin data/map/sub/deep.txt data/odd1.txt data/odd[1].txt data/ui/a.ini data/ui/b.ini data/ui/c.txt data/uix/x.ini
data/ui/a.ini data/ui|data/ui/a.ini data/ui/b.ini data/ui/c.txt
CASES
set +f

# Packages take names in any case and with either separator; data packs do not.
expect 0 "$ZKPACK" ls pkg 'DATA\UI\A.INI' ./data/map/sub
[ "$(tr '\n' ' ' <out)" = "data/map/sub/deep.txt data/ui/a.ini " ] || fail "normalised operands: $(cat out)"
expect 1 "$ZKPACK" dpack ls a.pak DATA/UI/A.INI
contains err "a.pak: cannot list DATA/UI/A.INI (ZKPRESULT_NOTFOUND)"

# An operand that selects nothing is an error, named; the others still count.
expect 1 "$ZKPACK" ls pkg 'data/*.bmp' data/ui/a.ini
contains out "data/ui/a.ini"
contains err "./pkg.zpi: cannot list data/*.bmp (ZKPRESULT_NOTFOUND)"

# '*' and '?' stay within one component: nothing at the top ends in .txt, and no '?'
# stands for the '/' in data/ui.
for operand in '*.txt' 'data?ui'; do
    expect 1 "$ZKPACK" ls pkg "$operand"
    contains err "./pkg.zpi: cannot list $operand (ZKPRESULT_NOTFOUND)"
    [ ! -s out ] || fail "ls pkg '$operand' listed $(cat out)"
done

# cat: each operand's members in turn.
expect 0 "$ZKPACK" cat pkg data/ui/c.txt 'data/ui/[ab].ini'
[ "$(cat out)" = "$(printf 'data/ui/c.txt\ndata/ui/a.ini\ndata/ui/b.ini')" ] || fail "cat order: $(cat out)"
expect 0 "$ZKPACK" dpack cat a.pak 'data/map/*'  # data/map/sub matches, and all below it
[ "$(cat out)" = "$(printf 'data/map/m.bin\ndata/map/sub/deep.txt')" ] || fail "dpack cat data/map/*: $(cat out)"

# extract and rm, by operands and by --files-from (a file with a CRLF line and an empty
# line; standard input).
printf 'data/ui/*.ini\r\n\ndata/map/sub\n' >list
rm -rf x
expect 0 "$ZKPACK" extract pkg -C x -T list
[ "$(cd x && find . -type f | sort | tr '\n' ' ')" = "./data/map/sub/deep.txt ./data/ui/a.ini ./data/ui/b.ini " ] ||
    fail "extract --files-from wrote $(cd x && find . -type f)"
rm -rf y
expect 0 "$ZKPACK" dpack extract a.pak -C y --files-from=- <list
[ "$(cd y && find . -type f | sort | tr '\n' ' ')" = "./data/map/sub/deep.txt ./data/ui/a.ini ./data/ui/b.ini " ] ||
    fail "dpack extract --files-from - wrote $(cd y && find . -type f)"
: >empty
rm -rf z
expect 0 "$ZKPACK" extract pkg -C z --files-from empty
[ -z "$(find z -type f 2>/dev/null)" ] || fail "an empty list extracted $(find z -type f)"

expect 0 "$ZKPACK" rm pkg 'data/ui/*.ini'
expect 0 "$ZKPACK" ls pkg data/ui
[ "$(tr '\n' ' ' <out)" = "data/ui/c.txt " ] || fail "rm by pattern left $(cat out)"
printf 'data/map\n' | "$ZKPACK" rm -q pkg --files-from - || fail "rm --files-from - failed"
expect 1 "$ZKPACK" ls pkg data/map
expect 1 "$ZKPACK" rm pkg data/map
contains err "./pkg.zpi: cannot remove data/map (ZKPRESULT_NOTFOUND)"
expect 0 "$ZKPACK" verify pkg

# create and add read their paths from --files-from too.
(cd src && find data/ui -type f | sort >../paths && "$ZKPACK" create -q ../listed -T ../paths)
expect 0 "$ZKPACK" ls listed
[ "$(tr '\n' ' ' <out)" = "data/ui/a.ini data/ui/b.ini data/ui/c.txt " ] || fail "create -T: $(cat out)"
(cd src && printf 'data/map/m.bin\n' | "$ZKPACK" add -q ../listed --files-from -)
expect 0 "$ZKPACK" ls listed data/map
[ "$(cat out)" = data/map/m.bin ] || fail "add --files-from - did not add data/map/m.bin"
expect 1 "$ZKPACK" create nolist --files-from missing-list
contains err "missing-list: cannot open the list of names"
