#!/usr/bin/env python3
"""The performance figures from the benchmarks' JSON output: a short table and a JSON copy.

Usage: bench_figures.py ROAD_JSON TBM_JSON JSON_OUT
Exit status 0 when every benchmark ran (figures may be missed: they are measurements), 1 when one
failed to run or its output is missing.
"""
import json
import sys

# Errors a benchmark reports for a figure this build cannot measure: not a failure.
NOT_MEASURED_ERRORS = ("allocations are not counted",)


def load(path):
    try:
        with open(path, encoding="utf-8") as data:
            return json.load(data).get("benchmarks", [])
    except (OSError, ValueError):
        return None


class Results:
    def __init__(self, entries):
        self.entries = entries or []

    def _matching(self, name):
        return [e for e in self.entries
                if e.get("run_name", e.get("name", "")) == name
                or e.get("run_name", e.get("name", "")).startswith(name + "/")]

    def find(self, name, aggregate="median"):
        """The benchmark's aggregate (median by default) or, without repetitions, its only run."""
        matching = self._matching(name)
        for entry in matching:
            if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") == aggregate:
                return entry
        runs = [e for e in matching if e.get("run_type", "iteration") == "iteration"]
        return runs[0] if len(runs) == 1 or (runs and aggregate == "median") else None

    def failures(self):
        failed = []
        for entry in self.entries:
            message = entry.get("error_message", "")
            if entry.get("error_occurred") and not message.startswith(NOT_MEASURED_ERRORS):
                failed.append("%s: %s" % (entry.get("name"), message))
        return failed


def counter(results, name, key, aggregate="median"):
    entry = results.find(name, aggregate)
    if entry is None or entry.get("error_occurred"):
        return None
    value = entry.get(key)
    return float(value) if isinstance(value, (int, float)) else None


def at_most(value, limit):
    return None if value is None else value <= limit + 1e-9


def row(figure, name, measured, limit_text, met, details=None):
    """`met` None: not measured; a row without a limit ("reported") is reported once measured."""
    if met is None:
        status = "not measured"
    elif limit_text == "reported":
        status = "reported"
    else:
        status = "met" if met else "missed"
    return {"figure": figure, "name": name, "measured": measured, "limit": limit_text, "status": status,
            "details": details or {}}


def ratio_row(figure, name, results, bench, limit, extra_keys=("road_us", "replay_us")):
    value = counter(results, bench, "ratio")
    details = {key: counter(results, bench, key) for key in extra_keys}
    details.update({key + "_min": counter(results, bench, key, "min") for key in ("road_min_us", "replay_min_us")
                    if counter(results, bench, key, "min") is not None})
    return row(figure, name, None if value is None else round(value, 3), "<= %g" % limit, at_most(value, limit),
               {k: v for k, v in details.items() if v is not None})


def allocation_rows(roads, ordering):
    """The default capture's count, and the library's own allocations (road minus replay) at one, two and
    four times the motion samples: the same count means none per sample fetched."""
    base = "BM_SelectionAllocations/" + ordering

    def value(density, key):
        return counter(roads, "%s/density:%d" % (base, density), key)

    def split(density):
        return {key: value(density, key) for key in (
            "allocs", "allocs_library", "allocs_replay", "calls", "sensor_fetches", "veda_records")}

    total = value(0, "allocs")
    rows = [row("6", "allocations per selection, default capture, " + ordering,
                None if total is None else int(total), "reported", None if total is None else True,
                {"road": split(0)})]
    own = [value(density, "allocs_library") for density in (1, 2, 4)]
    if None in own:
        rows.append(row("6", "library allocations at 1x/2x/4x samples, " + ordering, None, "equal", None))
    else:
        rows.append(row("6", "library allocations at 1x/2x/4x samples, " + ordering,
                        "%d/%d/%d" % tuple(int(c) for c in own), "equal (none per sample)",
                        own[0] == own[1] == own[2], {str(d): split(d) for d in (1, 2, 4)}))
    return rows


