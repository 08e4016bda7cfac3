"""The full operations-map build against Python's json.loads, in one run.

Builds bench_openapi_build (build/bench), times the build of the file
(reading, parsing and building the operations map), times json.loads on the
same file (reading included), and prints both and the ratio. The goal while
the validator is not compiled yet: at most 3x json.loads.

    python3 bench/openapi_build.py [FILE]
"""

import json
import sys
from pathlib import Path

from benchlib import OPENAI, best_time, build, median, run_native, seconds

GOAL = 3.0


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else OPENAI
    runs = run_native(build("bench_openapi_build"), f"--file={path}")
    native, parse_only = seconds(median(runs, "BM_BuildCoverageMap")), seconds(median(runs, "BM_ParseOnly"))
    python = best_time(lambda: json.loads(path.read_bytes()))
    mb = path.stat().st_size / 1e6
    ratio = native / python
    print(f"file: {path.name} ({mb:.1f} MB)")
    print(f"json.loads (read + parse)       {python * 1000:8.2f} ms")
    print(f"varnitel read + parse           {parse_only * 1000:8.2f} ms")
    print(f"varnitel build_coverage_map     {native * 1000:8.2f} ms")
    print(f"ratio: {ratio:.2f}x json.loads (goal: at most {GOAL:.0f}x)")
    return 0 if ratio <= GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
