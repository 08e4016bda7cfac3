"""What the benchmark runners share: building a benchmark binary, timing a
Python baseline in the same run, and reading Google Benchmark's medians."""

import json
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OPENAI = ROOT / "tests" / "data" / "openapi" / "openai.openapi3.json"

_UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def build(target):
    """Builds one benchmark target in build/bench and returns its path."""
    tree = ROOT / "build" / "bench"
    subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(tree), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DVARNITEL_BUILD_BENCH=ON", "-DVARNITEL_BUILD_TESTS=OFF", "-DVARNITEL_BUILD_MODULE=OFF"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(tree), "--target", target], check=True, stdout=subprocess.DEVNULL)
    return tree / "bench" / target


def best_time(call, min_seconds=1.0, batch=1):
    """The best time of one call, from batches repeated for at least min_seconds."""
    call()  # warm up
    best = float("inf")
    spent = 0.0
    while spent < min_seconds:
        start = time.perf_counter()
        for _ in range(batch):
            call()
        elapsed = time.perf_counter() - start
        best = min(best, elapsed / batch)
        spent += elapsed
    return best


def run_native(binary, *args):
    """Runs a benchmark binary (three repetitions) and returns its results."""
    out = subprocess.run(
        [str(binary), *args, "--benchmark_format=json", "--benchmark_repetitions=3",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"]


def median(runs, name=None):
    """The median aggregate of one benchmark (the only one when name is None)."""
    for run in runs:
        if run.get("aggregate_name") != "median":
            continue
        if name is None or run["run_name"].split("/")[0] == name:
            return run
    raise KeyError(name)


def seconds(run):
    return run["real_time"] * _UNIT_SECONDS[run.get("time_unit", "ns")]
