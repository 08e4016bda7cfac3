"""Keyword coverage maps of a whole API description against Python's
json.loads of the same file, in one run.

Builds bench_keyword_maps (build/bench), times building the maps of every
schema of the file (parsing excluded), times json.loads on the same bytes,
and prints both and their ratio.

    python3 bench/keyword_maps.py [FILE]
"""

import json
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
    subprocess.run(["cmake", "--build", str(tree), "--target", "bench_keyword_maps"], check=True,
                   stdout=subprocess.DEVNULL)
    return tree / "bench" / "bench_keyword_maps"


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
    run = subprocess.run(
        [str(binary), f"--file={path}", "--benchmark_filter=BM_BuildKeywordMaps", "--benchmark_format=json",
         "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True)
    runs = json.loads(run.stdout)["benchmarks"]
    median = next(b for b in runs if b.get("aggregate_name") == "median")
    # Milliseconds to seconds; the counters say how much was built.
    return median["real_time"] / 1000.0, int(median["schemas"]), int(median["entries"])


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    data = path.read_bytes()
    binary = build()
    native, schemas, entries = time_native(binary, path)
    python = time_json_loads(data)
    print(f"file: {path.name} ({len(data) / 1e6:.1f} MB, {schemas} schemas, {entries} map entries)")
    print(f"json.loads               {python * 1000:8.2f} ms")
    print(f"build all keyword maps   {native * 1000:8.2f} ms")
    print(f"ratio: building the maps takes {native / python:.2f}x the time of json.loads")


if __name__ == "__main__":
    main()
