# make_game DIR: a game directory with three paks in its category index, two of them on
# disk (data packs made by zkpack) and named in the download list.
make_game() {
    local game=$1
    mkdir -p "$game/pak" "$game/PXCategroy" paksrc/ui paksrc/map
    printf 'pak ini\n' >paksrc/ui/p.ini
    printf 'second\n' >paksrc/ui/q.ini
    printf 'map data\n' >paksrc/map/m.txt
    (cd paksrc && "$ZKPACK" dpack create "../$game/pak/a01.pak" ui >/dev/null &&
        "$ZKPACK" dpack create "../$game/pak/a02.pak" map >/dev/null)
    python3 - "$game/PXCategroy/pak_index.dat" "$(find "$PREFIX" -name 'libZkPackage.so' | head -1)" <<'PY'
import ctypes, struct, sys
path, library = sys.argv[1], sys.argv[2]
name_hash = ctypes.CDLL(library)._Z12FileNameHashPKc  # FileNameHash(const char*)
name_hash.restype = ctypes.c_uint
name_hash.argtypes = [ctypes.c_char_p]
paks = [("a01.pak", ["ui/p.ini", "ui/q.ini"]), ("a02.pak", ["map/m.txt"]), ("a03.pak", ["snd/s.wav"])]
body = struct.pack("<II", 7, len(paks))
for pak, files in paks:
    body += pak.encode() + b"\0" + struct.pack("<III", 0, 0, len(files))
    for f in files:
        body += f.encode() + b"\0" + struct.pack("<I", name_hash(f.encode()))
head = struct.pack("<IIII", 16 + len(body), 1, 1, len(paks))
open(path, "wb").write(head + body)
PY
    printf 'a01.pak[1]\nnotes.txt[2]\na02.pak[3]\n' >"$game/pak/localdownloadlist.dat"
}

# make_archive FILE MEMBER: an archive of the sibling library holding MEMBER with the bytes
# "boom\n": "ZWDF", member count, then name length (2 bytes), name, offset and size of each
# member, then the members' bytes.
make_archive() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
body = b"boom\n"
name = sys.argv[2].encode()
table = b"ZWDF" + struct.pack("<I", 1) + struct.pack("<H", len(name)) + name
table += struct.pack("<II", len(table) + 8, len(body))
open(sys.argv[1], "wb").write(table + body)
PY
}
