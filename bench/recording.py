"""Recording one typical interaction against Python's json.loads of its
response body, in one run.

Builds bench_recording (build/bench), times the recording of an interaction
with path and query parameters and a JSON response body of about 1 KB,
times json.loads on the same body (printed by the binary), and prints both
and the ratio.

    python3 bench/recording.py
"""

import json
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def build():
    tree = ROOT / "build" / "bench"
    subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(tree), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DVARNITEL_BUILD_BENCH=ON", "-DVARNITEL_BUILD_TESTS=OFF", "-DVARNITEL_BUILD_MODULE=OFF"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(tree), "--target", "bench_recording"], check=True,
                   stdout=subprocess.DEVNULL)
    return tree / "bench" / "bench_recording"


def time_json_loads(data, min_seconds=1.0, batch=1000):
    json.loads(data)  # warm up
    best = float("inf")
    spent = 0.0
    while spent < min_seconds:
        start = time.perf_counter()
        for _ in range(batch):
            json.loads(data)
        elapsed = time.perf_counter() - start
        best = min(best, elapsed / batch)
        spent += elapsed
    return best


def time_native(binary):
    out = subprocess.run(
        [str(binary), "--benchmark_format=json", "--benchmark_repetitions=3",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]
    median = next(b for b in runs if b.get("aggregate_name") == "median")
    return median["real_time"] / 1e6  # microseconds to seconds


def main():
    binary = build()
    body = subprocess.run([str(binary), "--dump-body"], check=True, capture_output=True).stdout
    native = time_native(binary)
    python = time_json_loads(body)
    print(f"response body: {len(body)} bytes")
    print(f"json.loads (body)          {python * 1e6:8.2f} us  {1 / python:10.0f} /s")
    print(f"varnitel record_interaction {native * 1e6:7.2f} us  {1 / native:10.0f} /s")
    print(f"ratio: recording takes {native / python:.2f}x the time of json.loads")


if __name__ == "__main__":
    main()
