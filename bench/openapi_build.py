"""The full operations-map build against Python's json.loads, in one run.

Builds bench_openapi_build (build/bench), times the build of the file
(reading, parsing and building the operations map), times json.loads on the
same file (reading included), and prints both and the ratio. The goal while
the validator is not compiled yet: at most 3x json.loads.

    python3 bench/openapi_build.py [FILE]
"""

import json
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = ROOT.parent / "shared" / "testdata" / "openapi" / "openai.openapi3.json"
GOAL = 3.0


def build():
    tree = ROOT / "build" / "bench"
    subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(tree), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DVARNITEL_BUILD_BENCH=ON", "-DVARNITEL_BUILD_TESTS=OFF", "-DVARNITEL_BUILD_MODULE=OFF"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(tree), "--target", "bench_openapi_build"], check=True,
                   stdout=subprocess.DEVNULL)
    return tree / "bench" / "bench_openapi_build"


def time_json_loads(path, min_seconds=1.0):
    def once():
        return json.loads(path.read_bytes())

    once()  # warm up
    best = float("inf")
    spent = 0.0
    while spent < min_seconds:
        start = time.perf_counter()
        once()
        elapsed = time.perf_counter() - start
        best = min(best, elapsed)
        spent += elapsed
    return best


def time_native(binary, path):
    out = subprocess.run(
        [str(binary), f"--file={path}", "--benchmark_format=json", "--benchmark_repetitions=3",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]

    def median(name):
        run = next(b for b in runs if b["run_name"].split("/")[0] == name and b.get("aggregate_name") == "median")
        return run["real_time"] / 1000.0  # milliseconds to seconds

    return median("BM_BuildCoverageMap"), median("BM_ParseOnly")


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    binary = build()
    native, parse_only = time_native(binary, path)
    python = time_json_loads(path)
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
