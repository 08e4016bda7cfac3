"""Pattern checks whose work is linear in the schema and the value, recorded
through Python, against the build 73d574c (no pattern budget then) in the
same run.

Cases, each one interaction whose request body is checked:
  - the e-mail check `^\\S+@\\S+\\.\\S{2,20}$` on 1,000,000 "a" and on
    300,000 "@": a backtracking matcher gives up on both (a million steps; a
    quadratic backtrack), an automaton reads either in a few milliseconds;
  - an object schema of 1,000 `patternProperties` prefixes (`^p{i}_`)
    against 10,000 members: 10 million literal comparisons.
Goals: each answered (its verdict counted, no warning), the e-mail checks in
under 0.1 s and the prefixes in under 1 s. The earlier build's figures are
printed beside (it charged no budget, so it answered too); a build whose
budget refuses linear work shows "stopped". Each figure is the median of
five rounds, the two builds alternating, each round in a child process.

    PYTHONPATH=python:build/Release/src/binding python3 bench/linear_patterns.py
    VARNITEL_BASELINE=/path/to/site python3 bench/linear_patterns.py
"""

import json
import os
import statistics
import subprocess
import sys
import time
import warnings
from types import SimpleNamespace

BASELINE = os.environ.get("VARNITEL_BASELINE", "/work/base/73d574c/site")
ROUNDS = 5
EMAIL = "^\\S+@\\S+\\.\\S{2,20}$"

# name: (schema, body, goal in seconds)
CASES = {
    'e-mail, 1,000,000 "a"': ({"type": "string", "pattern": EMAIL}, lambda: "a" * 1_000_000, 0.1),
    'e-mail, 300,000 "@"': ({"type": "string", "pattern": EMAIL}, lambda: "@" * 300_000, 0.1),
    "1,000 prefixes x 10,000 members": (
        {"type": "object", "patternProperties": {f"^p{i}_": {"type": "integer"} for i in range(1000)}},
        lambda: {f"p{i % 1000}_{i}": i for i in range(10_000)}, 1.0),
}


def measure(name):
    """In a child: the seconds recording the case took and whether its
    verdict counted, as JSON on stdout."""
    from varnitel import CoverageMap

    schema, body, _ = CASES[name]
    document = {"openapi": "3.1.0", "info": {"title": "t", "version": "1"},
                "paths": {"/x": {"post": {"requestBody": {"content": {"application/json": {"schema": schema}}},
                                          "responses": {"200": {"description": "ok"}}}}}}
    m = CoverageMap.from_dict(document)
    response = SimpleNamespace(status_code=200, elapsed=0.1, body=b"", headers={})

    def request(value):
        return SimpleNamespace(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                               body=json.dumps(value).encode())

    m.record(request("warm-up" if schema.get("type") == "string" else {}), response, 1.0)
    m.statistic()
    before = counted(m)
    big = request(body())
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        start = time.perf_counter()
        m.record(big, response, 2.0)
        m.statistic()
        took = time.perf_counter() - start
    answered = counted(m) == before + 1 and not said
    print(json.dumps({"seconds": took, "answered": answered}))


def counted(m):
    """The verdicts counted on the schema's pattern keyword."""
    rows = m.operation_report("POST", "/x")["parameters"][0]["keywords"]
    top = [row for row in rows if row["schema_path"] in ("/pattern", "/patternProperties")][0]
    return top.get("valid", 0) + top.get("invalid", 0)


def child(name, baseline):
    env = dict(os.environ)
    if baseline:
        env["PYTHONPATH"] = BASELINE
    run = subprocess.run([sys.executable, __file__, "--child", name], env=env, capture_output=True, text=True,
                         check=True)
    return json.loads(run.stdout.strip().splitlines()[-1])


def main():
    have_baseline = os.path.isdir(BASELINE)
    missed = []
    print(f"{'case':34} {'this build':>16} {'73d574c':>16} {'goal':>8}")
    for name, (_, _, goal) in CASES.items():
        ours, theirs = [], []
        for _ in range(ROUNDS):
            ours.append(child(name, False))
            if have_baseline:
                theirs.append(child(name, True))

        def show(runs):
            if not runs:
                return "n/a"
            seconds = statistics.median(run["seconds"] for run in runs)
            return f"{seconds:7.3f}s " + ("answered" if all(run["answered"] for run in runs) else " stopped")
        took = statistics.median(run["seconds"] for run in ours)
        if took >= goal or not all(run["answered"] for run in ours):
            missed.append(name)
        print(f"{name:34} {show(ours):>16} {show(theirs):>16} {goal:7.1f}s")
    if not have_baseline:
        print(f"(no baseline at {BASELINE}: set VARNITEL_BASELINE)")
    print("goals: every case answered, the e-mail checks under 0.1 s and the prefixes under 1 s")
    if missed:
        print("missed: " + ", ".join(missed))
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--child":
        measure(sys.argv[2])
        sys.exit(0)
    sys.exit(main())
