"""Every report of a map with recorded traffic, against the map's build, in
one run.

Builds bench_reports (build/bench), which builds the operations map of the
file, records 10,000 interactions spread over its operations, checks that
the reports show them, and times building the map and each report. Prints
each median and its ratio to the build. The goal: every report of the map
takes less than a quarter of the map's build time.

    python3 bench/reports.py [FILE]
"""

import sys
from pathlib import Path

from benchlib import OPENAI, build, median, run_native, seconds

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



def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else OPENAI
    runs = run_native(build("bench_reports"), f"--file={path}")
    times = {name: seconds(median(runs, name)) for name in [BASELINE] + [bench for _, bench in REPORTS]}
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
