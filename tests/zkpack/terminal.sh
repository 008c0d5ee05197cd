#!/usr/bin/env bash
# On a terminal the progress bar is drawn on standard error and cleared before the
# summary; off a terminal only the summary appears (checked by the other scripts).
. "$(dirname "$0")/lib.sh" "$1"
command -v script >/dev/null || exit 77  # no way to give the tool a terminal here

make_tree src/data
cd src
script -qec "'$ZKPACK' create ../pack data" /dev/null >../tty.out || fail "create on a terminal failed"
cd ..
grep -q '\[#* *\] *[0-9]*% [0-9]*/5 files' tty.out || { cat -v tty.out >&2; fail "no progress bar"; }
grep -q $'\r\033\\[K' tty.out || { cat -v tty.out >&2; fail "the bar is not cleared"; }
contains tty.out "created ../pack.zpi: 5 files"
expect 0 "$ZKPACK" verify pack

# The bar fits the terminal's width (it never reaches the last column, so it never wraps),
# and inside a large file it moves by the bytes written: a redraw while the one file is
# still being added shows a share between 0 and 100%. One job: on many cores the workers
# compress the whole file between two redraws.
mkdir -p large
python3 -c "import random,sys; sys.stdout.buffer.write(random.Random(5).randbytes(128 << 20))" >large/r.bin
for columns in 40 50 80; do
    script -qec "stty cols $columns; '$ZKPACK' create -j 1 large$columns large" /dev/null >tty.out ||
        fail "create on a terminal of $columns columns failed"
    tr '\r' '\n' <tty.out | sed 's/\x1b\[K//g' | grep -v '^created ' >lines
    awk -v c="$columns" 'length($0) >= c { print; bad = 1 } END { exit bad }' lines ||
        fail "a line of the bar is $columns columns or wider"
done
grep -Eq '^\[#* *\] +([1-9]|[1-9][0-9])% 0/1 file ' lines ||
    { cat lines >&2; fail "the bar did not move inside the large file"; }
expect 0 "$ZKPACK" verify large80
rm -rf large large*.zp?
