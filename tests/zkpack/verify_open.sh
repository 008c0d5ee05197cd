#!/usr/bin/env bash
# verify judges a package as the library's open finds it, a waiting index included, and
# changes nothing on disk; no record makes it take more memory than a block's limit.
. "$(dirname "$0")/lib.sh" "$1"

mkdir -p src/data
printf 'alpha %.0s' $(seq 1 400) >src/data/a.txt
head -c 900 /dev/urandom >src/data/b.bin
printf 'gamma' >src/data/c.txt
cd src
"$ZKPACK" create ../p data >/dev/null
"$ZKPACK" rm ../p data/b.bin >/dev/null
cd ..
cp p.zpi old.zpi
cp p.zpd old.zpd
"$ZKPACK" compact p >/dev/null
cp p.zpi compacted.zpi
cp p.zpd compacted.zpd

# The states a compaction's final step passes through, as files beside the package, with
# the index the open uses and the free spans stat finds there (stat and verify both read
# what the open would, and change nothing):
#   name            index         data          waiting index  data copy      open uses  spans
while read -r state index data waiting copy uses spans; do
    rm -f p.zpi p.zpd p.zpi.NEW p.zpd.NEW
    cp "$index" p.zpi
    cp "$data" p.zpd
    [ "$waiting" = - ] || cp "$waiting" p.zpi.NEW
    [ "$copy" = - ] || cp "$copy" p.zpd.NEW
    before=$(ls -l --time-style=+%s.%N p.* | sort; cat p.* | md5sum)
    expect 0 "$ZKPACK" stat p
    contains out "in $spans span"
    expect 0 "$ZKPACK" verify p --json  # the notes leave the JSON view alone
    python3 -c "import json; assert json.load(open('out'))['ok']" || fail "$state: verify --json"
    expect 0 "$ZKPACK" verify p
    after=$(ls -l --time-style=+%s.%N p.* | sort; cat p.* | md5sum)
    [ "$before" = "$after" ] || fail "$state: verify changed the files"
    case $uses in
    waiting)
        contains err "./p.zpi.NEW: an interrupted compaction is waiting"
        contains out "./p.zpi.NEW: OK, 2 members, 2 blocks, 0 free spans" ;;
    current)
        contains out "./p.zpi: OK, 2 members"
        lacks err "is waiting" ;;
    esac
    # The library agrees: the open finishes the step, and every member reads.
    expect 0 "$ZKPACK" cat p data/a.txt
    cmp out src/data/a.txt || fail "$state: data/a.txt reads other bytes"
    expect 0 "$ZKPACK" verify p
    lacks err waiting
done <<'STATES'
data-replaced   old.zpi       compacted.zpd compacted.zpi  -              waiting    0
index-written   old.zpi       old.zpd       compacted.zpi  compacted.zpd  current    1
stray-index     compacted.zpi compacted.zpd old.zpi        -              current    0
STATES

# A 72-byte index whose one block claims 4,294,967,295 bytes: the fault is reported, and
# checking the stream takes no more than a block's limit (under a cap of 1 GiB of address
# space where the tool runs under one, which a sanitizer's does not).
printf abcdefghij >m
"$ZKPACK" create q m >/dev/null
[ "$(stat -c %s q.zpi)" -eq 72 ] || fail "unexpected fixture layout"
python3 - <<'PY'
import struct
index = bytearray(open("q.zpi", "rb").read())
index[52:56] = struct.pack("<I", 0xFFFFFFFF)  # the member's size
index[64:68] = struct.pack("<I", 0xFFFFFFFF)  # its block's
open("q.zpi", "wb").write(index)
PY
capped() {
    if (ulimit -v 1048576 && "$ZKPACK" --version) >/dev/null 2>&1; then
        (ulimit -v 1048576 && exec "$@")
    else
        "$@"
    fi
}
expect 1 capped "$ZKPACK" verify q
contains err "block 0 of m: holds 4294967295 bytes, blocks hold 2097152"
contains err "block 0 of m: inflates to 10 bytes, its record says 4294967295"
