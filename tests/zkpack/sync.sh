#!/usr/bin/env bash
# sync makes a package hold exactly the files of a tree: over a table of tree changes the
# package then matches the tree byte for byte, and the members the change did not touch
# keep their blocks where they were.
. "$(dirname "$0")/lib.sh" "$1"

# Two blocks, so that a change in the second block alone is a same-size change.
python3 -c "import random,sys; r=random.Random(3); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(2097160)))" >c.bin
make_base() {
    rm -rf t
    mkdir -p t/sub
    printf 'alpha' >t/a.txt
    printf 'bravo' >t/b.txt
    printf 'delta' >t/d.txt
    cp c.bin t/sub/c.bin
}

flip_second_block() {
    python3 - t/sub/c.bin <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(2097152)
    b = f.read(1)
    f.seek(2097152)
    f.write(bytes([b[0] ^ 1]))
PY
}

# name | change to the tree | the summary's counts | the members it touches (space separated)
cases=(
    "unchanged||0 new, 0 changed, 0 removed, 4 unchanged|"
    "new file|printf new >t/sub/e.txt|1 new, 0 changed, 0 removed, 4 unchanged|sub/e.txt"
    "same-size change|printf ALPHA >t/a.txt|0 new, 1 changed, 0 removed, 3 unchanged|a.txt"
    "same size, second block|flip_second_block|0 new, 1 changed, 0 removed, 3 unchanged|sub/c.bin"
    "size change|printf 'bravo bravo' >t/b.txt|0 new, 1 changed, 0 removed, 3 unchanged|b.txt"
    "emptied|: >t/b.txt|0 new, 1 changed, 0 removed, 3 unchanged|b.txt"
    "removal|rm t/d.txt|0 new, 0 changed, 1 removed, 3 unchanged|d.txt"
    "file replaced by a directory|rm t/d.txt && mkdir t/d.txt && printf in >t/d.txt/inner|1 new, 0 changed, 1 removed, 3 unchanged|d.txt d.txt/inner"
    "directory replaced by a file|rm -r t/sub && printf s >t/sub|1 new, 0 changed, 1 removed, 3 unchanged|sub sub/c.bin"
    "everything at once|printf new >t/n.txt && printf ALPHA >t/a.txt && printf bb >t/b.txt && rm t/d.txt|1 new, 2 changed, 1 removed, 1 unchanged|n.txt a.txt b.txt d.txt"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name change counts touched <<<"$entry"
    make_base
    "$ZKPACK" create pack -C t . >/dev/null
    block_offsets pack >before
    length=$(stat -c %s pack.zpd)
    eval "$change"
    expect 0 "$ZKPACK" sync pack -C t .
    mv out synced
    contains synced "synced ./pack.zpi: $counts"

    # The package is the tree, byte for byte.
    rm -rf x
    "$ZKPACK" extract pack -C x >/dev/null || fail "$name: cannot extract"
    diff -r t x || fail "$name: the package does not match the tree"
    expect 0 "$ZKPACK" verify pack

    # Members the change did not touch have their blocks where they were.
    block_offsets pack >after
    for member in $touched; do
        grep -v "^$member " before >kept || true
        mv kept before
    done
    while read -r line; do
        grep -qxF -- "$line" after || fail "$name: an unchanged member moved: $line (now: $(grep "^${line%% *} " after))"
    done <before
    if [ -z "$touched" ]; then
        [ "$(stat -c %s pack.zpd)" -eq "$length" ] || fail "$name: the data file grew"
        contains synced "would reclaim 0 bytes"
    fi

    # What it says compaction would reclaim is what stat says.
    reclaim=$("$ZKPACK" stat pack --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["reclaimable"])')
    contains synced "'zkpack compact' would reclaim $reclaim bytes"
done

# A second sync of the same tree changes nothing, not even the index.
make_base
"$ZKPACK" create pack -C t . >/dev/null
printf 'ALPHA' >t/a.txt
rm t/b.txt
expect 0 "$ZKPACK" sync pack -C t .
cp pack.zpi index.before
cp pack.zpd data.before
expect 0 "$ZKPACK" sync pack -C t .
contains out "0 new, 0 changed, 0 removed, 3 unchanged"
cmp pack.zpd data.before || fail "a sync with nothing to do changed the data file"
cmp pack.zpi index.before || fail "a sync with nothing to do changed the index"
# The free span of the replaced member stays until compact, and compact gives it back.
free=$("$ZKPACK" stat pack --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["free"])')
[ "$free" -gt 0 ] || fail "the replaced member's blocks are not free"
expect 0 "$ZKPACK" compact pack

# -j N compresses the added files' blocks on N workers: the same package for every N.
for jobs in 1 4; do
    make_base
    "$ZKPACK" create pack -C t . -j 1 >/dev/null
    cp c.bin t/sub/c2.bin
    printf 'ALPHA' >t/a.txt
    expect 0 "$ZKPACK" sync pack -C t . -j "$jobs"
    contains out "1 new, 1 changed, 0 removed, 3 unchanged"
    cp pack.zpi "index.$jobs"
    cp pack.zpd "data.$jobs"
done
cmp index.1 index.4 && cmp data.1 data.4 || fail "sync -j 4 built other bytes than -j 1"

# --order LIST: the new and changed files that LIST names are appended first, in LIST's
# order, the others after them in name order; unchanged members stay where they are even
# when LIST names them, and a name no input holds is warned about once.
make_base
"$ZKPACK" create pack -C t . >/dev/null
block_offsets pack >before
length=$(stat -c %s pack.zpd)
printf 'ALPHA' >t/a.txt
printf 'bravo bravo' >t/b.txt
printf 'new' >t/n.txt
printf 'eee' >t/sub/e.txt
printf 'sub/e.txt\r\nD.TXT\nmissing.txt\nn.txt\n\na.txt\nsub/e.txt\n' >list
expect 0 "$ZKPACK" sync pack --order list -C t .
contains out "2 new, 2 changed, 0 removed, 2 unchanged"
[ "$(grep -c 'no input holds' err)" = 1 ] || { cat err >&2; fail "sync --order: the missing name is not warned about once"; }
contains err "no input holds missing.txt"
block_offsets pack >after
previous=$((length - 1))
for member in sub/e.txt n.txt a.txt b.txt; do
    offset=$(awk -v n="$member" '$1 == n { print $2 }' after)
    [ -n "$offset" ] && [ "$offset" -gt "$previous" ] ||
        { cat after >&2; fail "sync --order: $member is not appended after the one before it"; }
    previous=$offset
done
for member in d.txt sub/c.bin; do
    [ "$(grep "^$member " after)" = "$(grep "^$member " before)" ] || fail "sync --order: unchanged $member moved"
done
rm -rf x
"$ZKPACK" extract pack -C x >/dev/null
diff -r t x || fail "sync --order: the package does not match the tree"
# A list that cannot be read stops sync before it touches the package.
printf 'zulu' >t/z.txt
cp pack.zpi index.before
cp pack.zpd data.before
expect 1 "$ZKPACK" sync pack --order nolist -C t .
contains err "nolist: cannot open the list of names"
cmp pack.zpi index.before && cmp pack.zpd data.before || fail "sync with an unreadable list changed the package"

# Names as create gives them: paths as typed below -C, './' dropped, several operands, a
# FIFO skipped with a warning, dot directories left out.
make_base
mkdir -p t/.svn
printf 'svn' >t/.svn/entries
"$ZKPACK" create pack -C t a.txt sub >/dev/null
mkfifo t/pipe
expect 0 "$ZKPACK" sync pack -C t ./a.txt ./b.txt sub pipe
contains out "1 new, 0 changed, 0 removed, 2 unchanged"
contains err "pipe"
expect 0 "$ZKPACK" ls pack
printf '%s\n' a.txt b.txt sub/c.bin >want
diff want out || fail "sync named the members otherwise than create"

# -v names the members as they are removed and added.
expect 0 "$ZKPACK" sync pack -C t a.txt -v
contains out "removed b.txt"
contains out "removed sub/c.bin"

# Trouble: no package, no operands, a path that names nothing (the package is left as it was).
expect 1 "$ZKPACK" sync nothere -C t .
contains err "nothere.zpi"
expect 2 "$ZKPACK" sync pack
cp pack.zpi index.before
expect 1 "$ZKPACK" sync pack -C t missing
cmp pack.zpi index.before || fail "a failed sync changed the index"

# A sync killed at any moment leaves the old package or the new one, never a mix: the
# kills fall among the removals, the adds (each block of the files below) and the save.
make_base
mv t old
cp -r old new
rm new/d.txt
printf 'ALPHA' >new/a.txt
for i in 1 2 3 4 5 6; do
    python3 -c "import os,sys; sys.stdout.buffer.write(os.urandom(1500000))" >"new/sub/n$i.bin"
done
for delay in 0 0.01 0.02 0.05 0.08 0.12 0.2 0.3 0.5; do
    rm -rf t x pack.zp*
    cp -r old t
    "$ZKPACK" create pack -C t . >/dev/null
    rm -rf t
    cp -r new t
    "$ZKPACK" sync pack -C t . >/dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    "$ZKPACK" extract pack -C x >/dev/null || fail "killed after ${delay}s: cannot extract"
    [ -d x ] || mkdir x
    if ! diff -r old x >/dev/null && ! diff -r new x >/dev/null; then
        diff -r old x >&2 || true
        fail "killed after ${delay}s: the package is neither the old tree nor the new one"
    fi
    expect 0 "$ZKPACK" verify pack
done
