#!/usr/bin/env python3
"""zkpack paks fetch against a real web server: Debian's nginx on a free loopback port,
serving a game directory that zkpack paks build made, with the test's fault proxy between
them where a case needs faults. Every case runs in a fresh temporary directory.

    fetch_test.py ZKPACK FETCH_CLIENT CASE
"""
import hashlib
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from servers import Fault, FaultProxy, Nginx  # noqa: E402

SKIP = 77
ZKPACK = FETCH_CLIENT = None
# libcurl would send loopback requests to a proxy named in the environment.
ENV = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Game:
    """A published game: source files, a layout, and what paks build made of them."""

    def __init__(self, work, paks=8, files=3, seed=1, name="pub", sizes=(20000, 160000)):
        self.src = os.path.join(work, name + "-src")
        self.dir = os.path.join(work, name)
        self.names = {}  # pak -> the names of its files
        rnd = random.Random(seed)
        layout = ["# made by the fetch tests", "category 1"]
        for p in range(paks):
            pak = "a%02d.pak" % p
            layout += ["pak " + pak, "p%02d" % p]
            self.names[pak] = []
            os.makedirs(os.path.join(self.src, "p%02d" % p), exist_ok=True)
            for f in range(files):
                name = "p%02d/f%d.bin" % (p, f)
                with open(os.path.join(self.src, name), "wb") as out:
                    out.write(rnd.randbytes(rnd.randint(*sizes)))
                self.names[pak].append(name)
        self.layout = os.path.join(self.src, "layout.txt")
        with open(self.layout, "w") as f:
            f.write("\n".join(layout) + "\n")
        run([ZKPACK, "paks", "build", self.dir, self.layout], expect=0)

    def manifest(self):
        """[(path, size, sha256)] of the published manifest, index first."""
        with open(os.path.join(self.dir, "pak", "manifest.txt")) as f:
            return [(p, int(s), h) for p, s, h in (line.split() for line in f)]

    def paks(self):
        return [p[len("pak/"):] for p, _, _ in self.manifest() if p.startswith("pak/")]

    def all_names(self):
        return [n for names in self.names.values() for n in names]


def run(argv, expect=None, timeout=180, **kw):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=timeout, env=ENV, **kw)
    if expect is not None and done.returncode != expect:
        raise Failed("%s exited with %d, expected %d\n%s%s" % (
            " ".join(argv), done.returncode, expect, done.stdout, done.stderr))
    return done


def fetch(url, client, *options, expect=None, **kw):
    return run([ZKPACK, "paks", "fetch", *options, url, client], expect=expect, **kw)


def list_lines(client):
    path = os.path.join(client, "pak", "localdownloadlist.dat")
    return read(path).decode().split("\n") if os.path.exists(path) else []


def listed(client):
    """The pak names of the client's download list, as the client takes them."""
    return [line.split("[", 1)[0] for line in list_lines(client) if "[" in line]


def check_client(game, client, paks=None):
    """Every pak of the game (or those named) is whole in the client and listed once, with
    its size and hash; the index is the published one; nothing is left half written."""
    lines = list_lines(client)
    entries = {p: (s, h) for p, s, h in game.manifest()}
    check(sha256(os.path.join(client, "PXCategroy", "pak_index.dat")) ==
          entries["PXCategroy/pak_index.dat"][1], "the index differs from the published one")
    for pak in paks if paks is not None else game.paks():
        size, digest = entries["pak/" + pak]
        path = os.path.join(client, "pak", pak)
        check(os.path.exists(path), pak + " is missing")
        check(read(path) == read(os.path.join(game.dir, "pak", pak)), pak + " differs")
        want = "%s[%d %s]" % (pak, size, digest)
        check(lines.count(want) == 1, "the list holds '%s' %d times:\n%s" % (
            want, lines.count(want), "\n".join(lines)))


def check_listed_are_whole(game, client):
    """The safety rule: whatever the list names is whole on the disk."""
    entries = {p: h for p, _, h in game.manifest()}
    for pak in listed(client):
        path = os.path.join(client, "pak", pak)
        check(os.path.exists(path) and sha256(path) == entries.get("pak/" + pak),
              "the list names %s, which is not whole" % pak)


def pak_requests(log, pak):
    return [r for r in log if r[1] == "/pak/" + pak]


# --- the cases ---------------------------------------------------------------------------

