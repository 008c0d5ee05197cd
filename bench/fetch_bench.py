#!/usr/bin/env python3
"""zkpack paks fetch against curl --parallel doing the same work, from nginx on loopback.

    fetch_bench.py ZKPACK [TURNS]

The game: 200 paks of 50 files of 1 to 16 KiB (mixed text and noise, as zkbench's data), made
by zkpack paks build and served by nginx on a free loopback port (tests/fetch/servers.py).
One side is `zkpack paks fetch` into an empty directory (each pak hashed, synced, renamed
and listed); the other fetches the same files (manifest, index, paks) with `curl --parallel`
into an empty directory, then checks them with `sha256sum -c` and syncs each file with
`sync FILE...`. Both use 8 transfers at once. The sides take turns (after one warm-up run
each) and the median of each is kept; ratio = curl's time / fetch's time (higher is better
for fetch; the goal is at least 0.9).
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fetch"))
from servers import Nginx  # noqa: E402

PAKS, FILES, PARALLEL = 200, 50, 8
ENV = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}


def mixed_bytes(size, rnd, words):
    """Stretches of 4 KiB: a fifth noise, the rest words (about 2:1 with zlib)."""
    out = bytearray()
    while len(out) < size:
        stretch = min(4096, size - len(out))
        if rnd.randint(1, 100) <= 20:
            out += rnd.randbytes(stretch)
        else:
            text = bytearray()
            while len(text) < stretch:
                text += words[rnd.randrange(len(words))] + (b"\n" if rnd.randrange(11) == 0 else b" ")
            out += text[:stretch]
    return bytes(out)


def make_game(work, zkpack):
    rnd = random.Random(0x5EED)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9)))
             for _ in range(128)]
    src = os.path.join(work, "src")
    layout = ["category 1"]
    for p in range(PAKS):
        layout += ["pak p%03d.pak" % p, "d%03d" % p]
        os.makedirs(os.path.join(src, "d%03d" % p))
        for f in range(FILES):
            with open(os.path.join(src, "d%03d" % p, "f%02d.bin" % f), "wb") as out:
                out.write(mixed_bytes(rnd.randint(1024, 16384), rnd, words))
    with open(os.path.join(src, "layout.txt"), "w") as f:
        f.write("\n".join(layout) + "\n")
    game = os.path.join(work, "game")
    subprocess.run([zkpack, "paks", "build", game, os.path.join(src, "layout.txt"), "-j", "8"],
                   check=True, stdout=subprocess.DEVNULL)
    return game


def timed(argv_list, cwd=None):
    started = time.monotonic()
    for argv in argv_list:
        subprocess.run(argv, check=True, cwd=cwd, env=ENV, stdout=subprocess.DEVNULL)
    return time.monotonic() - started


def main():
    zkpack = os.path.abspath(sys.argv[1])
    turns = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory(prefix="zkfetchbench-", dir=os.environ.get("TMPDIR")) as work:
        game = make_game(work, zkpack)
        with open(os.path.join(game, "pak", "manifest.txt")) as f:
            entries = [line.split() for line in f]
        paths = ["pak/manifest.txt"] + [e[0] for e in entries]
        total = sum(os.path.getsize(os.path.join(game, p)) for p in paths)
        with Nginx(work, game) as nginx:
            target = os.path.join(work, "target")
            config = os.path.join(work, "curl.conf")
            with open(config, "w") as f:
                for p in paths:
                    f.write('url = "%s/%s"\noutput = "%s"\n' % (nginx.url, p, p))
            sums = os.path.join(work, "sums.txt")
            with open(sums, "w") as f:
                f.write("".join("%s  %s\n" % (e[2], e[0]) for e in entries))

            def fetch():
                return timed([[zkpack, "paks", "fetch", "--parallel", str(PARALLEL), nginx.url, target]])

            def peer():
                os.makedirs(target)
                return timed([["curl", "-sS", "--no-progress-meter", "--fail", "--create-dirs", "--parallel",
                               "--parallel-max", str(PARALLEL), "-K", config],
                              ["sha256sum", "--quiet", "-c", sums],
                              ["sync"] + paths], cwd=target)

            times = {"fetch": [], "peer": []}
            for turn in range(turns + 1):  # the first turn warms up
                for side, run in (("fetch", fetch), ("peer", peer)) if turn % 2 else \
                                 (("peer", peer), ("fetch", fetch)):
                    shutil.rmtree(target, ignore_errors=True)
                    seconds = run()
                    if turn:
                        times[side].append(seconds)
            shutil.rmtree(target, ignore_errors=True)
    fetch_s, peer_s = statistics.median(times["fetch"]), statistics.median(times["peer"])
    ratios = [p / f for f, p in zip(times["fetch"], times["peer"])]
    mb = total / 1e6
    print("paks-fetch: %d paks of %d files, %.1f MB, %d transfers at once, %d turns, load average %s"
          % (PAKS, FILES, mb, PARALLEL, turns, " ".join("%.2f" % x for x in os.getloadavg())))
    print("  zkpack paks fetch                        median %.3f s (%.1f MB/s)" % (fetch_s, mb / fetch_s))
    print("  curl --parallel, sha256sum -c, sync FILE  median %.3f s (%.1f MB/s)" % (peer_s, mb / peer_s))
    print("  ratios by turn: " + " ".join("%.2f" % r for r in ratios))
    ratio = peer_s / fetch_s
    print("ratio paks-fetch-vs-curl-parallel %.3f (goal >= 0.90: %s)" % (ratio, "ok" if ratio >= 0.9 else "MISSED"))


if __name__ == "__main__":
    main()
