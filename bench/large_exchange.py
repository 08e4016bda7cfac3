"""Peak memory and time of recording one exchange whose request and
response bodies are both large, against the same exchange without its
response body, in one run; and, given an earlier build's package
(--against SITE, a folder to put on PYTHONPATH), against that build side by
side.

Each case is `record()` of POST /x with a JSON request body and a JSON 200
response body of about 57 MB each, both under {"type": "array", "items":
...}: "objects" are 100,000 objects of about 570 bytes (an id, a name and
a list of scores), each item through {"$ref": L0}, where L{i} = {"$ref":
L{i+1}} down to L100, the item's own schema; "zeros" are [0, 0, ...] (19
million items) under {"type": "integer", "minimum": 0}; "texts" are 2.85
million texts of 16 digits under {"type": "string", "maxLength": 32}, each
a value of its own on the heap (whose block a size the general allocator
does not hand out would waste). The baseline is the
same exchange with no response body: a recorder that holds one body's
value at a time peaks about the same with or without the response's (its
bytes aside, which are copied once). Every recording runs in a fresh
interpreter, which reports the seconds `record()` and the statistic call
that follows took and its peak resident memory above what it held before
the call (the kernel's count of the peak started again there, so that
making the bodies is not counted); the builds alternate, five rounds, and the best times (a run of
a few seconds that pages in a hundred megabytes varies by a quarter on a
shared machine, and only upwards) and the largest peaks count.
Goals: the whole exchange peaks at most one and a half times the response
body's bytes above the exchange without it (a value held beside the
other would take several times them); with --against, its peak within
1.1x of that build's, and no slower than that build, with 10% for the
noise of timing on a shared machine. Exits 1 when one is missed.

    PYTHONPATH=python:build/Release/src/binding python3 bench/large_exchange.py [--against SITE]
"""

import json
import resource
import sys
import time
import warnings
from types import SimpleNamespace

from benchlib import finish, run_child, time_and_peak

LEVELS = 100
ROUNDS = 5
SIZE = 57_000_000
ONE_BODY_GOAL = 1.5  # times the response body's bytes
AGAINST_PEAK_GOAL = 1.1
NOISE = 1.10
CASES = ("objects", "zeros", "texts")


def document(kind):
    schemas = {f"L{i}": {"$ref": f"#/components/schemas/L{i + 1}"} for i in range(LEVELS)}
    if kind == "objects":
        schemas[f"L{LEVELS}"] = {"type": "object", "required": ["id"], "properties": {
            "id": {"type": "integer", "minimum": 0}, "name": {"type": "string"},
            "scores": {"type": "array", "items": {"type": "integer"}}}}
    items = {"objects": {"$ref": "#/components/schemas/L0"}, "zeros": {"type": "integer", "minimum": 0},
             "texts": {"type": "string", "maxLength": 32}}[kind]
    content = {"application/json": {"schema": {"type": "array", "items": items}}}
    operation = {"requestBody": {"content": content},
                 "responses": {"200": {"description": "ok", "content": content}}}
    return {"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "paths": {"/x": {"post": operation}},
            "components": {"schemas": schemas}}


def body(kind):
    """About SIZE bytes of JSON, made without a parsed copy."""
    if kind == "zeros":
        return b"[" + b"0, " * (SIZE // 3 - 1) + b"0]"
    if kind == "texts":
        return b"[" + b", ".join(b'"%016d"' % i for i in range(SIZE // 20)) + b"]"
    scores = list(range(10, 99)) + list(range(10, 50))
    items = [json.dumps({"id": i, "name": f"item-{i}", "scores": scores}).encode() for i in range(SIZE // 570)]
    return b"[" + b", ".join(items) + b"]"


def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()


def reset_peak():
    """Starts the kernel's count of the peak resident memory again, so that
    what making the bodies took is not taken for the recording's peak;
    False where the kernel does not let it."""
    try:
        with open("/proc/self/clear_refs", "w") as clear:
            clear.write("5")
        return True
    except OSError:
        return False


def peak_resident():
    """The peak resident memory since the count started, in bytes."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def record_here(kind, with_response):
    """In the child: records the exchange once and prints its seconds and
    its peak resident memory above what the child held before, in bytes."""
    from varnitel import CoverageMap

    m = CoverageMap.from_dict(document(kind))
    headers = {"Content-Type": "application/json"}
    request = SimpleNamespace(method="POST", url="http://api.test/x", headers=headers, body=body(kind))
    response = SimpleNamespace(status_code=200, elapsed=0.1, headers=headers,
                               body=body(kind) if with_response == "both" else b"")
    reset = reset_peak()
    before = resident()
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a body left unchecked would not be what is measured
        start = time.perf_counter()
        m.record(request, response, 1.0)
        m.statistic()
        took = time.perf_counter() - start
    highest = peak_resident() if reset else resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    rows = m.operation_report("POST", "/x")["parameters"][0]["keywords"]
    assert any(row["schema_path"].startswith("/items") and row["valid"] > 0 for row in rows), "items not traced"
    print(json.dumps([took, highest - before]))


def main():
    against = sys.argv[sys.argv.index("--against") + 1] if "--against" in sys.argv else None
    missed = []
    print(f"{'case':>8} {'exchange':>9} {'peak':>8} {'no resp.':>9} {'peak':>8} {'added':>6}"
          + (f" {'against':>9} {'peak':>8} {'time':>6} {'peak':>6}" if against else ""))
    for kind in CASES:
        rounds = {"both": [], "request": [], "against": []}
        for _ in range(ROUNDS):
            rounds["both"].append(run_child(__file__, kind, "both"))
            rounds["request"].append(run_child(__file__, kind, "request"))
            if against:
                rounds["against"].append(run_child(__file__, kind, "both", site=against))
        if any(outcome is None for outcome in rounds["both"] + rounds["request"]):
            print(f"{kind:>8}   failed in its interpreter")
            missed.append(f"{kind} ended")
            continue
        took, peak = time_and_peak(rounds["both"], best=True)
        one_took, one_peak = time_and_peak(rounds["request"], best=True)
        line = (f"{kind:>8} {took:8.2f}s {peak / 2**20:6.0f}MB {one_took:8.2f}s {one_peak / 2**20:6.0f}MB "
                f"{(peak - one_peak) / SIZE:5.2f}x")
        if peak - one_peak > SIZE * ONE_BODY_GOAL:
            missed.append(f"{kind} within {ONE_BODY_GOAL:g}x the response's bytes of one body")
        if against:
            finished = [outcome for outcome in rounds["against"] if outcome is not None]
            if finished:
                earlier, earlier_peak = time_and_peak(finished, best=True)
                line += (f" {earlier:8.2f}s {earlier_peak / 2**20:6.0f}MB {took / earlier:5.2f}x "
                         f"{peak / earlier_peak:5.2f}x")
                if took > earlier * NOISE:
                    missed.append(f"{kind} no slower than {against}")
                if peak > earlier_peak * AGAINST_PEAK_GOAL:
                    missed.append(f"{kind} peak within {AGAINST_PEAK_GOAL:g}x of {against}'s")
            else:
                line += "   the earlier build failed"
        print(line)
    goals = (f"goals: the exchange's peak at most {ONE_BODY_GOAL:g}x the response body's bytes above the same "
             "without it"
             + (f"; within {AGAINST_PEAK_GOAL:g}x of the earlier build's peak, and no slower than it "
                f"(+{NOISE - 1:.0%} for noise)" if against else ""))
    return finish(goals, missed)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        record_here(sys.argv[2], sys.argv[3])
        sys.exit(0)
    sys.exit(main())