def case_fresh_then_nothing_twice(work):
    """A new client gets the index and every pak once; a second run fetches nothing."""
    game = Game(work)
    client = os.path.join(work, "client")
    with Nginx(work, game.dir) as nginx:
        done = fetch(nginx.url, client, "--parallel", "3", expect=0)
        check("fetched 8 paks" in done.stdout, done.stdout)
        check_client(game, client)
        log = nginx.requests()
        for pak in game.paks():
            check([(r[2], r[4]) for r in pak_requests(log, pak)] == [(200, None)],
                  "%s: %s" % (pak, pak_requests(log, pak)))
        before = len(log)
        done = fetch(nginx.url + "/", client, expect=0)
        check("up to date: 8 paks here, the index unchanged" in done.stdout, done.stdout)
        check([r[1] for r in nginx.requests()[before:]] == ["/pak/manifest.txt"],
              nginx.requests()[before:])
        check_client(game, client)
    # The client's own view: every pak ready and loading.
    run([ZKPACK, "paks", client], expect=0, cwd=work)


def case_faults_are_overcome(work):
    """Each kind of fault hits one pak once; the run still brings every pak whole, and a
    transfer cut part way goes on from where it stopped."""
    game = Game(work, paks=8)
    client = os.path.join(work, "client")
    # fault, what the next request for the pak must ask for
    table = [
        (Fault("/pak/a00.pak", Fault.CUT), "range"),
        (Fault("/pak/a01.pak", Fault.CORRUPT), "whole"),
        (Fault("/pak/a02.pak", Fault.STATUS, status=500), "whole"),
        (Fault("/pak/a03.pak", Fault.STATUS, status=404), "whole"),
        (Fault("/pak/a04.pak", Fault.STALL, stall=8), "range"),
        (Fault("/pak/a05.pak", Fault.SHORT), "range"),
        (Fault("/PXCategroy/pak_index.dat", Fault.CUT), "range"),
    ]
    with Nginx(work, game.dir) as nginx, FaultProxy(nginx.port) as proxy:
        for fault, _ in table:
            proxy.add(fault)
        # Cut, then the rest asked for from a server that answers with the whole file.
        proxy.add(Fault("/pak/a06.pak", Fault.CUT))
        proxy.add(Fault("/pak/a06.pak", Fault.WHOLE))
        started = time.monotonic()
        fetch(proxy.url, client, "--parallel", "4", "--low-speed-time", "2", expect=0)
        check(time.monotonic() - started < 8, "the stalled transfer was not given up in time")
        check_client(game, client)
        for fault, then in table:
            seen = proxy.requests(fault.path)
            check(fault.hits == 1 and len(seen) == 2 and seen[0][2] == fault.kind,
                  "%s: %s" % (fault.path, seen))
            asked = seen[1][1]
            if then == "whole":
                check(asked is None, "%s was asked again from %s" % (fault.path, asked))
            else:
                check(asked is not None and asked.startswith("bytes=") and asked != "bytes=0-",
                      "%s was not resumed: %s" % (fault.path, seen))
        seen = proxy.requests("/pak/a06.pak")
        check([r[2] for r in seen] == ["cut", "whole"] and seen[1][1] not in (None, "bytes=0-"),
              seen)
        check(len(proxy.requests("/pak/a07.pak")) == 1, proxy.requests("/pak/a07.pak"))


def case_lasting_faults_fail_cleanly(work):
    """Paks whose every answer is wrong are named, never listed and never left in place;
    the others arrive; a later run against a good server completes without fetching again
    what is whole."""
    game = Game(work, paks=6)
    client = os.path.join(work, "client")
    spoiled = {"a01.pak": Fault.CORRUPT, "a02.pak": Fault.STATUS, "a03.pak": Fault.SHORT,
               "a04.pak": Fault.STALL}
    with Nginx(work, game.dir) as nginx:
        with FaultProxy(nginx.port) as proxy:
            for pak, kind in spoiled.items():
                proxy.add(Fault("/pak/" + pak, kind, times=100, status=404, stall=5))
            done = fetch(proxy.url, client, "--retries", "2", "--low-speed-time", "1",
                         expect=1)
            for pak in spoiled:
                check(proxy.url + "/pak/" + pak in done.stderr and "tried 3 times" in done.stderr,
                      done.stderr)
                check(len(proxy.requests("/pak/" + pak)) == 3, proxy.requests("/pak/" + pak))
                check(not os.path.exists(os.path.join(client, "pak", pak)), pak + " in place")
            check("4 of 6 paks missing" in done.stderr, done.stderr)
            check(sorted(listed(client)) == ["a00.pak", "a05.pak"], listed(client))
            check_client(game, client, ["a00.pak", "a05.pak"])
            check(not os.path.exists(os.path.join(client, "pak", "manifest.txt")),
                  "an incomplete run kept the manifest")
        before = len(nginx.requests())
        fetch(nginx.url, client, expect=0)
        check_client(game, client)
        again = [r[1] for r in nginx.requests()[before:]]
        check("/pak/a00.pak" not in again and "/pak/a05.pak" not in again, again)


