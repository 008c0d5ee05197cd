#!/usr/bin/env bash
# Option parsing, the same for every command: bundled short flags, a short option's value
# attached or apart, --opt=value and --opt value (or an unambiguous abbreviation), options
# after operands, "--" before an operand that begins with '-', and the common options
# -q, -v, -h and -V.
. "$(dirname "$0")/lib.sh" "$1"

mkdir -p t/sub
printf 'one\n' >t/a.txt
printf 'two\n' >t/sub/b.txt
printf 'dash\n' >-dash.txt
expect 0 "$ZKPACK" create pkg t
expect 0 "$ZKPACK" add pkg -- -dash.txt
expect 0 "$ZKPACK" cat pkg -- -dash.txt
[ "$(cat out)" = dash ] || fail "-- did not end the options"

# args | where the files land (extract's -C in each spelling)
while IFS='|' read -r args where; do
    rm -rf "$where"
    # shellcheck disable=SC2086
    expect 0 "$ZKPACK" extract $args
    cmp t/sub/b.txt "$where/t/sub/b.txt" || fail "'extract $args' did not write below $where"
done <<'CASES'
pkg -C apart|apart
pkg -Cjoined|joined
pkg --directory=long|long
pkg --directory longapart|longapart
pkg --dir=abbrev|abbrev
-C before pkg|before
-qCbundled pkg|bundled
CASES

# Bundled flags give what the flags give apart.
expect 0 "$ZKPACK" ls --view -R t
cp out apart.out
expect 0 "$ZKPACK" ls --view -qR t
cmp apart.out out || fail "-qR lists otherwise than -R"
contains out "t/sub/b.txt"

# -q drops the summary, -v names each file, in both orders with the operands.
expect 0 "$ZKPACK" create -q quiet t
[ ! -s out ] || fail "create -q printed: $(cat out)"
expect 0 "$ZKPACK" create verbose t --verbose
contains out "t/a.txt"
contains out "t/sub/b.txt"
contains out "created ./verbose.zpi: 2 files"
expect 0 "$ZKPACK" extract -v pkg -C v
contains out "t/sub/b.txt"
expect 0 "$ZKPACK" verify -q pkg
[ ! -s out ] || fail "verify -q printed: $(cat out)"

for args in -V --version "ls -V" "dpack verify --version" "dpack -V"; do
    # shellcheck disable=SC2086
    expect 0 "$ZKPACK" $args
    contains out "zkpack (ZkPackage) "
done
expect 0 "$ZKPACK" stat -h
contains out "Usage: zkpack stat PKG"
contains out "-q/--quiet"

# args | the usage error
while IFS='|' read -r args message; do
    # shellcheck disable=SC2086
    expect 2 "$ZKPACK" $args
    contains err "$message"
done <<'CASES'
ls --view -Rx|unknown option -x
ls pkg --bogus=1|unknown option --bogus
ls pkg --quiet=1|option --quiet takes no value
extract pkg --directory|option --directory needs a value
ls pkg -q -v|-q and -v cannot be combined
ls --view --dir|ambiguous option --dir (--dir1, --dir2)
CASES
