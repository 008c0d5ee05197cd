# Shared by the zkpack script tests: each runs the installed tool (prefix in $1) in a
# fresh temporary directory.
set -euo pipefail
PREFIX=$(cd "$1" && pwd)
ZKPACK="$PREFIX/bin/zkpack"
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# expect STATUS COMMAND...: runs the command with its output in ./out and ./err and
# fails unless it exits with STATUS.
expect() {
    local want=$1
    shift
    local got=0
    "$@" >out 2>err || got=$?
    if [ "$got" -ne "$want" ]; then
        cat out err >&2
        fail "'$*' exited with $got, expected $want"
    fi
}

# contains FILE TEXT: the file holds the text.
contains() {
    grep -qF -- "$2" "$1" || { cat "$1" >&2; fail "$1 does not contain: $2"; }
}

lacks() {
    if grep -qF -- "$2" "$1"; then
        cat "$1" >&2
        fail "$1 contains: $2"
    fi
}

# make_tree DIR: a small asset tree with a member of two blocks, an empty file, a dot file
# (kept) and a dot directory (left out).
make_tree() {
    mkdir -p "$1/map/sub" "$1/ui" "$1/.svn"
    python3 -c "import random,sys; r=random.Random(7); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(2097153)))" >"$1/map/big.bin"
    printf 'hello\n' >"$1/ui/a.ini"
    printf 'x%.0s' $(seq 1 5000) >"$1/map/sub/rep.txt"
    : >"$1/ui/empty.dat"
    printf 'cfg' >"$1/.cfg"
    printf 'svn' >"$1/.svn/entries"
}

# packed_size PKG NAME: the member's packed size from 'ls --long'.
packed_size() {
    "$ZKPACK" ls "$1" --long | awk -v n="$2" '$4 == n { print $2 }'
}

# block_offsets PKG: one line per member, "NAME OFFSET..." (its blocks' offsets in the data
# file), read from the index by the format's independent reader (PKG without extension).
block_offsets() {
    python3 - "$HERE/../support" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import zpk_format
offsets = {}
_, members, _ = zpk_format.read_package(sys.argv[2], offsets=offsets)
for name in sorted(members):
    print(name, *offsets.get(name, []))
PY
}
