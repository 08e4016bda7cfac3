"""Every report of a map with recorded traffic, in C++ against the map's
build and through Python against C++, in one run.

Builds bench_reports (build/bench), which builds the operations map of the
file, records 10,000 interactions spread over its operations, checks that
the reports show them, and times building the map and each report. Then
the same map is built and the same traffic recorded through the Python API
(checked against the binary's figures), and each report method is timed
through Python. Both sides are timed alike: three repetitions of calls for
at least half a second each, the mean call of the best repetition; the
C++ side builds its report records from the map, the Python side the same
records and their Python objects, and frees both. Prints each report's C++
time and its ratio to the build, and the Python time and its ratio to the
C++ time. The goals: every report takes less than a quarter of the map's
build in C++, and at most 1.3 times its C++ time through Python; exits 1
when one is missed.

    python3 bench/reports.py [FILE]
"""

import json
import sys
from pathlib import Path

from benchlib import OPENAI, best_mean, best_repetition, build, record_traffic, run_native, seconds

from varnitel import CoverageMap

NATIVE_GOAL = 0.25  # of the build
PYTHON_GOAL = 1.3  # of the C++ time
BASELINE = "BM_BuildCoverageMap"
# (label, benchmark, the same report through Python)
REPORTS = [
    ("statistic", "BM_Statistic", lambda m: m.statistic()),
    ("coverage gaps", "BM_CoverageGaps", lambda m: m.coverage_gaps()),
    ("uncovered keywords", "BM_UncoveredKeywords", lambda m: m.uncovered_keywords()),
    ("operation reports", "BM_OperationReports", lambda m: m.operation_reports()),
    ("JSON report record", "BM_JsonReportRecord", lambda m: m.build_json_report()),
    ("JSON report", "BM_JsonReport", lambda m: m.generate_json_report()),
    ("Markdown report", "BM_MarkdownReport", lambda m: m.generate_markdown_report()),
    ("text report", "BM_TextReport",
     lambda m: m.generate_text_report(width=120, colored=True, show_missing=["parameter"])),
]


def python_map(path):
    """The bench binary's map and traffic, through Python; its figures as
    the binary logs them: operations seen, parameters and keywords covered,
    the JSON report's length without its moment."""
    coverage = CoverageMap.from_path(path)
    record_traffic(coverage, json.loads(path.read_bytes()))
    s = coverage.statistic()
    report = coverage.generate_json_report()
    figures = [s["operations"]["seen"], s["parameters"]["full"], s["keywords"]["full"],
               len(report.encode()) - len(json.loads(report)["generated_at"])]
    return coverage, figures


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else OPENAI
    runs, log = run_native(build("bench_reports"), f"--file={path}", with_log=True, each_repetition=True)
    times = {name: seconds(best_repetition(runs, name)) for name in [BASELINE] + [bench for _, bench, _ in REPORTS]}
    native_figures = [int(n) for n in log.split("traffic: ")[1].split()]
    coverage, figures = python_map(path)
    if figures != native_figures:
        sys.exit(f"the traffic recorded through Python differs: {figures} against {native_figures}")

    baseline = times[BASELINE]
    print(f"file: {path.name}, 10,000 recorded interactions")
    print(f"build_coverage_map      {baseline * 1000:8.2f} ms")
    print(f"{'':22}  {'C++':>8}     {'/build':>6}   {'Python':>8}     {'/C++':>5}")
    worst_native = worst_python = 0.0
    for label, bench, call in REPORTS:
        native = times[bench]
        python = best_mean(lambda: call(coverage))
        worst_native = max(worst_native, native / baseline)
        worst_python = max(worst_python, python / native)
        print(f"{label:<22}  {native * 1000:8.2f} ms  {native / baseline:6.3f}x  {python * 1000:8.2f} ms  "
              f"{python / native:5.2f}x")
    print(f"slowest report in C++: {worst_native:.3f}x the build (goal: below {NATIVE_GOAL:.2f}x)")
    print(f"slowest report through Python: {worst_python:.2f}x its C++ time (goal: at most {PYTHON_GOAL:.1f}x)")
    return 0 if worst_native < NATIVE_GOAL and worst_python <= PYTHON_GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
