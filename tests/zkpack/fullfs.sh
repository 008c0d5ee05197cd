#!/usr/bin/env bash
# Packages on a file system that fills up, and on one that is read-only (small tmpfs mounts
# in the temporary directory; skipped when they cannot be mounted, which needs root): the
# exit status, the message with the system's reason, and what the package holds afterwards.
. "$(dirname "$0")/lib.sh" "$1"

mkdir small ro t
if ! mount -t tmpfs -o size=512k tmpfs small 2>/dev/null; then
    echo "SKIP: cannot mount a small tmpfs here (needs root)"
    exit 77
fi
trap 'umount "$WORK/small" 2>/dev/null; umount "$WORK/ro" 2>/dev/null; rm -rf "$WORK"' EXIT
head -c 2000000 /dev/urandom >t/big.bin
echo a >t/a.txt

# add: the failed add's bytes do not stay at the end of the data file, the package still
# reads, and compact (which needs room for a copy) works.
expect 0 "$ZKPACK" create small/p t/a.txt
length=$(stat -c %s small/p.zpd)
expect 1 "$ZKPACK" add small/p t/big.bin
contains err "t/big.bin: cannot add it to small/p.zpi: No space left on device (ZKPRESULT_COMPRESSFAILED)"
[ "$(stat -c %s small/p.zpd)" -eq "$length" ] || fail "the failed add left $(($(stat -c %s small/p.zpd) - length)) bytes"
expect 0 "$ZKPACK" ls small/p
[ "$(cat out)" = t/a.txt ] || fail "after the failed add the package lists $(cat out)"
expect 0 "$ZKPACK" verify small/p
expect 0 "$ZKPACK" compact small/p
expect 0 "$ZKPACK" cat small/p t/a.txt
contains out a

# create: the message names the package and the reason; no file of the new package stays.
expect 1 "$ZKPACK" create small/q t/a.txt t/big.bin
contains err "cannot add it to small/q.zpi: No space left on device"
[ "$(ls small)" = "$(printf 'p.zpd\np.zpi')" ] || fail "create left files: $(ls small)"


# A compaction that finds no room for its copy says why and leaves the package as it was.
head -c 150000 /dev/urandom >t/mid.bin
expect 0 "$ZKPACK" add small/p t/mid.bin
expect 0 "$ZKPACK" rm small/p t/a.txt
head -c $(($(df --output=avail -B1 small | tail -1) - 20000)) /dev/zero >small/filler 2>/dev/null || true
cp small/p.zpd before.zpd
expect 1 "$ZKPACK" compact small/p
contains err "No space left on device"
cmp -s small/p.zpd before.zpd || fail "the failed compaction changed the data file"
expect 0 "$ZKPACK" verify small/p
rm small/filler

# A read-only target: create fails at once, naming the package and the reason.
mount -t tmpfs -o size=64k,ro tmpfs ro
expect 1 "$ZKPACK" create ro/p t/a.txt
contains err "zkpack: ro/p.zpi: cannot create the package: Read-only file system (ZKPRESULT_OPENFAILED)"
[ -z "$(ls ro)" ] || fail "files in the read-only target: $(ls ro)"
echo "full and read-only file systems: all cases passed"
