#!/usr/bin/env bash
# Usage errors exit with 2 and say so; --help exits with 0; reported failures exit with 1
# and name the file and the result.
. "$(dirname "$0")/lib.sh" "$1"

while IFS='|' read -r args message; do
    # shellcheck disable=SC2086
    expect 2 "$ZKPACK" $args
    contains err "$message"
done <<'CASES'
|Usage: zkpack COMMAND
frobnicate|unknown command 'frobnicate'
create pkg|missing arguments
ls|missing arguments
ls --view a b|too many arguments
ls pkg --bogus|unknown option --bogus
ls pkg --long=yes|option --long takes no value
extract pkg -C|option -C needs a value
cat pkg|missing arguments
resolve --dir1 d|missing arguments
dpack|Usage: zkpack dpack COMMAND
dpack frobnicate|unknown command 'frobnicate'
dpack verify|missing arguments
CASES

for command in create add rm ls cat extract compact stat verify paks resolve \
    "dpack create" "dpack ls" "dpack cat" "dpack extract" "dpack verify"; do
    # shellcheck disable=SC2086
    expect 0 "$ZKPACK" $command --help
    contains out "Usage: zkpack $command "
done
expect 0 "$ZKPACK" --help
contains out "verify"

while IFS='|' read -r args message; do
    # shellcheck disable=SC2086
    expect 1 "$ZKPACK" $args
    contains err "$message"
done <<'CASES'
ls nothere|zkpack: ./nothere.zpi: the index file cannot be read (ZKPRESULT_OPENFAILED)
cat nothere x|zkpack: ./nothere.zpi: cannot open the package (ZKPRESULT_OPENFAILED)
add nothere .|zkpack: ./nothere.zpi: cannot open the package (ZKPRESULT_OPENFAILED)
create pkg nosuchfile|zkpack: nosuchfile: no such file or directory
dpack ls nothere.pak|zkpack: nothere.pak: cannot open the data pack (ZKPRESULT_OPENFAILED)
CASES
[ ! -e pkg.zpi ] && [ ! -e pkg.zpd ] || fail "a failed create left a package"
