#!/usr/bin/env bash
# resolve looks names up as a client does: loose files (second directory first), then the
# opened packages, then the ready paks; it prints the length, CRC-32 and the store.
. "$(dirname "$0")/lib.sh" "$1"
. "$HERE/pakgame.sh"

crc() { python3 -c "import sys, zlib; print('%08x' % zlib.crc32(open(sys.argv[1], 'rb').read()))" "$1"; }

mkdir -p d1/ui d2/ui
printf 'first\n' >d1/ui/a.ini
printf 'second dir wins\n' >d2/ui/a.ini
printf 'only in one\n' >d1/ui/one.ini
make_tree src/data
(cd src && "$ZKPACK" create ../d1/assets data >/dev/null)
make_game g
make_archive d1/sounds.wdf snd/boom.wav
python3 -c 'import struct; open("d1/broken.wdf", "wb").write(b"ZWDF" + struct.pack("<I", 5))'

expect 0 "$ZKPACK" resolve --dir1 d1 --dir2 d2 --open assets --open sounds.wdf --game g \
    ui/a.ini UI\\ONE.INI data/map/big.bin ui/p.ini snd/boom.wav
contains out "ui/a.ini: 16 bytes, crc32 $(crc d2/ui/a.ini), from loose file d2/ui/a.ini"
contains out "UI\\ONE.INI: 12 bytes, crc32 $(crc d1/ui/one.ini), from loose file d1/ui/one.ini"
contains out "data/map/big.bin: 2097153 bytes, crc32 $(crc src/data/map/big.bin), from package assets"
contains out "ui/p.ini: 8 bytes, crc32 $(crc paksrc/ui/p.ini), from pak a01.pak"
contains out "snd/boom.wav: 5 bytes, crc32 $(printf 'boom\n' >boom && crc boom), from sibling library"

expect 1 "$ZKPACK" resolve --dir1 d1 nothere.txt ui/a.ini
contains err "zkpack: nothere.txt: no store has it (ZKPRESULT_NOTFOUND)"
contains out "ui/a.ini: 6 bytes"

expect 1 "$ZKPACK" resolve --dir1 d1 --open broken.wdf ui/a.ini
contains err "zkpack: broken.wdf: cannot open the archive (ZKPRESULT_BADFORMAT)"
