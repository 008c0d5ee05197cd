#!/usr/bin/env bash
# The client's view: ls --view prints each directory with the store that answers each name;
# mount serves the same view read-only through FUSE, and every file reads through the mount
# as ZkFOpen and ZKFRead give it. Where the file system cannot be mounted the mount part is
# skipped, but not in CI (CI set), where FUSE is there and a failed mount fails the test.
. "$(dirname "$0")/lib.sh" "$1"
. "$HERE/pakgame.sh"

LIBRARY=$(find "$PREFIX" -name 'libZkPackage.so' | head -1)
mkdir -p d1/ui d2/ui d2/data/map
printf 'first\n' >d1/ui/a.ini
printf 'second dir wins\n' >d2/ui/a.ini
printf 'only in one\n' >d1/ui/one.ini
printf 'loose map\n' >d2/data/map/loose.txt
make_tree src/data
# A directory whose listing takes the kernel several reads (200 names of 60 bytes).
python3 -c '
import os
os.makedirs("src/data/many")
for i in range(200):
    open("src/data/many/%03d-%s.txt" % (i, "n" * 52), "w").write(str(i))
'
(cd src && "$ZKPACK" create ../d1/assets data >/dev/null)
# Packages whose members cannot be read: x.bin's one block is overwritten, and the second of
# y.bin's two blocks (y.bin is read ahead a block at a time through the mount).
mkdir -p bad/broken bad2/broken && python3 - <<'PY'
import random
r = random.Random(3)
open("bad/broken/x.bin", "wb").write(r.randbytes(40000))
open("bad2/broken/y.bin", "wb").write(r.randbytes(3 << 20))
PY
(cd bad && "$ZKPACK" create ../d1/damaged broken >/dev/null)
(cd bad2 && "$ZKPACK" create ../d1/damaged2 broken >/dev/null)
python3 - <<'PY'
# Each block's stream is as long as its bytes (random bytes do not shrink).
for path, offset in [("d1/damaged.zpd", 32 + 100), ("d1/damaged2.zpd", 32 + (2 << 20) + 100000)]:
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(b"\xff" * 4000)
PY
make_game g
make_archive d1/sounds.wdf ui/boom.wav
VIEW=(--dir1 d1 --dir2 d2 --open assets --open damaged --open damaged2 --open sounds.wdf --game g)

# --- ls --view ---------------------------------------------------------------------------
expect 0 "$ZKPACK" ls --view "${VIEW[@]}" UI
contains out "loose              16  ui/a.ini"
contains out "loose              12  ui/one.ini"
contains out "pak                 8  ui/p.ini"
lacks out "boom.wav"  # the sibling's files are reached by name only
expect 0 "$ZKPACK" ls --view "${VIEW[@]}" -R
contains out "loose               -  data/"
contains out "package       2097153  data/map/big.bin"
contains out "loose              10  data/map/loose.txt"
contains out "package             0  data/ui/empty.dat"
contains out "pak                 9  map/m.txt"
contains out "loose               -  ui/"
expect 1 "$ZKPACK" ls --view "${VIEW[@]}" nothing
contains err "zkpack: nothing: cannot list the directory of the view (ZKPRESULT_NOTFOUND)"

# What ZkFOpen and ZKFRead give for each listed file (and the sibling's one), written below
# ref/; the files that the library refuses to read are named in ref.unreadable.
"$ZKPACK" ls --view "${VIEW[@]}" -R >listing
awk '$2 != "-" { print $3 }' listing >files
echo ui/boom.wav >>files
python3 - "$LIBRARY" files <<'PY'
import ctypes, os, sys
lib = ctypes.CDLL(sys.argv[1])
init, popen, setup = lib._Z14ZkPackagesInitPKcS0_, lib._Z14ZkPackagesOpenPKc, lib._Z15SetupPakManagerPKc
fopen, fread, flen, fclose = lib._Z7ZkFOpenPKcRPv, lib._Z7ZKFReadPvmmS_, lib._Z9ZkFGetLenPv, lib._Z8ZkFClosePv
fopen.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
fread.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
flen.argtypes = [ctypes.c_void_p]
flen.restype = ctypes.c_ulong
fclose.argtypes = [ctypes.c_void_p]
dirs = [ctypes.create_string_buffer(b"d1"), ctypes.create_string_buffer(b"d2")]
init(dirs[0], dirs[1])
for p in (b"assets", b"damaged", b"damaged2", b"sounds.wdf"):
    popen(p)
setup(b"g")
unreadable = []
for name in open(sys.argv[2]).read().split():
    handle = ctypes.c_void_p()
    assert fopen(name.encode(), ctypes.byref(handle)) == 0, name
    length = flen(handle)
    buffer = ctypes.create_string_buffer(max(length, 1))
    got = fread(buffer, 1, length, handle) if length else 0
    fclose(handle)
    if got != length:
        unreadable.append(name)
        continue
    os.makedirs(os.path.dirname("ref/" + name) or "ref", exist_ok=True)
    open("ref/" + name, "wb").write(buffer.raw[:length])
