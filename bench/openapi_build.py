"""Building a coverage map against Python's json.loads, in one run.

Times CoverageMap.from_path of the file (reading, parsing, building the
operations map with every schema's validator compiled and keyword map
built) through the installed package, and json.loads of the same file
(reading included), and prints both and the ratio. The maps built are kept
until the timing is over, so their release is not counted. Also builds
bench_openapi_build (build/bench) and prints the core's own figures: read
and parse, and the whole build (release included). Goal: from_path at most
5x json.loads.

Then one operation with many query parameters: the build's time per
parameter at 16,000 parameters against its time at 1,000, in the same run.
Goal: under 2x (a list costing the square of its length gives 3.5x), the
cost growing with the length. Exits 1 when a goal is missed.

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


def parameters_document(count):
    parameters = [{"name": f"p{i}", "in": "query", "schema": {"type": "integer", "minimum": i}}
                  for i in range(count)]
    return {"openapi": "3.0.3", "info": {"title": "many parameters", "version": "1"},
            "paths": {"/a": {"get": {"parameters": parameters, "responses": {"200": {"description": "ok"}}}}}}


def per_parameter(count, runs):
    document = parameters_document(count)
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
    few, many = per_parameter(1_000, 8), per_parameter(16_000, 3)
    growth = many / few
    print(f"one operation's parameters: {few * 1e6:.1f} us each of 1,000, {many * 1e6:.1f} us each of 16,000: "
          f"{growth:.2f}x (goal: under {GROWTH_GOAL}x)")
    return 0 if ratio <= GOAL and growth < GROWTH_GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
