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