open("ref.unreadable", "w").write("".join(n + "\n" for n in unreadable))
PY
[ "$(echo $(cat ref.unreadable))" = "broken/x.bin broken/y.bin" ] || fail "unreadable through the API: $(cat ref.unreadable)"

# --- mount -------------------------------------------------------------------------------
mkdir mnt
mounted() { grep -q " $WORK/mnt fuse" /proc/mounts; }
cleanup() {
    mounted && fusermount3 -u -z "$WORK/mnt"
    rm -rf "$WORK"
}
trap cleanup EXIT
if ! "$ZKPACK" mount "${VIEW[@]}" mnt >out 2>err; then
    cat out err >&2
    [ -n "${CI:-}" ] && fail "mount failed in CI, where FUSE is available"
    echo "FUSE cannot be mounted here: the mount part is skipped"
    exit 77
fi
mounted || fail "zkpack mount returned, but nothing is mounted at mnt"

# The tree is the listing; sizes and bytes are the API's.
(cd mnt && find . -mindepth 1 | sed 's|^\./||' | sort) >found
sed 's|/$||' <(awk '{ print $3 }' listing) | sort >listed
diff listed found || fail "find over the mount differs from ls --view"
[ -z "$(cd mnt && find . -printf '%i\n' | sort | uniq -d)" ] || fail "two names of the mount share an inode number"
while read -r name; do
    want=$(stat -c %s "ref/$name" 2>/dev/null || echo "")
    if [ "$name" = broken/x.bin ]; then
        [ "$(stat -c %s "mnt/$name")" = 40000 ] || fail "size of $name"
        if cat "mnt/$name" >/dev/null 2>cat.err; then fail "$name read through the mount"; fi
        contains cat.err "Input/output error"
        continue
    fi
    if [ "$name" = broken/y.bin ]; then
        python3 - <<'PY' || fail "reads of broken/y.bin through the mount"
import errno
data = open("bad2/broken/y.bin", "rb").read()
with open("mnt/broken/y.bin", "rb", buffering=0) as f:
    assert f.read(1 << 20) == data[:1 << 20]  # its first block reads
    try:
        f.read()
    except OSError as e:
        assert e.errno == errno.EIO, e
    else:
        raise AssertionError("the damaged block read")
PY
        continue
    fi
    [ "$(stat -c %s "mnt/$name")" = "$want" ] || fail "stat size of $name: $(stat -c %s "mnt/$name"), want $want"
    cmp "ref/$name" "mnt/$name" || fail "bytes of $name differ"
done <files
# Reads at any offset, as the kernel splits them.
python3 - <<'PY'
data = open("ref/data/map/big.bin", "rb").read()
with open("mnt/data/map/big.bin", "rb") as f:
    for offset, size in [(2097100, 100), (5, 70000), (2097152, 1), (2097150, 10)]:
        f.seek(offset)
        got = f.read(size)
        assert got == data[offset:offset + size], (offset, size)
PY

# Several readers at once, each through the whole tree from another place, read what the
# API gives.
python3 - <<'PY' || fail "readers at once through the mount"
import concurrent.futures
names = [n for n in open("files").read().split() if not n.startswith("broken/")]
def check(start):
    for name in names[start:] + names[:start]:
        with open("mnt/" + name, "rb") as f, open("ref/" + name, "rb") as r:
            assert f.read() == r.read(), name
with concurrent.futures.ThreadPoolExecutor(8) as pool:
    list(pool.map(check, range(0, 8 * 13, 13)))
PY

# Every change is refused with EROFS.
python3 - <<'PY'
import errno, os
def refused(what, call):
    try:
        call()
    except OSError as e:
        assert e.errno == errno.EROFS, "%s: %s" % (what, e)
        return
    raise AssertionError(what + " was not refused")
refused("create", lambda: open("mnt/ui/new.ini", "w"))
refused("write", lambda: os.open("mnt/ui/a.ini", os.O_WRONLY))
refused("truncate", lambda: os.truncate("mnt/ui/a.ini", 0))
refused("mkdir", lambda: os.mkdir("mnt/newdir"))
refused("unlink", lambda: os.unlink("mnt/ui/a.ini"))
refused("rename", lambda: os.rename("mnt/ui/a.ini", "mnt/ui/b.ini"))
refused("chmod", lambda: os.chmod("mnt/ui/a.ini", 0o600))
PY

# Loose files that come and go are seen at the next lookup.
printf 'new\n' >d2/ui/new.ini
[ "$(cat mnt/ui/new.ini)" = new ] || fail "a new loose file is not seen"
ls mnt/ui | grep -qx new.ini || fail "a new loose file is not listed"
rm d2/ui/a.ini
[ "$(cat mnt/ui/a.ini)" = first ] || fail "the first directory's file does not answer once the second's is gone"
rm d2/ui/new.ini
[ ! -e mnt/ui/new.ini ] || fail "a removed loose file is still seen"