MANIFESTS = [
    # (what the table row shows, the manifest's pak lines)
    ("a parent directory", ["../evil.pak"]),
    ("a way out through pak/", ["pak/../../evil.pak"]),
    ("a subdirectory", ["pak/sub/evil.pak"]),
    ("a backslash", ["pak/sub\\evil.pak"]),
    ("an absolute path", ["/tmp/evil.pak"]),
    ("a control character", ["pak/ev\x01il.pak"]),
    ("a second dot", ["pak/evil.x.pak"]),
    ("another extension", ["pak/localdownloadlist.dat"]),
    ("no name", ["pak/.pak"]),
    ("the same pak in another case", ["pak/a00.pak", "pak/A00.PAK"]),
    ("a second index", ["PXCategroy/pak_index.dat"]),
]


def case_untrusted_manifests_are_refused(work):
    """A manifest whose paths could leave the game directory (or that the client's list
    could not carry) is refused before anything is written."""
    game = Game(work, paks=1, files=1)
    (index, isize, ihash), (_, psize, phash) = game.manifest()
    served = os.path.join(work, "served")
    os.makedirs(os.path.join(served, "pak"))
    with Nginx(work, served) as nginx:
        for shown, paths in MANIFESTS:
            lines = ["%s %d %s" % (index, isize, ihash)]
            lines += ["%s %d %s" % (p, psize, phash) for p in paths]
            with open(os.path.join(served, "pak", "manifest.txt"), "wb") as f:
                f.write(("\n".join(lines) + "\n").encode("latin-1"))
            client = os.path.join(work, "client")
            done = fetch(nginx.url, client, expect=1)
            check("manifest.txt" in done.stderr, "%s: %s" % (shown, done.stderr))
            left = [os.path.join(d, f) for d, _, fs in os.walk(client) for f in fs]
            check(left == [], "%s: files were written: %s" % (shown, left))
            check(not os.path.exists(os.path.join(work, "evil.pak")) and
                  not os.path.exists("/tmp/evil.pak"), shown + ": a file outside")
            check([r[1] for r in nginx.requests()][-1] == "/pak/manifest.txt",
                  shown + ": fetched after the manifest")
            os.rmdir(os.path.join(client, "pak"))
            os.rmdir(os.path.join(client, "PXCategroy"))
            os.rmdir(client)


def case_changed_pak_is_refused(work):
    """A pak the client holds whole is never replaced by other bytes under its name."""
    game = Game(work, paks=3)
    client = os.path.join(work, "client")
    with Nginx(work, game.dir) as nginx:
        fetch(nginx.url, client, expect=0)
        held = read(os.path.join(client, "pak", "a01.pak"))
        lines = list_lines(client)
        changed = Game(work, paks=3, seed=2, name="changed")
        before = nginx.serve(changed.dir)
        done = fetch(nginx.url, client, expect=1)
        check("never change under their name" in done.stderr and "a01.pak" in done.stderr,
              done.stderr)
        check(read(os.path.join(client, "pak", "a01.pak")) == held, "a01.pak was changed")
        check(list_lines(client) == lines, "the list was changed")
        check([r[1] for r in nginx.requests()[before:]] == ["/pak/manifest.txt"], nginx.requests())


def case_new_index_and_paks(work):
    """Publishing more paks: the changed index and the new paks are fetched, nothing else."""
    game = Game(work, paks=3)
    client = os.path.join(work, "client")
    with Nginx(work, game.dir) as nginx:
        fetch(nginx.url, client, expect=0)
        more = Game(work, paks=5, name="more")  # the same seed: the first three are the same
        for pak in game.paks():
            check(read(os.path.join(more.dir, "pak", pak)) == read(os.path.join(game.dir, "pak", pak)),
                  "paks build gave other bytes for the same files")
        before = nginx.serve(more.dir)
        done = fetch(nginx.url, client, expect=0)
        check("fetched 2 paks" in done.stdout and "3 already here; the index fetched" in done.stdout,
              done.stdout)
        check(sorted(r[1] for r in nginx.requests()[before:]) ==
              ["/PXCategroy/pak_index.dat", "/pak/a03.pak", "/pak/a04.pak", "/pak/manifest.txt"],
              nginx.requests())
        check_client(more, client)


