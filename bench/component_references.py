"""Recording bodies whose items meet one component through many
references, against the same schema written inline, in one run.

Each item of the body is an integer, and the item schema an allOf of R
references to the component {"type": "integer"}: every item meets the
component R times, so the work grows with the references times the items.
The baseline is the same request recorded through a map of the same schema
with the component written out in each of the R places, which shares
nothing. Goals: every case counts every outcome valid (the component
R x items times, nothing invalid), as the inline form does, and takes at
most 4 times the inline form's time; exits 1 when one is missed.

    PYTHONPATH=python:build/Release/src/binding python3 bench/component_references.py
"""

import json
import sys
import time
from types import SimpleNamespace

from benchlib import finish
from varnitel import CoverageMap

RATIO_GOAL = 4.0
CASES = [(20000, 100), (5000, 1000), (5000, 10000)]  # (references, items)


def coverage_map(refs, inline):
    component = {"type": "integer"}
    branch = component if inline else {"$ref": "#/components/schemas/C"}
    schema = {"type": "array", "items": {"allOf": [branch] * refs}}
    operation = {"requestBody": {"content": {"application/json": {"schema": schema}}},
                 "responses": {"200": {"description": "ok"}}}
    return CoverageMap.from_dict({"openapi": "3.1.0", "info": {"title": "t", "version": "1"},
                                  "paths": {"/x": {"post": operation}}, "components": {"schemas": {"C": component}}})


def record_seconds(m, items):
    """The time of recording one request whose body holds `items` integers,
    and the body's keyword rows."""
    request = SimpleNamespace(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                              body=json.dumps(list(range(items))).encode())
    response = SimpleNamespace(status_code=200, elapsed=0.1, body=b"", headers={})
    start = time.perf_counter()
    m.record(request, response, 1.0)
    m.statistic()  # records what is queued
    took = time.perf_counter() - start
    return took, m.operation_report("POST", "/x")["parameters"][0]["keywords"]


def main():
    missed = []
    print(f"{'references x items':>20} {'references':>11} {'inline':>9} {'ratio':>6} {'ns per reference x item':>24}")
    for refs, items in CASES:
        took, rows = record_seconds(coverage_map(refs, inline=False), items)
        baseline, _ = record_seconds(coverage_map(refs, inline=True), items)
        counted = {row["schema_path"]: (row["valid"], row["invalid"]) for row in rows}
        valid = (counted.get("/components/schemas/C/type") == (refs * items, 0)
                 and all(invalid == 0 for _, invalid in counted.values()))
        ratio = took / baseline
        name = f"{refs} x {items}"
        print(f"{name:>20} {took:10.3f}s {baseline:8.3f}s {ratio:5.1f}x {took / (refs * items) * 1e9:24.1f}"
              + ("" if valid else "   NOT COUNTED VALID"))
        if not valid:
            missed.append(f"{name} counted valid")
        if ratio > RATIO_GOAL:
            missed.append(f"{name} within {RATIO_GOAL:g}x")
    return finish(f"goals: every case counted valid as its inline form is, in at most {RATIO_GOAL:g}x its time",
                  missed)


if __name__ == "__main__":
    sys.exit(main())