# A loose file shadows a member of the same name. The kernel may keep what it was told of
# the member for a second; the loose file's bytes and size answer within it, and once the
# loose file is gone the member answers again at once.
mkdir -p d2/data/ui
printf 'loose over the member\n' >d2/data/ui/a.ini
shadowed=
for _ in $(seq 30); do
    [ "$(cat mnt/data/ui/a.ini)" = "loose over the member" ] && { shadowed=1; break; }
    sleep 0.1
done
[ -n "$shadowed" ] || fail "a loose file does not shadow the member within three seconds"
[ "$(stat -c %s mnt/data/ui/a.ini)" = 22 ] || fail "size of the shadowing loose file: $(stat -c %s mnt/data/ui/a.ini)"
rm d2/data/ui/a.ini
[ "$(cat mnt/data/ui/a.ini)" = hello ] || fail "the member does not answer once the loose file is gone"
[ "$(stat -c %s mnt/data/ui/a.ini)" = 6 ] || fail "size of the member once the loose file is gone"

# A directory that only a package holds may be listed again from what the kernel kept of
# it: read several times in a row, each listing (names, kinds, sizes) is the package's. A
# loose directory that comes to stand under its name is listed at the next read, and so is
# its going. The steps follow each other closely (the kernel keeps a listing only while it
# holds its entries, under a second), after a pause that lets what it held of them expire.
awk '$3 ~ /^data\/many\/./ { print $2, $3 }' listing | sed 's|^- \(.*\)/$|dir \1|' | sort >many.listed
[ "$(wc -l <many.listed)" = 200 ] || fail "data/many is not listed whole by ls --view"
python3 - <<'PY' || fail "listings of data/many through the mount"
import os, shutil, time
want = sorted(open("many.listed").read().splitlines())
def listed():
    rows = []
    for entry in os.scandir("mnt/data/many"):
        kind = "dir" if entry.is_dir() else str(entry.stat(follow_symlinks=False).st_size)
        rows.append("%s data/many/%s" % (kind, entry.name))
    return sorted(rows)
time.sleep(1.2)
for n in range(3):
    assert listed() == want, "listing %d differs from ls --view" % n
os.makedirs("d2/data/many")
open("d2/data/many/zz-loose.txt", "w").write("loose\n")
assert listed() == sorted(want + ["6 data/many/zz-loose.txt"]), "a loose file that came is not listed"
shutil.rmtree("d2/data/many")
assert listed() == want, "a loose file that went is still listed"
PY

# In the background the library's debug log is written where it was started: a pak file asked
# in the wrong case is refused by its pack, and the library logs it.
[ ! -e mnt/ui/P.INI ] || fail "a pak file asked in the wrong case is seen"
grep -rqs "ui/P.INI" debug || fail "the library's debug log is not in the working directory"

expect 0 fusermount3 -u "$WORK/mnt"
mounted && fail "still mounted after fusermount3 -u"

# In the foreground a signal ends the mount cleanly.
for signal in TERM INT; do
    "$ZKPACK" mount -f "${VIEW[@]}" mnt >out 2>err &
    pid=$!
    for _ in $(seq 50); do mounted && break; sleep 0.1; done
    mounted || fail "the foreground mount did not come up"
    [ "$(cat mnt/ui/one.ini)" = "only in one" ] || fail "read through the foreground mount"
    # Requests are served on several threads: the first one started a second worker.
    threads=$(ls "/proc/$pid/task" | wc -l)
    [ "$threads" -ge 3 ] || fail "the mount serves with $threads threads"
    kill -"$signal" "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "zkpack mount -f did not end on SIG$signal"; }
    status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || { cat err >&2; fail "zkpack mount -f exited with $status on SIG$signal"; }
    mounted && fail "still mounted after SIG$signal"
done
# With --record the names opened through the mount are listed once each, normalised, in the
# order of their first open, complete when the mount ends; directories, files only looked up
# and names that do not open are not listed. A list that cannot be created stops the mount.
expect 1 "$ZKPACK" mount --record nodir/reads.txt "${VIEW[@]}" mnt
contains err "cannot create the list of reads"
mounted && fail "mounted although the list could not be created"
"$ZKPACK" mount -f --record reads.txt "${VIEW[@]}" mnt >out 2>err &
pid=$!
for _ in $(seq 50); do mounted && break; sleep 0.1; done
mounted || fail "the recording mount did not come up"
cat mnt/data/map/sub/rep.txt mnt/ui/One.INI mnt/data/map/sub/rep.txt mnt/ui/a.ini >/dev/null
[ ! -e mnt/ui/none.ini ] || fail "a missing file is seen"
ls -l mnt/data/map >/dev/null
stat mnt/data/ui/a.ini >/dev/null  # looked up, never opened
cat mnt/data/map/big.bin mnt/ui/one.ini >/dev/null
expect 0 fusermount3 -u "$WORK/mnt"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || { cat err >&2; fail "the recording mount exited with $status"; }
printf '%s\n' data/map/sub/rep.txt ui/one.ini ui/a.ini data/map/big.bin >want.reads
diff want.reads reads.txt || fail "the list of reads through the mount"

echo "view: ok"
