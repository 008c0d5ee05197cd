"""Cross-checks the library and the independent format code in zpk_format.py.

usage: package_interop.py [--streams STREAM_TOOL] [RUNNER...] HELPER
(RUNNER: e.g. the emulator of a cross build). HELPER writes a package from a directory tree
("write OUT SRC") and dumps members of a package ("read PKG OUT NAME..."). With STREAM_TOOL
the library's package is also read with zlib and libdeflate directly, and packages whose
streams each of them made are read through the library.
"""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import streams  # noqa: E402
import zpk_format  # noqa: E402


def sample_members():
    rng = random.Random(7)
    text = bytes(rng.choice(b"abcdefgh") for _ in range(50000))
    return {
        "assets/empty.txt": b"",
        "assets/one.bin": b"\x01",
        "assets/ui/layout.ini": b"[main]\nwidth=800\n",
        "assets/big.bin": text * 42 + b"tail",  # 2,100,004 bytes: two blocks
        "assets/noise.bin": bytes(rng.getrandbits(8) for _ in range(70000)),
    }


def main():
    helper, stream_tool = streams.split_streams_arg(sys.argv[1:])
    codecs = streams.codecs(stream_tool)
    members = sample_members()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "src")
        for name, content in members.items():
            path = os.path.join(src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)

        ours = os.path.join(work, "ours")
        os.makedirs(ours)
        subprocess.run(helper + ["write", ours, src], check=True)
        for codec, (compress, decompress) in sorted(codecs.items()):
            words, read_back, free = zpk_format.read_package(os.path.join(ours, "pack"),
                                                             decompress)
            if words[:4] != (1000, 0, 1, 3) or free:
                failures.append("header words %r, free %r" % (words[:4], free))
            if read_back != members:
                failures.append("library package read with %s: %r" % (codec, sorted(read_back)))

            theirs = os.path.join(work, "theirs-" + codec)
            os.makedirs(theirs)
            zpk_format.write_package(os.path.join(theirs, "pack"), members, level=6,
                                     dead_span=b"\xee" * 16, compress=compress)
            out = os.path.join(work, "out-" + codec)
            os.makedirs(out)
            names = sorted(members)
            subprocess.run(helper + ["read", theirs, out] + [n.upper() for n in names],
                           check=True)
            for i, name in enumerate(names):
                with open(os.path.join(out, "%d.bin" % i), "rb") as f:
                    if f.read() != members[name]:
                        failures.append("member %s of a %s package read through the library "
                                        "differs" % (name, codec))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
