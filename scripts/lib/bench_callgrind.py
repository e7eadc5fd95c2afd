#!/usr/bin/env python3
"""Instructions per pass from callgrind's dumps of road_benchmarks --instructions, split by object.

Usage: bench_callgrind.py DUMP_DIR PASSES_FILE JSON_OUT
DUMP_DIR holds callgrind.out.* files, one dump per named collection ("plain", "plain-replay",
"bestshot", "bestshot-replay", "lookup", "frame", ...);
PASSES_FILE is road_benchmarks' output ("dump NAME passes N" lines). Prints a table, writes JSON_OUT.
"""
import collections
import json
import os
import re
import sys

# Which part of the process an object is: the product, the host platform, the scoring library, or
# the rest (the C and C++ runtimes, the loader, the benchmark program itself).
PARTS = (
    ("library", re.compile(r"libtbmholder\.so")),
    ("platform", re.compile(r"libtbmhostplatform\.so")),
    ("scoring", re.compile(r"libframeSelectGyroOIS\.so")),
)
PART_NAMES = ("library", "platform", "scoring", "rest")
# The replayer's own dispatch lives in the platform's object: counted apart, since the floor is the
# platform calls it issues, not the issuing.
REPLAYER = re.compile(r"CallReplayer|host::detail::(?:IssueCall|Replay|TypedReplayOf|\(anonymous namespace\)::Replay)|host::seam::TypedReplay|ReplayArgs|ReplayAnswer")
TOP_FUNCTIONS = 15


def part_of(obj):
    base = os.path.basename(obj)
    for name, pattern in PARTS:
        if pattern.search(base):
            return name
    return "rest"


class Dump:
    """One callgrind dump: self cost per (object, function), and the cost of calls from each object
    into the rest (what the runtime did on its behalf)."""

    def __init__(self, path):
        self.trigger = ""
        self.self_cost = collections.Counter()  # (object, function) -> Ir
        self.calls_into_rest = collections.Counter()  # part -> inclusive Ir of its calls into the rest
        self.call_cost = collections.Counter()  # (object, function) -> inclusive Ir of the calls it makes
        self.total = 0
        self._parse(path)

    def _parse(self, path):
        names = {"ob": {}, "fl": {}, "fn": {}}
        kinds = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
                 "fn": "fn", "cfn": "fn"}
        positions = 1
        current_ob = ""
        current_fn = ""
        call_ob = None
        pending_call = False
        with open(path, encoding="utf-8", errors="replace") as dump:
            for raw in dump:
                line = raw.rstrip("\n")
                if not line:
                    continue
                head = line[0]
                if head.isdigit() or head in "+-*":
                    fields = line.split()
                    cost = int(fields[positions]) if len(fields) > positions and fields[positions].isdigit() else 0
                    if pending_call:
                        pending_call = False
                        self.call_cost[(current_ob, current_fn)] += cost
                        callee = call_ob if call_ob is not None else current_ob
                        if part_of(callee) == "rest" and part_of(current_ob) != "rest":
                            self.calls_into_rest[part_of(current_ob)] += cost
                        call_ob = None
                        continue
                    self.self_cost[(current_ob, current_fn)] += cost
                    self.total += cost
                    continue
                key, _, value = line.partition("=")
                if key in kinds and _:
                    name = self._name(names[kinds[key]], value)
                    if key == "ob":
                        current_ob = name
                    elif key == "fn":
                        current_fn = name
                        call_ob = None
                    elif key == "cob":
                        call_ob = name
                    continue
                if key == "calls" and _:
                    pending_call = True
                    continue
                if line.startswith("positions:"):
                    positions = len(line.split(":", 1)[1].split())
                elif line.startswith("desc: Trigger:"):
                    self.trigger = line.split(":", 2)[2].strip()

    @staticmethod
    def _name(table, value):
        match = re.match(r"\((\d+)\)(?: (.*))?$", value)
        if not match:
            return value
        if match.group(2) is not None:
            table[match.group(1)] = match.group(2)
        return table.get(match.group(1), value)

    def by_part(self):
        parts = collections.Counter()
        for (obj, _), cost in self.self_cost.items():
            parts[part_of(obj)] += cost
        return parts

    def inclusive(self, part):
        """Inclusive cost per function of `part` (self plus the calls it makes; exact for functions
        that do not recurse)."""
        costs = collections.Counter()
        for key, cost in list(self.self_cost.items()) + list(self.call_cost.items()):
            if part_of(key[0]) == part:
                costs[key[1]] += cost
        return costs

    def replayer_cost(self):
        return sum(cost for (obj, function), cost in self.self_cost.items()
                   if part_of(obj) == "platform" and REPLAYER.search(function))

    def top_functions(self, part, count):
        costs = collections.Counter()
        for (obj, function), cost in self.self_cost.items():
            if part_of(obj) == part:
                costs[function] += cost
        return costs.most_common(count)


