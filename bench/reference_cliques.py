"""Recording values that enter a clique of components, each referring to
all the others through anyOf at one instance, until the work budget stops
them; against the same body under components that refer to none, in the
same run, and, given an earlier build's package (--against SITE, a folder
to put on PYTHONPATH), against that build side by side.

Each case is a request body {"a": 1, "pad": [0, ...]} whose "a" enters
S0 of n components S{i} = {"type": "integer", "anyOf": [{"$ref": S{j}},
j != i]}: the paths through them multiply without end. The padding values
raise the run's budget, but not what the place stopped ("a") may spend,
so the cost of the stop does not grow with them. Every recording runs in
a fresh interpreter under a 4 GiB address space, which reports its time
and its peak resident memory; the baseline is the same body against S{i}
= {"type": "integer"}. Goals: 8 components with 300, 3,000 or 30,000
padding values, and 12 with 1,000, stopped in under 2 s and 200 MB each;
24 components with 100 stopped in under 1 GB; every case warned of as
stopped, no baseline; exits 1 when one is missed. The earlier build's
figures are printed beside them, with no goal.

    PYTHONPATH=python:build/Release/src/binding python3 bench/reference_cliques.py [--against SITE]
"""

import json
import sys

from benchlib import finish, record_body_capped, run_child

ADDRESS_SPACE = 4 << 30
# (components, padding values, seconds goal or None, peak memory goal in bytes)
CASES = [(8, 300, 2.0, 200 << 20), (8, 3000, 2.0, 200 << 20), (8, 30000, 2.0, 200 << 20),
         (12, 1000, 2.0, 200 << 20), (24, 100, None, 1 << 30)]


def document(components, clique):
    schemas = {f"S{i}": {"type": "integer"} for i in range(components)}
    if clique:
        for i, schema in schemas.items():
            schema["anyOf"] = [{"$ref": f"#/components/schemas/{j}"} for j in schemas if j != i]
    body = {"type": "object", "properties": {"a": {"$ref": "#/components/schemas/S0"}}}
    operation = {"requestBody": {"content": {"application/json": {"schema": body}}},
                 "responses": {"200": {"description": "ok"}}}
    return {"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "paths": {"/x": {"post": operation}},
            "components": {"schemas": schemas}}


def record_here(components, padding, clique):
    """In the child: records the body once and prints its seconds, its peak
    memory in bytes and whether a stop was warned of."""
    _, took, peak, stopped = record_body_capped(document(components, clique), {"a": 1, "pad": [0] * padding},
                                                ADDRESS_SPACE)
    print(json.dumps([took, peak, stopped]))


def record_isolated(components, padding, clique, site=None):
    """(seconds, peak bytes, stopped) of one recording in a fresh
    interpreter (with `site` first on its path), or None when it failed
    there."""
    return run_child(__file__, components, padding, int(clique), site=site)


def main():
    against = sys.argv[sys.argv.index("--against") + 1] if "--against" in sys.argv else None
    missed = []
    print(f"{'components x padding':>21} {'clique':>8} {'peak':>8} {'baseline':>9} {'peak':>7} {'peak ratio':>11}"
          + (f" {'against':>8} {'peak':>7}" if against else ""))
    for components, padding, seconds_goal, memory_goal in CASES:
        name = f"{components} x {padding}"
        baseline = record_isolated(components, padding, clique=False)
        outcome = record_isolated(components, padding, clique=True)
        if outcome is None or baseline is None:
            print(f"{name:>21}   failed in its interpreter")
            missed.append(f"{name} ended")
            continue
        took, peak, stopped = outcome
        base_took, base_peak, base_stopped = baseline
        earlier = ""
        if against:
            finished = record_isolated(components, padding, clique=True, site=against)
            earlier = (f" {finished[0]:7.2f}s {finished[1] / 2**20:5.0f}MB" if finished
                       else "   the earlier build failed")
        print(f"{name:>21} {took:7.2f}s {peak / 2**20:6.0f}MB {base_took * 1e3:7.2f}ms {base_peak / 2**20:5.0f}MB "
              f"{peak / base_peak:10.1f}x" + earlier + ("" if stopped else "   NOT STOPPED"))
        if not stopped or base_stopped:
            missed.append(f"{name} stopped, its baseline not")
        if seconds_goal is not None and took > seconds_goal:
            missed.append(f"{name} under {seconds_goal:g} s")
        if peak > memory_goal:
            missed.append(f"{name} under {memory_goal >> 20} MB")
    goals = ", ".join(f"{c} x {p} under " + (f"{s:g} s and " if s else "") + f"{m >> 20} MB"
                      for c, p, s, m in CASES)
    return finish(f"goals: {goals}; every clique stopped, no baseline", missed)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        record_here(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1")
        sys.exit(0)
    sys.exit(main())