def figures(roads, tbm):
    rows = [
        ratio_row("1", "selection road / replay, plain ordering", roads, "BM_SelectionRoad/plain", 1.25),
        ratio_row("1", "selection road / replay, best-shot", roads, "BM_SelectionRoad/bestshot", 1.25),
    ]
    for ordering in ("plain", "bestshot"):
        bench = "BM_SelectionScaling/" + ordering
        value = counter(roads, bench, "ratio")
        rows.append(row("2", "selection 255 / 8 frames, " + ordering, None if value is None else round(value, 3),
                        "<= 1.5", at_most(value, 1.5),
                        {k: counter(roads, bench, k) for k in ("time8_us", "time255_us", "replay_ratio")}))
    rows.append(ratio_row("3", "lookup by timestamp road / replay, 64 frames", roads, "BM_LookupRoad", 1.25))
    reads = counter(roads, "BM_LookupWaitingReads", "max_reads_per_frame")
    rows.append(row("3", "metadata reads per frame while waiting", None if reads is None else int(reads), "<= 1",
                    at_most(reads, 1.0), {k: counter(roads, "BM_LookupWaitingReads", k) for k in (
                        "waits", "frames", "max_tag_reads_per_frame", "max_reads_whole_call", "phase_separated")}))
    off = counter(tbm, "BM_LogStatementOff", "ratio")
    rows.append(row("4", "log statement off / empty loop iteration", None if off is None else round(off, 3),
                    "<= 1.2", at_most(off, 1.2)))
    # On: against one formatting pass and the two sinks' writes; met when nearer that than a second pass.
    on = counter(tbm, "BM_LogStatementOn", "ratio")
    two_pass = counter(tbm, "BM_LogStatementOn", "twoPassRatio")
    on_limit = None if two_pass is None else (1.0 + two_pass) / 2.0
    rows.append(row("4", "log statement on / one format + two sink writes", None if on is None else round(on, 3),
                    "< %.3f (two passes %.3f)" % (on_limit, two_pass) if on_limit else "< midway to two passes",
                    None if on is None or on_limit is None else on < on_limit,
                    {"allocsPerStatement": counter(tbm, "BM_LogStatementOn", "allocsPerStatement")}))
    rows.append(ratio_row("5", "frame build and drop road / replay", roads, "BM_FrameRoad", 1.5))
    rows.extend(allocation_rows(roads, "plain"))
    rows.extend(allocation_rows(roads, "bestshot"))
    off_allocs = counter(tbm, "BM_LogStatementOff", "allocsPerStatement")
    rows.append(row("6", "allocations per log statement that is off", off_allocs, "0", at_most(off_allocs, 0.0)))
    trace_off = counter(tbm, "BM_TracePointOff", "ratio")
    rows.append(row("7", "trace point off / empty loop iteration", None if trace_off is None else round(trace_off, 3),
                    "<= 1.05", at_most(trace_off, 1.05),
                    {k: counter(tbm, "BM_TracePointOff", k) for k in ("offNs", "emptyNs", "allocsPerPoint")}))
    traced = {k: counter(tbm, "BM_SelectZSLFramesTraced", k)
              for k in ("traced_us", "untraced_us", "cost_us", "events", "cost_ns_per_event")}
    cost = traced["cost_us"]
    rows.append(row("7", "tracing on: cost per selection (us), default capture, plain",
                    None if cost is None else round(cost, 2), "reported", None if cost is None else True, traced))
    return rows


def text(value):
    if value is None:
        return "-"
    if isinstance(value, float):
        return "%g" % value
    return str(value)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    road_entries = load(sys.argv[1])
    tbm_entries = load(sys.argv[2])
    roads, tbm = Results(road_entries), Results(tbm_entries)
    rows = figures(roads, tbm)
    width = max(len(r["name"]) for r in rows)
    print("%-3s %-*s %14s %32s  %s" % ("fig", width, "figure", "measured", "limit", "status"))
    for r in rows:
        print("%-3s %-*s %14s %32s  %s" % (r["figure"], width, r["name"], text(r["measured"]), r["limit"],
                                           r["status"]))
    failures = roads.failures() + tbm.failures()
    missing = [name for name, entries in (("road_benchmarks", road_entries), ("tbm_benchmarks", tbm_entries))
               if entries is None]
    with open(sys.argv[3], "w", encoding="utf-8") as out:
        json.dump({"figures": rows, "failed": failures, "missing_output": missing}, out, indent=2)
        out.write("\n")
    for failure in failures:
        print("failed: " + failure, file=sys.stderr)
    for name in missing:
        print("no output from " + name, file=sys.stderr)
    print("JSON: " + sys.argv[3])
    return 1 if failures or missing else 0


if __name__ == "__main__":
    sys.exit(main())
