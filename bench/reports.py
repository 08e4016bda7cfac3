"""Every report of a map with recorded traffic, against the map's build, in
one run.

Builds bench_reports (build/bench), which builds the operations map of the
file, records 10,000 interactions spread over its operations, checks that
the reports show them, and times building the map and each report. Prints
each median and its ratio to the build. The goal: every report of the map
takes less than a quarter of the map's build time.

    python3 bench/reports.py [FILE]
"""

import json
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT = ROOT.parent / "shared" / "testdata" / "openapi" / "openai.openapi3.json"
GOAL = 0.25
BASELINE = "BM_BuildCoverageMap"
REPORTS = [
    ("statistic", "BM_Statistic"),
    ("coverage gaps", "BM_CoverageGaps"),
    ("uncovered keywords", "BM_UncoveredKeywords"),
    ("operation reports", "BM_OperationReports"),
    ("JSON report", "BM_JsonReport"),
    ("Markdown report", "BM_MarkdownReport"),
    ("text report", "BM_TextReport"),
]


def build():
    tree = ROOT / "build" / "bench"
    subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(tree), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DVARNITEL_BUILD_BENCH=ON", "-DVARNITEL_BUILD_TESTS=OFF", "-DVARNITEL_BUILD_MODULE=OFF"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(tree), "--target", "bench_reports"], check=True,
                   stdout=subprocess.DEVNULL)
    return tree / "bench" / "bench_reports"


def time_native(binary, path):
    out = subprocess.run(
        [str(binary), f"--file={path}", "--benchmark_format=json", "--benchmark_repetitions=3",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]

    def median(name):
        run = next(b for b in runs if b["run_name"].split("/")[0] == name and b.get("aggregate_name") == "median")
        return run["real_time"] / 1000.0  # milliseconds to seconds

    return {name: median(name) for name in [BASELINE] + [bench for _, bench in REPORTS]}


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    binary = build()
    times = time_native(binary, path)
    baseline = times[BASELINE]
    print(f"file: {path.name}, 10,000 recorded interactions")
    print(f"build_coverage_map      {baseline * 1000:8.2f} ms")
    worst = 0.0
    for label, bench in REPORTS:
        ratio = times[bench] / baseline
        worst = max(worst, ratio)
        print(f"{label:<22}  {times[bench] * 1000:8.2f} ms  {ratio:6.3f}x the build")
    print(f"slowest report: {worst:.3f}x the build (goal: below {GOAL:.2f}x)")
    return 0 if worst < GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
