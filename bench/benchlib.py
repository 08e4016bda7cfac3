"""What the benchmark runners share: building a benchmark binary, timing a
Python baseline in the same run, reading Google Benchmark's medians, and
recording the same traffic as the benchmark binaries through Python."""

import json
import os
import re
import resource
import statistics
import subprocess
import sys
import time
import warnings
from pathlib import Path
from types import SimpleNamespace
from urllib.parse import urlsplit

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


def best_mean(call, repetitions=3, min_seconds=0.5):
    """The mean time of one call in the best of `repetitions` runs of calls
    lasting at least min_seconds each: what best_repetition reads from a
    benchmark binary, taken the same way."""
    call()  # warm up
    best = float("inf")
    for _ in range(repetitions):
        count, start = 0, time.perf_counter()
        while True:
            call()
            count += 1
            elapsed = time.perf_counter() - start
            if elapsed >= min_seconds:
                break
        best = min(best, elapsed / count)
    return best


def finish(goals, missed):
    """Prints the goals and the cases that missed them; the exit status, 1
    when one did."""
    print(goals)
    if missed:
        print("missed: " + ", ".join(missed))
        return 1
    return 0


def run_native(binary, *args, with_log=False, each_repetition=False):
    """Runs a benchmark binary (three repetitions) and returns its results
    (and, with_log, what it wrote to stderr): their aggregates, or with
    each_repetition every repetition too."""
    run = subprocess.run(
        [str(binary), *args, "--benchmark_format=json", "--benchmark_repetitions=3",
         f"--benchmark_report_aggregates_only={'false' if each_repetition else 'true'}"],
        check=True, capture_output=True, text=True)
    results = json.loads(run.stdout)["benchmarks"]
    return (results, run.stderr) if with_log else results


def median(runs, name=None):
    """The median aggregate of one benchmark (the only one when name is None)."""
    for run in runs:
        if run.get("aggregate_name") != "median":
            continue
        if name is None or run["run_name"].split("/")[0] == name:
            return run
    raise KeyError(name)


def best_repetition(runs, name):
    """The fastest repetition of one benchmark (run_native with each_repetition)."""
    mine = [run for run in runs if run.get("run_type") == "iteration" and run["run_name"].split("/")[0] == name]
    if not mine:
        raise KeyError(name)
    return min(mine, key=seconds)


def seconds(run):
    return run["real_time"] * _UNIT_SECONDS[run.get("time_unit", "ns")]


# The request methods of a path item.
METHODS = ("get", "put", "post", "delete", "options", "head", "patch", "trace")


def concrete_url(template):
    """A URL for a path template: every "{name}" becomes "1"."""
    return "http://api.test" + re.sub(r"\{[^}]*\}", "1", template)


def base_path(document):
    """The path the map puts before every template: Swagger's basePath, or
    the path of the first server's URL."""
    if "swagger" in document:
        return document.get("basePath", "").rstrip("/")
    servers = document.get("servers") or [{}]
    return urlsplit(servers[0].get("url", "")).path.rstrip("/")


def record_traffic(coverage, document, interactions=10_000, leave_some_uncalled=False, teapots=False):
    """Records the spread of bench/cpp/bench_support.h through the Python API:
    interaction i goes to operation i modulo their number (with
    leave_some_uncalled, every third operation gets its neighbour's request
    instead), with a JSON body for methods that carry one; every tenth answer
    is a 404, with teapots every 17th an undeclared 418, the others 200 with
    an empty object."""
    # Paths and methods in the map's order: members sorted by name.
    paths = document.get("paths", {})
    targets = [(method.upper(), concrete_url(base_path(document) + path))
               for path in sorted(paths) for method in sorted(paths[path]) if method in METHODS]
    json_headers = {"Content-Type": "application/json"}
    for i in range(interactions if targets else 0):
        k = i % len(targets)
        method, url = targets[k - 1 if leave_some_uncalled and k % 3 == 2 else k]
        has_body = method in ("POST", "PUT", "PATCH")
        request = SimpleNamespace(method=method, url=f"{url}?limit={i % 50}",
                                  headers=json_headers if has_body else {},
                                  body=b'{"model":"m","input":"x"}' if has_body else None)
        status = 404 if i % 10 == 0 else 418 if teapots and i % 17 == 0 else 200
        response = SimpleNamespace(status_code=status, elapsed=0.01, body=b"{}", headers=json_headers)
        coverage.record(request, response, 1.7e9 + i)


def record_body_capped(document, body, address_space=4 << 30):
    """In a benchmark's child interpreter: caps its address space, records
    `body` once as the request body of POST /x of `document`, and returns
    the map, the seconds it took, the peak resident memory in bytes and
    whether a stop was warned of."""
    resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
    from varnitel import CoverageMap

    m = CoverageMap.from_dict(document)
    request = SimpleNamespace(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                              body=json.dumps(body).encode())
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        start = time.perf_counter()
        m.record(request, None, 1.0)
        m.statistic()  # records what is queued
        took = time.perf_counter() - start
    stopped = any("Schema evaluation stopped" in str(warning.message) for warning in said)
    return m, took, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, stopped


def run_child(script, *args, site=None):
    """What `script --child ARGS` prints (one JSON list) from a fresh
    interpreter, as a tuple, with `site` first on its module path when
    given (an earlier build's package); None when it failed there."""
    env = dict(os.environ)
    if site is not None:
        env["PYTHONPATH"] = site
    run = subprocess.run([sys.executable, script, "--child", *map(str, args)], capture_output=True, text=True, env=env)
    return tuple(json.loads(run.stdout)) if run.returncode == 0 else None


def time_and_peak(outcomes, best=False):
    """The median time (the least with `best`) and the largest peak of
    children's outcomes, each (seconds, peak bytes, ...) as `run_child`
    gives them."""
    times = [outcome[0] for outcome in outcomes]
    return min(times) if best else statistics.median(times), max(outcome[1] for outcome in outcomes)
