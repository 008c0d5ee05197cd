"""An independent reader and writer of the package format (".zpi" index, ".zpd" data).

Used to check that packages written by the library read back here, and that packages
written here read back through the library. Standard library only.
"""
import struct
import zlib

MAGIC = b"CobaltrixDatPkg\0"
BLOCK = 0x200000
PACKED_MAX = 0x210000


class FormatError(Exception):
    pass


def _take(buf, pos, size):
    if pos + size > len(buf):
        raise FormatError("index cut short at %d" % pos)
    return buf[pos:pos + size], pos + size


def _inflate(stream, size):
    return zlib.decompress(stream)


def read_package(base, decompress=_inflate, offsets=None):
    """Returns (header words, {name: bytes}, [(size, offset)]) of base.zpi / base.zpd.

    decompress(stream, unpacked size) inflates each block (zlib by default); offsets, when
    given, is a dict that receives each member's block offsets as {name: [offset, ...]}."""
    with open(base + ".zpi", "rb") as f:
        index = f.read()
    with open(base + ".zpd", "rb") as f:
        data = f.read()
    head, pos = _take(index, 0, 48)
    if head[:16] != MAGIC:
        raise FormatError("magic")
    words = struct.unpack("<8I", head[16:])
    header_size, count, area, free_count = words[4:]
    if header_size != 48:
        raise FormatError("header size %d" % header_size)
    if data[:32] != head[:32]:
        raise FormatError("data header differs from the index header")
    members, names, area_seen = {}, [], 0
    for _ in range(count):
        length, pos = _take(index, pos, 1)
        if length[0] == 0:
            raise FormatError("empty name")
        name, pos = _take(index, pos, length[0])
        fixed, pos = _take(index, pos, 10)
        blocks, unpacked, packed = struct.unpack("<hII", fixed)
        if blocks < 0:
            raise FormatError("negative block count")
        content, packed_seen = bytearray(), 0
        for _ in range(blocks):
            record, pos = _take(index, pos, 12)
            stored, size, offset = struct.unpack("<3I", record)
            if stored > PACKED_MAX or size > BLOCK or offset + stored > len(data):
                raise FormatError("block record of %r" % name)
            if offsets is not None:
                offsets.setdefault(name.decode("latin-1"), []).append(offset)
            piece = decompress(data[offset:offset + stored], size)
            if len(piece) != size:
                raise FormatError("block of %r inflates to %d" % (name, len(piece)))
            content += piece
            packed_seen += stored
        if len(content) != unpacked or packed_seen != packed:
            raise FormatError("sizes of %r" % name)
        area_seen += 11 + len(name) + 12 * blocks
        names.append(name)
        members[name.decode("latin-1")] = bytes(content)
    if names != sorted(names):
        raise FormatError("entries not in ascending name order")
    if area_seen != area:
        raise FormatError("entry area size %d, records take %d" % (area, area_seen))
    free = []
    for _ in range(free_count):
        record, pos = _take(index, pos, 8)
        free.append(struct.unpack("<2I", record))
    if pos != len(index):
        raise FormatError("bytes after the free records")
    return words, members, free


def write_package(base, members, level=3, dead_span=b"", compress=zlib.compress):
    """Writes members ({name: bytes}, names already normalised) as base.zpi / base.zpd,
    each block compressed by compress(bytes, level) (zlib by default).

    dead_span, if given, is written first in the data file and listed as a free span."""
    head32 = MAGIC + struct.pack("<4I", 1000, 0, 1, level)
    data = bytearray(head32)
    free = []
    if dead_span:
        free.append((len(dead_span), len(data)))
        data += dead_span
    entries = bytearray()
    for name in sorted(members, key=lambda n: n.encode("latin-1")):
        content = members[name]
        raw = name.encode("latin-1")
        records, packed = bytearray(), 0
        for start in range(0, len(content), BLOCK):
            piece = content[start:start + BLOCK]
            stream = compress(piece, level)
            records += struct.pack("<3I", len(stream), len(piece), len(data))
            data += stream
            packed += len(stream)
        blocks = len(records) // 12
        entries += bytes([len(raw)]) + raw + struct.pack("<hII", blocks, len(content), packed)
        entries += records
    index = head32 + struct.pack("<4I", 48, len(members), len(entries), len(free))
    index += entries + b"".join(struct.pack("<2I", s, o) for s, o in free)
    with open(base + ".zpd", "wb") as f:
        f.write(data)
    with open(base + ".zpi", "wb") as f:
        f.write(index)
