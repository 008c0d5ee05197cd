#!/usr/bin/env bash
# Trees that break naive archivers, given to create and add: each case says the exit status,
# the message and what the package holds afterwards. Files are changed while zkpack reads
# them by a preloaded shim ($2, change_hook.c) that acts when a chosen file is opened.
. "$(dirname "$0")/lib.sh" "$1"
HOOK=$2

zk() { timeout 120 "$ZKPACK" "$@"; }
# changed HOW AT FILE ARGS...: zkpack, with FILE (or AT itself when FILE is empty) changed by
# HOW the moment a path ending in AT is opened for reading.
changed() {
    local how=$1 at=$2 file=$3
    shift 3
    ZKTEST_CHANGE=$how ZKTEST_CHANGE_AT=$at ZKTEST_CHANGE_FILE=$file LD_PRELOAD=$HOOK zk "$@"
}
random_file() { head -c "$2" /dev/urandom >"$1"; }

# The cases: set up t/ (and anything else), then row checks the command.
setup_fifo() { mkfifo t/p; }
setup_socket() { python3 -c "import socket; socket.socket(socket.AF_UNIX).bind('t/s')"; }
setup_device() { :; }
setup_loop() { mkdir t/sub; echo b >t/sub/b.txt; ln -s .. t/sub/loop; }
setup_follow() { setup_loop; mkdir -p e; echo x >e/x.txt; ln -s ../../e t/sub/ext; }
setup_grows() { random_file t/a.txt 3000000; cp t/a.txt a.orig; echo b >t/b.txt; }
setup_shrinks() { setup_grows; }
setup_rewritten() { setup_grows; }
setup_vanishes() { setup_grows; echo c >t/c.txt; }
setup_vanishes_late() { setup_grows; random_file t/b.bin 12000000; echo e >t/e.txt; }
setup_dotslash() { mkdir t/sub; echo b >t/sub/b.txt; }
setup_dotdot() { :; }
setup_absolute() { setup_dotslash; }
setup_huge() { truncate -s $((4 * 1024 * 1024 * 1024 + 1)) t/huge; }
setup_huge_in_tree() { setup_huge; }
setup_base() { mkdir -p x1/ui; echo f >x1/ui/f.mdl; }

abs=$(printf '%s' "${WORK#/}" | tr 'A-Z' 'a-z')

# row CASE STATUS MESSAGE MEMBERS COMMAND...: after setup_CASE in a fresh t/ (with t/a.txt),
# the command exits with STATUS, its standard error holds MESSAGE (none at all when it is
# empty; it is kept in row.err), and pk/p lists exactly MEMBERS (space-separated; "-": no package was written).
row() {
    local name=$1 status=$2 message=$3 members=$4
    shift 4
    rm -rf t pk e x1 && mkdir t pk && echo a >t/a.txt
    "setup_$name"
    expect "$status" "$@"
    cp err row.err
    if [ -n "$message" ]; then contains err "$message"; else [ ! -s err ] || fail "$name: $(cat err)"; fi
    if [ "$members" = - ]; then
        [ -z "$(ls pk)" ] || fail "$name: files left in pk: $(ls pk)"
        return
    fi
    "$ZKPACK" ls pk/p >got || fail "$name: no package"
    tr ' ' '\n' <<<"$members" >want
    cmp -s got want || fail "$name: members $(tr '\n' ' ' <got), expected $members"
    expect 0 "$ZKPACK" verify pk/p
}

row fifo 0 "t/p: a FIFO, not a regular file; skipped" "t/a.txt" zk create pk/p t
row socket 0 "t/s: a socket, not a regular file; skipped" "t/a.txt" zk create pk/p t
row device 0 "/dev/null: a device, not a regular file; skipped" "t/a.txt" zk create pk/p t /dev/null
row loop 0 "t/sub/loop: a symbolic link to a directory; not followed (--follow follows it)" \
    "t/a.txt t/sub/b.txt" zk create pk/p t
row follow 0 "t/sub/loop: a directory that holds itself (a file system loop); skipped" \
    "t/a.txt t/sub/b.txt t/sub/ext/x.txt" zk create pk/p --follow t
row grows 1 "t/a.txt: file changed as we read it" "t/a.txt t/b.txt" changed grow t/a.txt "" create pk/p t
"$ZKPACK" cat pk/p t/a.txt | cmp -s - a.orig || fail "the grown file is not stored at the length it had"
row shrinks 1 "t/a.txt: file changed as we read it; not added" "t/b.txt" \
    changed shrink t/a.txt "" create pk/p t
row rewritten 1 "t/a.txt: file changed as we read it" "t/a.txt t/b.txt" \
    changed rewrite t/a.txt "" create pk/p t
