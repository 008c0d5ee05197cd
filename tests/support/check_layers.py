#!/usr/bin/env python3
"""Checks the library's layout in a native build.

  check_layers.py defined MAP API_OBJECTS -- OTHER_OBJECTS...
      every function of the version script's API is defined in the api layer's objects
      and in no object of another layer.
  check_layers.py single-copy PROGRAM
      the program links no copy of the shared library beside the library's objects it
      carries (one copy of each object, so one resolver cache, per process).
  check_layers.py shared-api MAP PROGRAM
      the program takes the API from the shared library and defines none of its functions
      itself (zkbench, which must measure the library that lies beside it).
"""
import re
import subprocess
import sys


def defined(objects):
    """Demangled names of the functions the objects define, with the objects that do."""
    out = subprocess.run(["nm", "-A", "--defined-only", "--demangle", *objects],
                         check=True, capture_output=True, text=True).stdout
    names = {}
    for line in out.splitlines():
        where, _, symbol = line.partition(":")
        fields = symbol.split(" ", 2)
        if len(fields) == 3 and fields[1] in "TW":
            names.setdefault(fields[2], []).append(where)
    return names


def check_defined(argv):
    api = set(re.findall(r'"([^"]+)";', open(argv[0]).read()))
    split = argv.index("--")
    in_api = defined(argv[1:split])
    elsewhere = defined(argv[split + 1:])
    missing = sorted(api - set(in_api))
    stray = sorted((name, where) for name in api & set(elsewhere) for where in elsewhere[name])
    for name in missing:
        print("not defined in src/api:", name)
    for name, where in stray:
        print("exported function defined outside src/api:", name, "in", where)
    if missing or stray:
        return 1
    print(f"{len(api)} exported functions, all defined in src/api and nowhere else")
    return 0


def needed_libraries(program):
    out = subprocess.run(["readelf", "-d", program], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def check_shared_api(argv):
    api = set(re.findall(r'"([^"]+)";', open(argv[0]).read()))
    program = argv[1]
    if not any(n.startswith("libZkPackage.") for n in needed_libraries(program)):
        print(program, "does not link the shared library")
        return 1
    own = sorted(api & set(defined([program])))
    for name in own:
        print(program, "defines the exported function", name, "itself")
    if own:
        return 1
    print(program, "takes all", len(api), "exported functions from the shared library")
    return 0


def check_single_copy(argv):
    program = argv[0]
    needed = needed_libraries(program)
    if not needed:
        print(program, ": readelf shows no dependency at all")
        return 1
    twice = [n for n in needed if n.startswith("libZkPackage.")]
    if twice:
        print(program, "carries the library's objects and also links", *twice)
        return 1
    print(program, "links", ", ".join(needed), "and no second copy of the library")
    return 0


if __name__ == "__main__":
    command, rest = sys.argv[1], sys.argv[2:]
    sys.exit({"defined": check_defined, "single-copy": check_single_copy,
              "shared-api": check_shared_api}[command](rest))
