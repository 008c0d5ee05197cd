"""The compressors and inflaters the format cross-checks use: Python's zlib always, and
zlib and libdeflate called directly through stream_tool when it was built.

    codecs(tool) -> {name: (compress(data, level), decompress(stream, size))}
"""
import subprocess
import zlib


def _zlib_decompress(stream, size):
    content = zlib.decompress(stream)
    if len(content) != size:
        raise ValueError("stream inflates to %d bytes, not %d" % (len(content), size))
    return content


def _through(tool, codec):
    def compress(data, level):
        return subprocess.run(tool + ["deflate", codec, str(level)], input=data,
                              stdout=subprocess.PIPE, check=True).stdout

    def decompress(stream, size):
        done = subprocess.run(tool + ["inflate", codec, str(size)], input=stream,
                              stdout=subprocess.PIPE, check=False)
        if done.returncode != 0 or len(done.stdout) != size:
            raise ValueError("%s refuses the stream" % codec)
        return done.stdout

    return compress, decompress


def codecs(tool=None):
    found = {"python-zlib": (zlib.compress, _zlib_decompress)}
    if tool:
        for codec in ("zlib", "libdeflate"):
            found[codec] = _through(tool, codec)
    return found


def split_streams_arg(argv):
    """(argv without "--streams TOOL", [TOOL] or None)."""
    if "--streams" in argv:
        at = argv.index("--streams")
        return argv[:at] + argv[at + 2:], [argv[at + 1]]
    return argv, None
