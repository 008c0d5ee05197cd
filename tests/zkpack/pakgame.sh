# make_game DIR: a game directory made by zkpack paks build with three paks in its category
# index, two of them on disk and named in the download list (the third taken away again).
make_game() {
    local game=$1
    mkdir -p paksrc/ui paksrc/map paksrc/snd
    printf 'pak ini\n' >paksrc/ui/p.ini
    printf 'second\n' >paksrc/ui/q.ini
    printf 'map data\n' >paksrc/map/m.txt
    printf 'sound\n' >paksrc/snd/s.wav
    printf 'category 7\npak a01.pak\nui\npak a02.pak\nmap\npak a03.pak\nsnd/s.wav\n' >paksrc/layout.txt
    "$ZKPACK" paks build "$game" paksrc/layout.txt -j 2 >/dev/null
    rm "$game/pak/a03.pak"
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