def case_client_state(work):
    """What a client directory already holds decides what is fetched: a whole pak not yet
    listed is only listed, a partial file is resumed, a cut list line is ended first, a
    listed pak whose file went missing is fetched again without a second line."""
    game = Game(work, paks=4)
    client = os.path.join(work, "client")
    os.makedirs(os.path.join(client, "pak"))
    pub = lambda pak: read(os.path.join(game.dir, "pak", pak))  # noqa: E731
    size, digest = {p: (s, h) for p, s, h in game.manifest()}["pak/a03.pak"]
    with open(os.path.join(client, "pak", "a00.pak"), "wb") as f:
        f.write(pub("a00.pak"))  # whole, not listed
    with open(os.path.join(client, "pak", "a01.pak.part"), "wb") as f:
        f.write(pub("a01.pak")[:5000])  # a transfer cut short
    with open(os.path.join(client, "pak", "a02.pak.part"), "wb") as f:
        f.write(b"x" * 3000)  # a partial file that is wrong: the hash finds it
    with open(os.path.join(client, "pak", "localdownloadlist.dat"), "wb") as f:
        f.write(b"a03.pak[%d %s]\nnotes.txt[1]\na0" % (size, digest.encode()))  # cut last line
    with Nginx(work, game.dir) as nginx:
        fetch(nginx.url, client, expect=0)
        log = nginx.requests()
        check(pak_requests(log, "a00.pak") == [], "a00.pak was fetched although whole")
        check([r[4] for r in pak_requests(log, "a01.pak")] == ["bytes=5000-"],
              pak_requests(log, "a01.pak"))
        check([r[4] for r in pak_requests(log, "a02.pak")] == ["bytes=3000-", None],
              pak_requests(log, "a02.pak"))
        check(pak_requests(log, "a03.pak") != [], "a03.pak, listed but missing, was not fetched")
        check_client(game, client)
        lines = list_lines(client)
        check(lines[:4] == ["a03.pak[%d %s]" % (size, digest), "notes.txt[1]", "a0", lines[3]] and
              lines[3].startswith("a00.pak["), lines)
    run([ZKPACK, "paks", client], expect=0, cwd=work)


def case_first_names_go_first(work):
    """--first puts the paks that hold the named files before the others."""
    game = Game(work, paks=6)
    client = os.path.join(work, "client")
    with Nginx(work, game.dir) as nginx:
        done = fetch(nginx.url, client, "--parallel", "1", "--first", game.names["a04.pak"][1],
                     "--first", "P02/F0.BIN", "--first", "nowhere/x.bin", expect=0)
        check("nowhere/x.bin: no pak of the index holds it" in done.stderr, done.stderr)
        order = [r[1] for r in nginx.requests() if r[1].startswith("/pak/a")]
        check(order[:2] == ["/pak/a04.pak", "/pak/a02.pak"] and len(order) == 6, order)
        check_client(game, client)


def case_client_reads_while_fetching(work):
    """A running client sees the paks arrive one after another and reads each file, byte
    for byte, as soon as its pak is listed; nothing of a pak is seen before."""
    game = Game(work, paks=10)
    client = os.path.join(work, "client")
    names = os.path.join(work, "names.txt")
    with open(names, "w") as f:
        f.write("\n".join(game.all_names()) + "\n")
    cwd = os.path.join(work, "host")
    os.makedirs(cwd)
    with Nginx(work, game.dir) as nginx, FaultProxy(nginx.port, delay_per_chunk=0.03,
                                                    chunk=16384) as proxy:
        proxy.add(Fault("/pak/a03.pak", Fault.CORRUPT))
        proxy.add(Fault("/pak/a06.pak", Fault.CUT))
        host = subprocess.Popen([FETCH_CLIENT, client, game.src, names, "120"], cwd=cwd,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)
        try:
            fetch(proxy.url, client, "--parallel", "2", expect=0)
            out, err = host.communicate(timeout=120)
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
        check(host.returncode == 0, "the client failed:\n" + out + err)
        check("%d files of 10 paks read twice and matched" % len(game.all_names()) in out, out)
        arrivals = int(out.split(" of them made paks ready")[0].rsplit(" ", 1)[1])
        check(arrivals >= 3, "the paks did not arrive one after another: " + out)
        check_client(game, client)


