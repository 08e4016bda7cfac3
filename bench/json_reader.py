"""JSON reader against Python's json.loads on the same bytes, in one run.

Builds bench_json_reader (build/bench), times it on the file, times
json.loads on the same bytes, and prints both throughputs and the ratio.

    python3 bench/json_reader.py [FILE]
"""

import json
import os
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = ROOT.parent / "shared" / "testdata" / "openapi" / "openai.openapi3.json"


def build():
    tree = ROOT / "build" / "bench"
    subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(tree), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DVARNITEL_BUILD_BENCH=ON", "-DVARNITEL_BUILD_TESTS=OFF", "-DVARNITEL_BUILD_MODULE=OFF"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(tree), "--target", "bench_json_reader"], check=True,
                   stdout=subprocess.DEVNULL)
    return tree / "bench" / "bench_json_reader"


def time_json_loads(data, min_seconds=1.0):
    json.loads(data)  # warm up
    best = float("inf")
    spent = 0.0
    while spent < min_seconds:
        start = time.perf_counter()
        json.loads(data)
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
    # The median aggregate, in milliseconds.
    median = next(b for b in runs if b.get("aggregate_name") == "median")
    return median["real_time"] / 1000.0


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    data = path.read_bytes()
    binary = build()
    native = time_native(binary, path)
    python = time_json_loads(data)
    mb = len(data) / 1e6
    print(f"file: {path.name} ({mb:.1f} MB)")
    print(f"json.loads          {python * 1000:8.2f} ms  {mb / python:8.1f} MB/s")
    print(f"varnitel parse_json {native * 1000:8.2f} ms  {mb / native:8.1f} MB/s")
    print(f"ratio: {python / native:.2f}x faster than json.loads")


if __name__ == "__main__":
    main()