def dump_name(trigger):
    # "Client Request: plain" -> "plain"
    return trigger.split(":", 1)[1].strip() if ":" in trigger else trigger


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    dump_dir, passes_file, json_out = sys.argv[1:4]
    passes = {}
    with open(passes_file, encoding="utf-8") as listing:
        for line in listing:
            fields = line.split()
            if len(fields) == 4 and fields[0] == "dump" and fields[2] == "passes":
                passes[fields[1]] = int(fields[3])
    results = collections.OrderedDict()
    for entry in sorted(os.listdir(dump_dir)):
        if not entry.startswith("callgrind.out"):
            continue
        dump = Dump(os.path.join(dump_dir, entry))
        name = dump_name(dump.trigger)
        if name not in passes:
            continue
        n = passes[name]
        parts = dump.by_part()
        inclusive = dump.inclusive("platform")
        results[name] = {
            "platform_inclusive": {function: round(cost / n) for function, cost in inclusive.most_common(40)},
            "passes": n,
            "ir_per_pass": round(dump.total / n),
            "self_by_part": {part: round(parts[part] / n) for part in PART_NAMES},
            "replayer_own": round(dump.replayer_cost() / n),
            "with_runtime_calls_by_part": {
                part: round((parts[part] + dump.calls_into_rest[part]) / n) for part in PART_NAMES[:3]},
            "library_top_functions": [
                {"function": function, "ir_per_pass": round(cost / n)}
                for function, cost in dump.top_functions("library", TOP_FUNCTIONS)],
        }
    if not results:
        print("no callgrind dumps found in " + dump_dir, file=sys.stderr)
        return 1
    header = "%-16s %12s %12s %12s %12s %12s" % ("pass", "Ir/pass", "library", "platform", "scoring", "rest")
    print("Instructions per pass (Ir, each object's own):")
    print(header)
    for name, result in results.items():
        own = result["self_by_part"]
        print("%-16s %12d %12d %12d %12d %12d" % (name, result["ir_per_pass"], own["library"], own["platform"],
                                                  own["scoring"], own["rest"]))
    print("\nRoad ÷ floor in instructions (the floor: the replay without the replayer's own dispatch):")
    for name, result in results.items():
        replay = results.get(name + "-replay")
        if name.endswith("-replay") or replay is None:
            continue
        floor = replay["ir_per_pass"] - replay["replayer_own"]
        result["floor_ir_per_pass"] = floor
        result["road_over_floor"] = round(result["ir_per_pass"] / floor, 3) if floor > 0 else None
        print("%-16s road %d, replay %d of which replayer %d, floor %d: %.3f" % (
            name, result["ir_per_pass"], replay["ir_per_pass"], replay["replayer_own"], floor,
            result["road_over_floor"] or 0.0))
    print("\nWith the C/C++ runtime calls each part makes counted to it (Ir/pass):")
    print("%-16s %12s %12s %12s" % ("pass", "library", "platform", "scoring"))
    for name, result in results.items():
        runtime = result["with_runtime_calls_by_part"]
        print("%-16s %12d %12d %12d" % (name, runtime["library"], runtime["platform"], runtime["scoring"]))
    for name, result in results.items():
        replay = results.get(name + "-replay")
        if name.endswith("-replay") or replay is None:
            continue
        print("\nPlatform entry points in %s, inclusive (Ir/pass), road beside replay:" % name)
        shown = 0
        for function, cost in result["platform_inclusive"].items():
            if REPLAYER.search(function):
                continue
            print("  %10d %10s  %s" % (cost, replay["platform_inclusive"].get(function, "-"), function[:110]))
            shown += 1
            if shown == 8:
                break
    for name, result in results.items():
        if name.endswith("-replay") or not result["library_top_functions"]:
            continue
        print("\nlibtbmholder.so's own instructions in %s, by function (Ir/pass):" % name)
        for top in result["library_top_functions"]:
            print("  %10d  %s" % (top["ir_per_pass"], top["function"]))
    with open(json_out, "w", encoding="utf-8") as out:
        json.dump(results, out, indent=2)
        out.write("\n")
    print("\nJSON: " + json_out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
