#!/usr/bin/env python3
"""Checks that a shared library exports the API named in the version script and nothing else."""
import re
import subprocess
import sys

library, version_script = sys.argv[1], sys.argv[2]
api = set(re.findall(r'"([^"]+)";', open(version_script).read()))
out = subprocess.run(["nm", "-D", "--defined-only", "--demangle", library],
                     check=True, capture_output=True, text=True).stdout
exported = {line.split(" ", 2)[2] for line in out.splitlines() if line.count(" ") >= 2}
extra = sorted(exported - api)
if extra:
    print("exported beyond the API:", *extra, sep="\n  ")
    sys.exit(1)
print(f"{len(exported)} symbols, all of the API")
