"""Recording bodies whose every value enters forty levels that each reach
the next through two references, against the same bodies under one
reference per level, in one run; and, given an earlier build's package
(--against SITE, a folder to put on PYTHONPATH), against that build side by
side.

Each case is a request body of n strings under {"type": "array", "items":
{"$ref": N0}}, or an object of n members under {"propertyNames": {"$ref":
N0}}, with N{i} = {"anyOf": [{"$ref": N{i+1}}, {"$ref": N{i+1}}]} and N40 =
{"type": "string", "pattern": "^zz"}: every value fails, through 2^40
paths, and the evaluation memo folds them to a few evaluations per level.
What it keeps for one value is of no use to the next, so it lets go of it
when full and the work stays linear in the values. The baseline is the
same body under N{i} = {"anyOf": [{"$ref": N{i+1}}]}. Every recording runs
in a fresh interpreter under a 4 GiB address space, which reports its time
and its peak resident memory; the builds alternate, five rounds, and the
medians count. Goals: every value counted invalid and none stopped; peak
memory under 300 MB; the time per value of the largest body within 1.5x
that of the smallest (linear); with --against, no slower than that build,
with 10% for the noise of timing on a shared machine (the member names
are about as fast as there; the array items twice as fast at 10,000). Exits 1 when one is
missed.

    PYTHONPATH=python:build/Release/src/binding python3 bench/reference_fan_out.py [--against SITE]
"""

import json
import statistics
import sys

from benchlib import finish, record_body_capped, run_child, time_and_peak

ADDRESS_SPACE = 4 << 30
LEVELS = 40
ROUNDS = 5
MEMORY_GOAL = 300 << 20
GROWTH_GOAL = 1.5
NOISE = 1.10
# (keyword, values): the growth goal compares each keyword's sizes.
CASES = [("items", 2500), ("items", 10000), ("propertyNames", 10000), ("propertyNames", 40000)]


def document(keyword, refs):
    schemas = {f"N{i}": {"anyOf": [{"$ref": f"#/components/schemas/N{i + 1}"}] * refs} for i in range(LEVELS)}
    schemas[f"N{LEVELS}"] = {"type": "string", "pattern": "^zz"}
    entry = {"$ref": "#/components/schemas/N0"}
    body = {"type": "array", "items": entry} if keyword == "items" else {"type": "object", "propertyNames": entry}
    operation = {"requestBody": {"content": {"application/json": {"schema": body}}},
                 "responses": {"200": {"description": "ok"}}}
    return {"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "paths": {"/x": {"post": operation}},
            "components": {"schemas": schemas}}


def record_here(keyword, values, refs):
    """In the child: records the body once and prints its seconds, its peak
    memory in bytes, whether a stop was warned of and how many values the
    entry keyword counted invalid."""
    body = [f"s{i}" for i in range(values)] if keyword == "items" else {f"s{i}": 0 for i in range(values)}
    m, took, peak, stopped = record_body_capped(document(keyword, refs), body, ADDRESS_SPACE)
    rows = m.operation_report("POST", "/x")["parameters"][0]["keywords"]
    invalid = next((row["invalid"] for row in rows if row["schema_path"] == f"/{keyword}/$ref"), 0)
    print(json.dumps([took, peak, stopped, invalid]))


def record_isolated(keyword, values, refs, site=None):
    """(seconds, peak bytes, stopped, invalid) of one recording in a fresh
    interpreter (with `site` first on its path), or None when it failed
    there."""
    return run_child(__file__, keyword, values, refs, site=site)


def main():
    against = sys.argv[sys.argv.index("--against") + 1] if "--against" in sys.argv else None
    missed = []
    per_value = {}
    print(f"{'keyword x values':>22} {'fan-out':>8} {'peak':>7} {'one ref':>8} {'ratio':>6}"
          + (f" {'against':>8} {'peak':>7} {'ratio':>6}" if against else ""))
    for keyword, values in CASES:
        name = f"{keyword} x {values}"
        rounds = {"fan": [], "one": [], "against": []}
        for _ in range(ROUNDS):
            rounds["fan"].append(record_isolated(keyword, values, 2))
            rounds["one"].append(record_isolated(keyword, values, 1))
            if against:
                rounds["against"].append(record_isolated(keyword, values, 2, against))
        if any(outcome is None for outcome in rounds["fan"] + rounds["one"]):
            print(f"{name:>22}   failed in its interpreter")
            missed.append(f"{name} ended")
            continue
        took, peak = time_and_peak(rounds["fan"])
        one = statistics.median(outcome[0] for outcome in rounds["one"])
        counted = all(not outcome[2] and outcome[3] == values for outcome in rounds["fan"])
        line = f"{name:>22} {took:7.2f}s {peak / 2**20:5.0f}MB {one:7.2f}s {took / one:5.1f}x"
        if against:
            finished = [outcome for outcome in rounds["against"] if outcome is not None]
            if finished:
                earlier, earlier_peak = time_and_peak(finished)
                line += f" {earlier:7.2f}s {earlier_peak / 2**20:5.0f}MB {took / earlier:5.2f}x"
                if took > earlier * NOISE:
                    missed.append(f"{name} no slower than {against}")
            else:
                line += "   the earlier build failed"
        print(line + ("" if counted else "   NOT COUNTED INVALID"))
        if not counted:
            missed.append(f"{name} counted invalid")
        if peak > MEMORY_GOAL:
            missed.append(f"{name} under {MEMORY_GOAL >> 20} MB")
        per_value.setdefault(keyword, []).append((values, took / values))
    for keyword, sizes in per_value.items():
        (smallest, first), (largest, last) = sizes[0], sizes[-1]
        growth = last / first
        print(f"{keyword}: time per value at {largest} is {growth:.2f}x that at {smallest}")
        if growth > GROWTH_GOAL:
            missed.append(f"{keyword} linear within {GROWTH_GOAL:g}x")
    goals = (f"goals: every value counted invalid, none stopped; peak under {MEMORY_GOAL >> 20} MB; time per value "
             f"of the largest body within {GROWTH_GOAL:g}x the smallest's"
             + (f"; no slower than the earlier build (+{NOISE - 1:.0%} for noise)" if against else ""))
    return finish(goals, missed)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        record_here(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        sys.exit(0)
    sys.exit(main())
