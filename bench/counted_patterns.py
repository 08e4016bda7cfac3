"""Patterns whose automaton outgrows its cache, recorded through Python,
against Python's re on the same strings in the same run.

The patterns: `a.{20}c` and the e-mail check `^\\S+@\\S+\\.\\S{2,20}$`, a
counted class that many offsets can enter; a lazy automaton would need
some 2^20 states for either. The strings, 1 MiB each: for `a.{20}c`, "a"
and "b" at random (no match), and the same with a "c" every 64 characters
that no "a" 21 before completes (still no match, but no engine can skip
the search for want of a "c": every "a" is tried); for the e-mail check,
an address whose parts are "a", "b", "c", "." and "@" at random, so dots
and at signs come every few characters (a match).

Cases:
  - 20 checks: the string recorded as the body of 20 interactions, each
    with its own budget and a schema of the one pattern, against 20 calls
    of re.search. Goal: under 1 s for the 20, each decided (counted, no
    warning).
  - 200 checks: the string recorded once against an allOf of 200 copies of
    the pattern (some 5 KB of description), against 200 calls of
    re.search. Goal: the interaction's budget ends it in under 1 s, and the
    value counts nothing and is warned of.
Exits 1 when a goal is missed.

    PYTHONPATH=python:build/Release/src/binding python3 bench/counted_patterns.py
"""

import json
import random
import re
import sys
import time
import warnings
from types import SimpleNamespace

from benchlib import finish
from varnitel import CoverageMap, CoverageWarning

GOAL_SECONDS = 1.0
MIB = 1 << 20
COUNTED = "a.{20}c"
EMAIL = "^\\S+@\\S+\\.\\S{2,20}$"


def a_and_b(rng):
    """1 MiB of "a" and "b"."""
    return "".join(rng.choice("ab") for _ in range(MIB))


def no_counted_match(rng):
    """1 MiB of "a" and "b" with a "c" every 64 characters, each after 21 "b"."""
    blocks = ("".join(rng.choice("ab") for _ in range(42)) + "b" * 21 + "c" for _ in range(MIB // 64))
    return "".join(blocks)


def long_address(rng):
    """A 1 MiB address of "a", "b", "c", "." and "@", ending in a domain."""
    tail = "@example.org"
    return "".join(rng.choice("abc.@") for _ in range(MIB - len(tail))) + tail


def coverage_map(schema):
    operation = {"requestBody": {"content": {"application/json": {"schema": schema}}},
                 "responses": {"200": {"description": "ok"}}}
    return CoverageMap.from_dict({"openapi": "3.0.3", "info": {"title": "t", "version": "1"},
                                  "paths": {"/x": {"post": operation}}})


def record(m, body, times):
    """Seconds to record `body` in `times` interactions, the warnings said,
    and the (valid, invalid) counts of the schema's keywords."""
    request = SimpleNamespace(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                              body=json.dumps(body).encode())
    response = SimpleNamespace(status_code=200, elapsed=0.1, body=b"", headers={})
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always", CoverageWarning)
        start = time.perf_counter()
        for _ in range(times):
            m.record(request, response, 1.0)
        m.statistic()  # records what is queued
        took = time.perf_counter() - start
    rows = m.operation_report("POST", "/x")["parameters"][0]["keywords"]
    return took, len(said), {(row.get("valid", 0), row.get("invalid", 0)) for row in rows}


def python_re(pattern, text, times):
    compiled = re.compile(pattern)
    start = time.perf_counter()
    for _ in range(times):
        compiled.search(text)
    return time.perf_counter() - start


def main():
    rng = random.Random(7)
    strings = [(COUNTED, "a, b", a_and_b(rng)), (COUNTED, "a, b, c", no_counted_match(rng)),
               (EMAIL, "address", long_address(rng))]
    missed = []
    print(f"{'case':44} {'recorded':>9} {'re':>9} {'ratio':>7}  outcome")
    for pattern, kind, text in strings:
        answer = re.search(pattern, text) is not None
        took, warned, counts = record(coverage_map({"type": "string", "pattern": pattern}), text, 20)
        baseline = python_re(pattern, text, 20)
        decided = warned == 0 and counts == ({(20, 0)} if answer else {(20, 0), (0, 20)})
        name = f"{pattern} x 20 ({kind})"
        print(f"{name:44} {took:8.3f}s {baseline:8.3f}s {took / baseline:6.2f}x  "
              + ("decided" if decided else f"NOT DECIDED ({warned} warnings, counts {sorted(counts)})"))
        if took >= GOAL_SECONDS or not decided:
            missed.append(name)

        took, warned, counts = record(coverage_map({"allOf": [{"pattern": pattern}] * 200}), text, 1)
        baseline = python_re(pattern, text, 200)
        stopped = warned == 1 and counts == {(0, 0)}
        name = f"{pattern} in allOf x 200 ({kind})"
        print(f"{name:44} {took:8.3f}s {baseline:8.3f}s {took / baseline:6.2f}x  "
              + ("stopped, warned" if stopped else f"NOT STOPPED ({warned} warnings, counts {sorted(counts)})"))
        if took >= GOAL_SECONDS or not stopped:
            missed.append(name)
    return finish(f"goals: each pattern 20 times on 1 MiB decided under {GOAL_SECONDS:g} s; 200 copies in one "
                  f"description stopped by the interaction's budget under {GOAL_SECONDS:g} s and warned", missed)


if __name__ == "__main__":
    sys.exit(main())