# On one worker the files are read one after the other: b.txt is gone before its turn.
row vanishes 1 "t/b.txt: file removed before we read it; not added" "t/a.txt t/c.txt" \
    changed remove t/a.txt t/b.txt create -j 1 pk/p t
# Workers read ahead by at most workers + 2 blocks' worth of bytes: with two, e.txt comes
# after the 12 MB of b.bin, which cannot all be read before a.txt is stored.
row vanishes_late 1 "t/e.txt: file removed before we read it; not added" "t/a.txt t/b.bin t/b.txt" \
    changed remove t/a.txt t/e.txt create -j 2 pk/p t
row dotslash 0 "" "t/a.txt t/sub/b.txt" zk create pk/p ./t/./a.txt .//t/sub/
row dotslash 0 "" "a.txt sub/b.txt" zk create pk/p -C t .
row dotdot 1 "t/../t: a member name may not hold \"..\"" - zk create pk/p t/../t
row absolute 0 "removing leading '/' from member names" "$abs/t/a.txt $abs/t/sub/b.txt" \
    zk create pk/p "$WORK/t/a.txt" "$WORK/t/sub"
[ "$(grep -c "removing leading" row.err)" -eq 1 ] || fail "the leading '/' is not reported once"
row huge 1 "t/huge: 4294967297 bytes, more than a member can hold (4294967295 bytes, 4 GiB - 1); nothing added" \
    - zk create pk/p t/a.txt t/huge
row huge_in_tree 1 "t/huge: 4294967297 bytes, more than a member can hold" - zk create pk/p t
row base 0 "" "ui/f.mdl" zk create pk/p -C x1 ui/f.mdl
[ ! -e x1/pk ] && [ ! -e x1/debug ] || fail "-C moved the package or the log"

# The same checks on add: a package that stays as it was when the add is refused.
rm -rf t pk x1 && mkdir t pk x1 && echo a >t/a.txt && (cd x1 && mkdir ui && echo f >ui/f.mdl)
expect 0 "$ZKPACK" create pk/p t
expect 0 "$ZKPACK" add pk/p -C x1 ui/f.mdl ui
"$ZKPACK" ls pk/p >got
printf 't/a.txt\nui/f.mdl\n' | cmp -s got - || fail "add -C named $(cat got)"
setup_huge
cp pk/p.zpd before.zpd
expect 1 "$ZKPACK" add pk/p t
contains err "t/huge: 4294967297 bytes, more than a member can hold"
cmp -s pk/p.zpd before.zpd || fail "a refused add changed the data file"
rm t/huge

# A data file near the limit of what block offsets address: the add names the limit and the
# data file keeps its length.
random_file t/r.bin 1048576
truncate -s $((2147483647 - 100000)) pk/p.zpd
length=$(stat -c %s pk/p.zpd)
expect 1 "$ZKPACK" add pk/p t/r.bin
contains err "t/r.bin: cannot add it to pk/p.zpi: the data file would pass 2147483647 bytes (2 GiB - 1)"
[ "$(stat -c %s pk/p.zpd)" -eq "$length" ] || fail "the failed add left bytes in the data file"
expect 0 "$ZKPACK" ls pk/p
lacks out t/r.bin

# One tree, listed in another order by another file system (tmpfs lists newest first), builds
# to the same bytes.
rm -rf pk && mkdir pk tree
for d in zeta alpha Mid; do
    mkdir -p "tree/$d/in"
    for f in 9 1 B a 5; do printf '%s/%s\n' "$d" "$f" >"tree/$d/$f"; printf 'in %s\n' "$f" >"tree/$d/in/$f.txt"; done
done
expect 0 "$ZKPACK" create pk/a -C . tree
if mkdir mnt && mount -t tmpfs -o size=4m tmpfs mnt 2>/dev/null; then
    trap 'umount "$WORK/mnt" 2>/dev/null; rm -rf "$WORK"' EXIT
    cp -r tree mnt/
    expect 0 "$ZKPACK" create pk/b -C mnt tree
    cmp pk/a.zpd pk/b.zpd && cmp pk/a.zpi pk/b.zpi || fail "the tmpfs copy builds to other bytes"
else
    echo "SKIP: no tmpfs could be mounted (needs root): the copy on another file system was not built"
fi
# Members go into the data file in name order: a compaction (which writes them so) changes nothing.
cp pk/a.zpd fresh.zpd
expect 0 "$ZKPACK" compact pk/a
cmp -s fresh.zpd pk/a.zpd || fail "a fresh build is not in name order"
echo "hostile trees: all cases passed"
