"""Building a coverage map against Python's json.loads, in one run.

Times CoverageMap.from_path of the file (reading, parsing, building the
operations map with every schema's validator compiled and keyword map
built) through the installed package, and json.loads of the same file
(reading included), and prints both and the ratio. The maps built are kept
until the timing is over, so their release is not counted. Also builds
bench_openapi_build (build/bench) and prints the core's own figures: read
and parse, and the whole build (release included). Goal: from_path at most
5x json.loads.

Then one operation with a long list (query parameters, a response's media
types): the build's time per item at 16,000 items against its time at
1,000, in the same run. Goal: under 2x, the cost growing with the length
(a list costing its square gave 3.5x and 6x). Exits 1 when a goal is
missed.

    python3 bench/openapi_build.py [FILE]
"""

import json
import sys
import time
from pathlib import Path

from benchlib import OPENAI, best_time, build, median, run_native, seconds

from varnitel import CoverageMap

GOAL = 5.0
GROWTH_GOAL = 2.0


def best_of(call, runs):
    """The best of `runs` calls; what they return is kept until the end."""
    kept = []
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        kept.append(call())
        best = min(best, time.perf_counter() - start)
    return best


def one_operation(operation):
    return {"openapi": "3.0.3", "info": {"title": "long lists", "version": "1"}, "paths": {"/a": {"get": operation}}}


# Lists of one operation that a description can make long, by what they hold.
LISTS = {
    "query parameters": lambda count: one_operation({
        "parameters": [{"name": f"p{i}", "in": "query", "schema": {"type": "integer", "minimum": i}}
                       for i in range(count)],
        "responses": {"200": {"description": "ok"}}}),
    "media types of a response": lambda count: one_operation({"responses": {"200": {
        "description": "ok",
        "content": {f"application/x{i}+json": {"schema": {"type": "integer", "minimum": i}} for i in range(count)}}}}),
}


def per_item(make, count, runs):
    document = make(count)
    return best_of(lambda: CoverageMap.from_dict(document), runs) / count


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else OPENAI
    runs = run_native(build("bench_openapi_build"), f"--file={path}")
    native, parse_only = seconds(median(runs, "BM_BuildCoverageMap")), seconds(median(runs, "BM_ParseOnly"))
    python = best_time(lambda: json.loads(path.read_bytes()))
    coverage = best_of(lambda: CoverageMap.from_path(path), 8)
    mb = path.stat().st_size / 1e6
    ratio = coverage / python
    print(f"file: {path.name} ({mb:.1f} MB)")
    print(f"json.loads (read + parse)              {python * 1000:8.2f} ms")
    print(f"core: read + parse                     {parse_only * 1000:8.2f} ms")
    print(f"core: build_coverage_map and release   {native * 1000:8.2f} ms")
    print(f"CoverageMap.from_path                  {coverage * 1000:8.2f} ms")
    print(f"ratio: {ratio:.2f}x json.loads (goal: at most {GOAL:.0f}x)")
    growths = []
    for name, make in LISTS.items():
        few, many = per_item(make, 1_000, 8), per_item(make, 16_000, 3)
        growths.append(many / few)
        print(f"one operation's {name}: {few * 1e6:.1f} us each of 1,000, {many * 1e6:.1f} us each of 16,000: "
              f"{many / few:.2f}x (goal: under {GROWTH_GOAL}x)")
    return 0 if ratio <= GOAL and max(growths) < GROWTH_GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
