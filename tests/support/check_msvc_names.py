#!/usr/bin/env python3
"""Checks the MSVC 32-bit decorated names that the Windows DLLs export and the bridge looks for.

usage: check_msvc_names.py TABLE HEADER BRIDGE_SYMBOLS [DLL OBJDUMP]

TABLE (cmake/exports.txt) gives for each name what llvm-undname must print for it. Checked:
- that text is the signature the public header declares (variants: the function exists);
- llvm-undname prints exactly that text for the name (the command and its output are shown);
- the bridge's MSVC names are the sibling's names of the table, in both directions;
- with DLL and OBJDUMP: the DLL's export table is the MSVC and mingw names of its functions.
Exits 77 (skipped) when everything checkable passed but llvm-undname is not installed.
"""
import re
import shutil
import subprocess
import sys


def read_table(path):
    entries = []
    for line in open(path, encoding="utf-8"):
        if not line.startswith("?"):
            continue
        left, want = line.rstrip("\n").split(" | ", 1)
        msvc, mingw, kind = left.split()
        entries.append({"msvc": msvc, "mingw": mingw, "kind": kind, "want": want})
    return entries


def header_signatures(path):
    """The exported functions of the header, written the way llvm-undname prints them."""
    text = open(path, encoding="utf-8").read()
    enums = set(re.findall(r"^enum (\w+)(?: : int)? \{", text, re.M))
    classes = set(re.findall(r"^class (\w+) \{", text, re.M))
    words = {"const", "char", "void", "int", "unsigned", "long", "bool"} | enums | classes

    def undname_type(declared):
        declared = declared.strip()
        tokens = re.findall(r"\w+|[*&]", declared)
        if len(tokens) > 1 and re.match(r"\w+$", tokens[-1]) and tokens[-1] not in words:
            tokens = tokens[:-1]  # the parameter's name
        suffix = "".join(t for t in tokens if t in "*&")
        base = [t for t in tokens if t not in "*&"]
        const = "const" in base
        base = [t for t in base if t != "const"]
        if len(base) == 1 and base[0] in enums:
            base = ["enum"] + base
        elif len(base) == 1 and base[0] in classes:
            base = ["class"] + base
        out = " ".join(base) + (" const" if const else "")
        return out + (" " + suffix if suffix else "")

    def undname_args(params):
        return [undname_type(p) for p in params.split(",")] if params.strip() else ["void"]

    # Function pointer types (typedef R (*NAME)(ARGS);) print as "R (__cdecl *)(ARGS)".
    pointers = {}
    for ret, name, params in re.findall(r"^typedef (.+?) \(\*(\w+)\)\((.*)\);", text, re.M):
        pointers[name] = "%s (__cdecl *)(%s)" % (undname_type(ret), ", ".join(undname_args(params)))
    words |= set(pointers)
    plain_type = undname_type

    def undname_type(declared):
        out = plain_type(declared)
        return pointers.get(out, out)

    signatures = {}
    for ret, name, params in re.findall(r"^ZKPACKAGE_API (.+?) (\w+)\((.*)\);", text, re.M):
        args = undname_args(params)
        signatures[name] = "%s __cdecl %s(%s)" % (undname_type(ret), name, ", ".join(args))
    return signatures


def function_of(msvc):
    return re.match(r"\?(\w+)@", msvc).group(1)


def main(argv):
    table, header, bridge = argv[1:4]
    entries = read_table(table)
    signatures = header_signatures(header)
    failures = []

    exported = [e for e in entries if e["kind"] in ("lib", "both")]
    for e in exported:
        name = function_of(e["msvc"])
        if signatures.get(name) != e["want"]:
            failures.append("%s: the table says %r, the header declares %r"
                            % (e["msvc"], e["want"], signatures.get(name)))
    missing = set(signatures) - {function_of(e["msvc"]) for e in exported}
    failures += ["%s is declared but has no MSVC name in the table" % n for n in sorted(missing)]
    for e in entries:
        if e["kind"] == "variant" and function_of(e["msvc"]) not in signatures:
            failures.append("%s: a variant of a function the header does not declare" % e["msvc"])

    bridge_names = set(re.findall(r'"(\?[^"]+)"', open(bridge, encoding="utf-8").read()))
    sibling_names = {e["msvc"] for e in entries if e["kind"] in ("both", "variant")}
    failures += ["the bridge looks for %s, which the table does not give the sibling" % n
                 for n in sorted(bridge_names - sibling_names)]
    failures += ["the bridge does not look for %s" % n for n in sorted(sibling_names - bridge_names)]

    if len(argv) > 5:
        dll, objdump = argv[4:6]
        dump = subprocess.run([objdump, "-p", dll], check=True, capture_output=True,
                              text=True).stdout
        table_part = dump.split("[Ordinal/Name Pointer] Table", 1)[-1].split("\n\n", 1)[0]
        names = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", table_part, re.M))
        expected = {e["msvc"] for e in exported} | {e["mingw"] for e in exported}
        failures += ["%s exports %s beyond its API" % (dll, n) for n in sorted(names - expected)]
        failures += ["%s does not export %s" % (dll, n) for n in sorted(expected - names)]
        print("%s: %d exported names checked" % (dll, len(names)))

    undname = next((shutil.which(c) for c in ["llvm-undname"] +
                    ["llvm-undname-%d" % v for v in range(30, 9, -1)] if shutil.which(c)), None)
    if undname:
        command = [undname] + [e["msvc"] for e in entries]
        print("$ " + " ".join("'%s'" % c if "?" in c else c for c in command))
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        print(out, end="")
        # The output is the name, its demangled form and an empty line, for each name.
        lines = out.split("\n")
        for i, e in enumerate(entries):
            got = lines[3 * i + 1] if 3 * i + 1 < len(lines) else ""
            if lines[3 * i] != e["msvc"] or got != e["want"]:
                failures.append("llvm-undname %s gives %r, expected %r" % (e["msvc"], got, e["want"]))

    for f in failures:
        print("FAIL: " + f)
    if failures:
        return 1
    if not undname:
        print("llvm-undname is not installed: the names were not demangled")
        return 77
    print("%d MSVC names demangle to their signatures" % len(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
