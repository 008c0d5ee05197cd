#!/usr/bin/env bash
# Output that cannot be written is a failure: every listing command into /dev/full exits 1
# and says so; extract refuses "-" as its directory.
. "$(dirname "$0")/lib.sh" "$1"
[ -w /dev/full ] || exit 77

make_tree src/data
(cd src && "$ZKPACK" create -q ../pkg data)
(cd src && "$ZKPACK" dpack create -q ../a.pak data)

# Each command, first into a file (it works and prints something), then into /dev/full.
while IFS= read -r args; do
    # shellcheck disable=SC2086
    expect 0 "$ZKPACK" $args
    [ -s out ] || fail "'$args' printed nothing to test with"
    got=0
    # shellcheck disable=SC2086
    "$ZKPACK" $args >/dev/full 2>err || got=$?
    [ "$got" -eq 1 ] || fail "'$args' into /dev/full exited with $got"
    contains err "zkpack: standard output: cannot write: No space left on device"
done <<'CASES'
ls pkg
ls pkg --long
ls pkg --json
stat pkg
stat pkg --json
verify pkg
verify pkg --json
cat pkg data/ui/a.ini
ls --view -R src
dpack ls a.pak
dpack verify a.pak
extract pkg -C x
CASES

expect 1 "$ZKPACK" extract pkg -C -
contains err "zkpack: -: not a directory to extract to"
[ ! -e ./- ] || fail "extract -C - made a directory '-'"
expect 1 "$ZKPACK" dpack extract a.pak -C -
[ ! -e ./- ] || fail "dpack extract -C - made a directory '-'"
expect 0 "$ZKPACK" extract pkg -C ./-
cmp src/data/ui/a.ini ./-/data/ui/a.ini || fail "extract -C ./- did not write below ./-"
