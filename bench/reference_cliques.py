"""Recording values that enter a clique of components, each referring to
all the others through anyOf at one instance, until the work budget stops
them; against the same body under components that refer to none, in the
same run.

Each case is a request body {"a": 1, "pad": [0, ...]} whose "a" enters
S0 of n components S{i} = {"type": "integer", "anyOf": [{"$ref": S{j}},
j != i]}: the paths through them multiply without end, and the padding
values raise the budget that stops them. Every recording runs in a fresh
interpreter under a 4 GiB address space, which reports its time and its
peak resident memory; the baseline is the same body against S{i} =
{"type": "integer"}. Goals: 8 components with 300 padding values stopped
in under 2 s and 200 MB; 24 components with 100 stopped in under 1 GB;
every case warned of as stopped, no baseline; exits 1 when one is missed.

    PYTHONPATH=python:build/Release/src/binding python3 bench/reference_cliques.py
"""

import json
import resource
import subprocess
import sys
import time
import warnings
from types import SimpleNamespace

from benchlib import finish

ADDRESS_SPACE = 4 << 30
# (components, padding values, seconds goal or None, peak memory goal in bytes)
CASES = [(8, 300, 2.0, 200 << 20), (24, 100, None, 1 << 30)]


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
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))
    from varnitel import CoverageMap

    m = CoverageMap.from_dict(document(components, clique))
    request = SimpleNamespace(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                              body=json.dumps({"a": 1, "pad": [0] * padding}).encode())
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        start = time.perf_counter()
        m.record(request, None, 1.0)
        m.statistic()  # records what is queued
        took = time.perf_counter() - start
    stopped = any("Schema evaluation stopped" in str(warning.message) for warning in said)
    print(json.dumps([took, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, stopped]))


def record_isolated(components, padding, clique):
    """(seconds, peak bytes, stopped) of one recording in a fresh
    interpreter, or None when it failed there."""
    run = subprocess.run([sys.executable, __file__, "--child", str(components), str(padding), str(int(clique))],
                         capture_output=True, text=True)
    return tuple(json.loads(run.stdout)) if run.returncode == 0 else None


def main():
    missed = []
    print(f"{'components x padding':>21} {'clique':>8} {'peak':>8} {'baseline':>9} {'peak':>7} {'peak ratio':>11}")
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
        print(f"{name:>21} {took:7.2f}s {peak / 2**20:6.0f}MB {base_took * 1e3:7.2f}ms {base_peak / 2**20:5.0f}MB "
              f"{peak / base_peak:10.1f}x" + ("" if stopped else "   NOT STOPPED"))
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
