"""Recording bodies whose strings all make a pattern backtrack to its
limit, against recording one such string, in one run.

Each body holds 3,000 strings of 31 characters ("a" * 30 + "b") that a
look-around pattern with catastrophic backtracking cannot decide within its
per-value limit of 1,000,000 steps: as array items under an anchored
pattern (`^(?=.*a)(a|aa)*$`) and an unanchored one (`(a|aa)*(?=c)`, whose
steps start again at each position), and as member names under
"patternProperties" and "propertyNames". The baseline is the same request
with one such string, recorded through the same map in the same run; 3,000
times it stands for the body when every match had only its own limit (an
upper bound: one string alone runs up to twice its limit's steps under the
budget's doubling limits).
Goal: every body is recorded in under 2 s (the backtracking steps of one
body share a budget); exits 1 when one is not.

    PYTHONPATH=python:build/Release/src/binding python3 bench/backtrack_budget.py
"""

import json
import sys
import time
from types import SimpleNamespace

from varnitel import CoverageMap

GOAL_SECONDS = 2.0
COUNT = 3000
SUBJECT = "a" * 30 + "b"
ANCHORED = "^(?=.*a)(a|aa)*$"
UNANCHORED = "(a|aa)*(?=c)"

# name: (schema, body of n strings)
FORMS = {
    "items, anchored pattern": (
        {"type": "array", "items": {"type": "string", "pattern": ANCHORED}},
        lambda n: [SUBJECT] * n),
    "items, unanchored pattern": (
        {"type": "array", "items": {"type": "string", "pattern": UNANCHORED}},
        lambda n: [SUBJECT] * n),
    "names, patternProperties": (
        {"type": "object", "patternProperties": {ANCHORED: {}}},
        lambda n: {f"{SUBJECT}{i:05}": 0 for i in range(n)}),
    "names, propertyNames": (
        {"type": "object", "propertyNames": {"pattern": ANCHORED}},
        lambda n: {f"{SUBJECT}{i:05}": 0 for i in range(n)}),
}


def coverage_map(schema):
    operation = {"requestBody": {"content": {"application/json": {"schema": schema}}},
                 "responses": {"200": {"description": "ok"}}}
    return CoverageMap.from_dict({"openapi": "3.1.0", "info": {"title": "t", "version": "1"},
                                  "paths": {"/x": {"post": operation}}})


def record_seconds(m, value, repeat):
    """The best time of recording one request with `value` as its body."""
    request = SimpleNamespace(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                              body=json.dumps(value).encode())
    response = SimpleNamespace(status_code=200, elapsed=0.1, body=b"", headers={})
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        m.record(request, response, 1.0)
        m.statistic()  # records what is queued
        best = min(best, time.perf_counter() - start)
    return best


def main():
    missed = False
    for name, (schema, body) in FORMS.items():
        m = coverage_map(schema)
        one = record_seconds(m, body(1), repeat=5)
        whole = record_seconds(m, body(COUNT), repeat=2)
        missed = missed or whole >= GOAL_SECONDS
        print(f"{name:28} one string {one * 1e3:7.2f} ms   {COUNT} strings {whole:6.3f} s   "
              f"({whole / one:6.1f}x one string; {COUNT} x one string: {COUNT * one:6.1f} s)")
    print(f"goal: every body under {GOAL_SECONDS} s")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
