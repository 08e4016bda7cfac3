"""Recording interactions whose strings all make a pattern backtrack to its
limit, against recording one such string, in one run.

Bodies: each holds 3,000 strings of 31 characters ("a" * 30 + "b") that a
look-around pattern with catastrophic backtracking cannot decide within its
per-value limit of 1,000,000 steps: as array items under an anchored
pattern (`^(?=.*a)(a|aa)*$`) and an unanchored one (`(a|aa)*(?=c)`, whose
steps start again at each position), and as member names under
"patternProperties" and "propertyNames".

Parameters: the requests a fuzzing tool sends, many parameters each given
strings of 30 "a" and a "!" under `^(a+)+$(?<=x)`: a GET with 100 (and 300)
array query parameters of 20 values each, 100 headers and 100 cookies of one
value each, and the 100 query parameters again as one interaction of the API
testing tool's list.

The baseline is the same request with one such string, recorded through the
same map in the same run; N times it stands for the request when every
value had a budget of its own (an upper bound: one string alone runs up to
twice its limit's steps under the budget's doubling limits).
Goal: every body is recorded in under 2 s and every request of parameters in
under 0.5 s (all the backtracking steps of one interaction share a budget;
the values it stops count nothing, and the warnings that say so are not
shown); exits 1 when one is not.

    PYTHONPATH=python:build/Release/src/binding python3 bench/backtrack_budget.py
"""

import json
import sys
import time
import warnings
from types import SimpleNamespace

from varnitel import CoverageMap, CoverageWarning

BODY_GOAL_SECONDS = 2.0
PARAMETER_GOAL_SECONDS = 0.5
COUNT = 3000
SUBJECT = "a" * 30 + "b"
ANCHORED = "^(?=.*a)(a|aa)*$"
UNANCHORED = "(a|aa)*(?=c)"
FUZZED = "a" * 30 + "!"
NESTED = "^(a+)+$(?<=x)"
VALUES_PER_QUERY = 20

# name: (schema, body of n strings)
BODIES = {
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

# name: (where, parameters, values per parameter, through the tool's list)
PARAMETERS = {
    "100 array query parameters": ("query", 100, VALUES_PER_QUERY, False),
    "300 array query parameters": ("query", 300, VALUES_PER_QUERY, False),
    "100 headers": ("header", 100, 1, False),
    "100 cookies": ("cookie", 100, 1, False),
    "100 query parameters, tool list": ("query", 100, VALUES_PER_QUERY, True),
}


def coverage_map(operation, method="post"):
    operation["responses"] = {"200": {"description": "ok"}}
    return CoverageMap.from_dict({"openapi": "3.1.0", "info": {"title": "t", "version": "1"},
                                  "paths": {"/x": {method: operation}}})


def best_seconds(record, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        record()
        best = min(best, time.perf_counter() - start)
    return best


def response():
    return SimpleNamespace(status_code=200, elapsed=0.1, body=b"", headers={})


def body_seconds(m, value, repeat):
    """The best time of recording one request with `value` as its body."""
    request = SimpleNamespace(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                              body=json.dumps(value).encode())

    def record():
        m.record(request, response(), 1.0)
        m.statistic()  # records what is queued
    return best_seconds(record, repeat)


def parameter_map(where, count):
    item = {"type": "string", "pattern": NESTED}
    schema = {"type": "array", "items": item} if where == "query" else item
    return coverage_map({"parameters": [{"name": f"p{i}", "in": where, "schema": schema} for i in range(count)]},
                        method="get")


def parameter_request(where, count, values):
    url, headers = "http://api.test/x", {}
    if where == "query":
        url += "?" + "&".join(f"p{i}={FUZZED}" for i in range(count) for _ in range(values))
    elif where == "header":
        headers = {f"p{i}": FUZZED for i in range(count)}
    else:
        headers = {"Cookie": "; ".join(f"p{i}={FUZZED}" for i in range(count))}
    return SimpleNamespace(method="GET", url=url, headers=headers, body=None)


def parameters_seconds(m, request, through_list, repeat):
    """The best time of recording one request of parameters, directly or as
    the one item of the API testing tool's list."""
    def record():
        if through_list:
            item = SimpleNamespace(request=request, response=response(), timestamp=1.0)
            m.record_quindlefox_interactions("GET", "/x", [item])
        else:
            m.record(request, response(), 1.0)
            m.statistic()
    return best_seconds(record, repeat)


def main():
    warnings.simplefilter("ignore", CoverageWarning)
    missed = False
    print(f"bodies of {COUNT} strings, goal under {BODY_GOAL_SECONDS} s")
    for name, (schema, body) in BODIES.items():
        m = coverage_map({"requestBody": {"content": {"application/json": {"schema": schema}}}})
        one = body_seconds(m, body(1), repeat=5)
        whole = body_seconds(m, body(COUNT), repeat=2)
        missed = missed or whole >= BODY_GOAL_SECONDS
        print(f"  {name:33} one string {one * 1e3:7.2f} ms   whole {whole:6.3f} s   "
              f"({whole / one:6.1f}x one string; {COUNT} x one string: {COUNT * one:6.1f} s)")
    print(f"requests of parameters, goal under {PARAMETER_GOAL_SECONDS} s")
    for name, (where, count, values, through_list) in PARAMETERS.items():
        m = parameter_map(where, count)
        one = parameters_seconds(m, parameter_request(where, 1, 1), through_list, repeat=5)
        whole = parameters_seconds(m, parameter_request(where, count, values), through_list, repeat=2)
        missed = missed or whole >= PARAMETER_GOAL_SECONDS
        n = count * values
        print(f"  {name:33} one string {one * 1e3:7.2f} ms   whole {whole:6.3f} s   "
              f"({whole / one:6.1f}x one string; {n} x one string: {n * one:6.1f} s)")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