def case_killed_and_started_again(work):
    """fetch killed at random points and started again ends with every pak whole, listed
    only once whole, and no byte asked for twice: each pak's requests go on from where the
    last one stopped, and none is asked for once it was whole."""
    game = Game(work, paks=12, files=4)
    client = os.path.join(work, "client")
    rnd = random.Random(int(os.environ.get("ZK_FETCH_KILL_SEED", "5")))
    # About a second per pak, three at once: eight kills of at most half a second each end
    # before the last pak can be whole.
    with Nginx(work, game.dir) as nginx, FaultProxy(nginx.port, delay_per_chunk=0.05,
                                                    chunk=16384) as proxy:
        whole_after = {}  # pak -> the number of requests in the log when it was listed
        # Eight kills at least; on a loaded machine a run may be killed before it has made
        # any pak whole, so the kills go on (each run resumes the last) until one is.
        kill = 0
        while kill < 8 or (not whole_after and kill < 40):
            kill += 1
            process = subprocess.Popen([ZKPACK, "paks", "fetch", "--parallel", "3", proxy.url,
                                        client], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, env=ENV)
            time.sleep(rnd.uniform(0.05, 0.5))
            process.send_signal(signal.SIGKILL)
            process.wait()
            check_listed_are_whole(game, client)
            for pak in listed(client):
                whole_after.setdefault(pak, len(proxy.requests()))
        fetch(proxy.url, client, expect=0)
        check_client(game, client)
        log = proxy.requests()
        for pak in game.paks():
            mine = [(i, r) for i, r in enumerate(log) if r[0] == "/pak/" + pak]
            starts = [int(r[1][len("bytes="):-1]) if r[1] else 0 for _, r in mine]
            check(starts == sorted(starts), "%s was asked again for bytes it had: %s" % (pak, mine))
            if pak in whole_after:
                check(all(i < whole_after[pak] for i, _ in mine),
                      "%s was asked for after it was whole: %s" % (pak, mine))
        check(len(whole_after) > 0 and len(whole_after) < 12,
              "the kills did not fall within the transfers (%d paks whole)" % len(whole_after))
        before = len(proxy.requests())
        fetch(proxy.url, client, expect=0)
        check([r[0] for r in proxy.requests()[before:]] == ["/pak/manifest.txt"],
              proxy.requests()[before:])


def case_full_disk(work):
    """A disk that fills up leaves no pak listed that is not whole, and the run says so."""
    game = Game(work, paks=6, sizes=(150000, 200000))
    client = os.path.join(work, "client")
    os.makedirs(client)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1500k", "tmpfs", client],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("cannot mount a small file system here: skipped")
        sys.exit(SKIP)
    try:
        with Nginx(work, game.dir) as nginx:
            done = fetch(nginx.url, client, "--retries", "1", "--parallel", "1", expect=1)
            check("No space left on device" in done.stderr, done.stderr)
            check_listed_are_whole(game, client)
            check(0 < len(listed(client)) < 6, listed(client))
    finally:
        subprocess.run(["umount", client])
    with Nginx(work, game.dir) as nginx:
        fetch(nginx.url, client, expect=0)
        check_client(game, client)


def case_https_with_private_ca(work):
    """HTTPS against a server whose certificate only --cacert vouches for."""
    game = Game(work, paks=2)
    client = os.path.join(work, "client")
    cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
         "-keyout", key, "-out", cert], expect=0)
    with Nginx(work, game.dir, tls=(cert, key)) as nginx:
        done = fetch(nginx.url, client, "--retries", "0", expect=1)
        check("certificate" in done.stderr, done.stderr)
        check(not os.path.exists(os.path.join(client, "PXCategroy", "pak_index.dat")),
              "an index came through an untrusted connection")
        fetch(nginx.url, client, "--cacert", cert, expect=0)
        check_client(game, client)


def case_one_run_at_a_time(work):
    """A second run on a game directory that one is working on stops at once."""
    game = Game(work, paks=4)
    client = os.path.join(work, "client")
    with Nginx(work, game.dir) as nginx, FaultProxy(nginx.port, delay_per_chunk=0.05,
                                                    chunk=16384) as proxy:
        first = subprocess.Popen([ZKPACK, "paks", "fetch", proxy.url, client],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)
        deadline = time.monotonic() + 20
        while not proxy.requests("/pak/a00.pak") and time.monotonic() < deadline:
            time.sleep(0.02)
        second = fetch(proxy.url, client, expect=1)
        check("cannot be locked" in second.stderr, second.stderr)
        out, err = first.communicate(timeout=120)
        check(first.returncode == 0, out + err)
        check_client(game, client)


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    global ZKPACK, FETCH_CLIENT
    if len(sys.argv) != 4 or sys.argv[3] not in CASES:
        print("usage: fetch_test.py ZKPACK FETCH_CLIENT CASE\ncases: " + " ".join(CASES))
        return 2
    ZKPACK, FETCH_CLIENT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory(prefix="zkfetch-") as work:
        try:
            CASES[sys.argv[3]](work)
        except Failed as failure:
            print("FAIL: %s: %s" % (sys.argv[3], failure))
            return 1
    print("ok: " + sys.argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main())
