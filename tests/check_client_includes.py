#!/usr/bin/env python3
"""ClientsSeePublicHeadersOnly: the library's clients in this tree (zslsim, the benchmarks' roads)
compile with the public folder include/, platform/, the test kit's control headers and their own
directories on the include path, and with nothing else of the source tree (holder/ above all).

Usage: check_client_includes.py COMPILE_COMMANDS SOURCE_DIR BINARY_DIR
"""
import json
import os
import shlex
import sys

CLIENTS = ("tools/zslsim/", "bench/roads/")
ALLOWED_IN_SOURCE = ("include", "platform", "tools/zslsim", "bench")
ALLOWED_IN_BINARY = ("clientkit",)


def include_dirs(arguments, directory):
    dirs = []
    flags = iter(arguments)
    for flag in flags:
        for prefix in ("-I", "-isystem", "-iquote", "-idirafter"):
            if flag == prefix:
                dirs.append(next(flags, ""))
            elif flag.startswith(prefix) and prefix == "-I":
                dirs.append(flag[2:])
    return [os.path.normpath(os.path.join(directory, d)) for d in dirs if d]


def inside(path, root):
    return path == root or path.startswith(root + os.sep)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    commands_path, source_dir, binary_dir = (os.path.realpath(a) for a in sys.argv[1:4])
    with open(commands_path, encoding="utf-8") as f:
        entries = json.load(f)
    allowed = {os.path.join(source_dir, d) for d in ALLOWED_IN_SOURCE}
    allowed |= {os.path.join(binary_dir, d) for d in ALLOWED_IN_BINARY}
    checked = 0
    faults = []
    for entry in entries:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        relative = os.path.relpath(source, source_dir)
        if not relative.startswith(CLIENTS):
            continue
        checked += 1
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        for d in include_dirs(arguments, entry["directory"]):
            in_tree = inside(d, source_dir) or inside(d, binary_dir)
            if in_tree and d not in allowed:
                faults.append(f"{relative}: -I {d}")
    if checked == 0:
        print(f"no client source of {CLIENTS} in {commands_path}", file=sys.stderr)
        return 1
    for fault in sorted(set(faults)):
        print(fault, file=sys.stderr)
    print(f"{checked} client sources checked, {len(set(faults))} include directories outside the public surface")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
