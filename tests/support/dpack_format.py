#!/usr/bin/env python3
"""An independent reader and writer of the data pack format, and a check that the library
agrees with it in both directions.

A pack is a 32-byte head (16 reserved bytes, formatTag, reserved, dataSize, fileCount; all
little-endian uint32), one record per file (name length byte, name, size, packedSize, offset)
and the data area of zlib streams; offsets count from the start of the data area and the
file ends exactly where the data area does.

    dpack_format.py [--streams STREAM_TOOL] [RUNNER...] <datapack_tool>
    (RUNNER: e.g. the emulator of a cross build; with STREAM_TOOL the library's pack is also
    read with zlib and libdeflate directly, and packs whose streams each of them made are
    read through the library)
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import streams  # noqa: E402

HEAD = struct.Struct("<16sIIII")
INFO = struct.Struct("<III")


class PackError(ValueError):
    pass


def parse_pack(data):
    """The head fields and the records (name, size, packedSize, offset) in table order."""
    if len(data) < HEAD.size:
        raise PackError("head cut short")
    reserved, tag, reserved2, data_size, count = HEAD.unpack_from(data, 0)
    pos = HEAD.size
    records = []
    for _ in range(count):
        if pos >= len(data):
            raise PackError("table cut short")
        n = data[pos]
        if pos + 1 + n + INFO.size > len(data):
            raise PackError("table cut short")
        name = data[pos + 1:pos + 1 + n]
        size, packed, offset = INFO.unpack_from(data, pos + 1 + n)
        records.append((name, size, packed, offset))
        pos += 1 + n + INFO.size
    if len(data) != pos + data_size:
        raise PackError("length %d is not %d" % (len(data), pos + data_size))
    head = {"reserved": reserved, "formatTag": tag, "reserved2": reserved2,
            "dataSize": data_size, "fileCount": count, "dataStart": pos}
    return head, records


def _inflate(stream, size):
    return zlib.decompress(stream)


def read_pack(path, decompress=_inflate):
    """{name: content}; a name met twice keeps the later record. decompress(stream, size)
    inflates each file (zlib by default)."""
    with open(path, "rb") as f:
        data = f.read()
    head, records = parse_pack(data)
    start = head["dataStart"]
    files = {}
    for name, size, packed, offset in records:
        if size == 0:
            files[name] = b""
            continue
        if offset + packed > head["dataSize"]:
            raise PackError("stream of %r outside the data area" % name)
        content = decompress(data[start + offset:start + offset + packed], size)
        if len(content) != size:
            raise PackError("stream of %r inflates to %d, not %d" % (name, len(content), size))
        files[name] = content
    return files


def write_pack(path, files, in_order=True, compress=zlib.compress):
    """Writes files ({name: content}, or a list of pairs when in_order is False), each
    compressed by compress(content, 9) (zlib by default)."""
    items = sorted(files.items()) if in_order else list(files)
    table, area = b"", b""
    for name, content in items:
        stream = compress(content, 9) if content else b""
        offset = len(area) if content else 0
        table += bytes([len(name)]) + name + INFO.pack(len(content), len(stream), offset)
        area += stream
    with open(path, "wb") as f:
        f.write(HEAD.pack(b"\0" * 16, 1, 0, len(area), len(items)) + table + area)


def check_written_by_library(path, expected, decompress=_inflate):
    """The pack follows every writing rule of the format and holds expected."""
    with open(path, "rb") as f:
        data = f.read()
    head, records = parse_pack(data)
    assert head["reserved"] == b"\0" * 16 and head["formatTag"] == 1 and head["reserved2"] == 0
    names = [r[0] for r in records]
    assert names == sorted(expected), names
    total = 0
    for name, size, packed, offset in records:
        if size == 0:
            assert (packed, offset) == (0, 0), name
        else:
            assert offset == total, (name, offset, total)
            total += packed
    assert head["dataSize"] == total
    assert read_pack(path, decompress) == expected


def run_tool(tool, *args):
    return subprocess.run(tool + list(args), stdout=subprocess.PIPE, check=False)


def library_reads(tool, directory, pack, outdir):
    """{name: content} as the library reads the pack, or None when it refuses it."""
    os.makedirs(outdir, exist_ok=True)
    done = run_tool(tool, "read", directory, pack, outdir)
    if done.returncode != 0:
        return None
    names = [bytes.fromhex(line) for line in done.stdout.decode().split()]
    files = {}
    for i, name in enumerate(names):
        with open(os.path.join(outdir, str(i)), "rb") as f:
            files[name] = f.read()
    return files


def main(tool, stream_tool, work):
    rng = random.Random(7)
    files = {
        b"B": bytes(rng.getrandbits(8) for _ in range(20000)),
        b"a": b"first",
        b"ab": b"abab" * 3000,
        b"empty": b"",
        b"dir/x.txt": b"in a directory\n",
        b"\xc4\xe3": b"high bytes in the name",
        b"n" * 255: b"longest name",
    }
    src = os.path.join(work, "src")
    ours = os.path.join(work, "ours")
    theirs = os.path.join(work, "theirs")
    for d in (src, ours, theirs):
        os.makedirs(d, exist_ok=True)
    args = []
    for i, (name, content) in enumerate(sorted(files.items())):
        source = os.path.join(src, str(i))
        with open(source, "wb") as f:
            f.write(content)
        args += [name.hex().encode(), source.encode()]

    # Written by the library, read here.
    done = subprocess.run([t.encode() for t in tool] + [b"write", ours.encode(), b"ours.pak"] + args,
                          check=False)
    assert done.returncode == 0, "the library could not write the pack"
    codecs = streams.codecs(stream_tool)
    for codec, (compress, decompress) in sorted(codecs.items()):
        check_written_by_library(os.path.join(ours, "ours.pak"), files, decompress)

        # Written here, read by the library.
        write_pack(os.path.join(theirs, codec + ".pak"), files, compress=compress)
        got = library_reads(tool, theirs, codec + ".pak", os.path.join(work, "out-" + codec))
        assert got == files, "a pack of %s streams read through the library differs" % codec

    # In order, and out of order with a name twice.
    write_pack(os.path.join(theirs, "sorted.pak"), files)
    assert library_reads(tool, theirs, "sorted.pak", os.path.join(work, "out1")) == files
    mixed = [(b"z", b"zed"), (b"a", b"old"), (b"m", b""), (b"a", b"new")]
    write_pack(os.path.join(theirs, "mixed.pak"), mixed, in_order=False)
    got = library_reads(tool, theirs, "mixed.pak", os.path.join(work, "out2"))
    assert got == {b"a": b"new", b"m": b"", b"z": b"zed"}, got

    # Both sides refuse a pack one byte too long.
    with open(os.path.join(theirs, "sorted.pak"), "ab") as f:
        f.write(b"!")
    assert library_reads(tool, theirs, "sorted.pak", os.path.join(work, "out3")) is None
    try:
        read_pack(os.path.join(theirs, "sorted.pak"))
        raise AssertionError("the reader accepted a pack one byte too long")
    except PackError:
        pass
    print("data packs agree in both directions")


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="dpack-") as work_dir:
        tool_args, streams_tool = streams.split_streams_arg(sys.argv[1:])
        main(tool_args, streams_tool, work_dir)
