"""The HTML report through the Python call against the map's build, in one
run.

Builds the map of the file through `CoverageMap.from_path`, records 10,000
interactions through `CoverageMap.record` (the spread of
bench/cpp/bench_support.h: every operation but every third called, a 404 every
tenth answer and an undeclared 418 every 17th), checks that the page shows
them, then times the build and `generate_html_report()` and prints both,
the page's size and their ratio. Goal: the page takes at most half the
build; exits 1 when it does not. bench_html_page (html_page.cc) writes the
same page from C++ for screenshots.

    python3 bench/html_page.py [FILE] [--out PAGE]
"""

import argparse
import json
import sys
from pathlib import Path

from benchlib import OPENAI, best_time, record_traffic

from varnitel import CoverageMap

GOAL = 0.5


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file", nargs="?", type=Path, default=OPENAI)
    parser.add_argument("--out", type=Path, help="also write the page here")
    args = parser.parse_args()
    document = json.loads(args.file.read_bytes())

    coverage = CoverageMap.from_path(args.file)
    record_traffic(coverage, document, leave_some_uncalled=True, teapots=True)
    page = coverage.generate_html_report()
    operations = coverage.statistic()["operations"]
    rows = page.count('<div class="accordion" data-covered="')
    if rows != operations["total"] or operations["seen"] * 2 < operations["total"]:
        sys.exit(f"the page shows {rows} rows and the statistic {operations['seen']} of "
                 f"{operations['total']} operations called")
    if args.out:
        args.out.write_text(page, encoding="utf-8")

    build = best_time(lambda: CoverageMap.from_path(args.file), min_seconds=3.0)
    report = best_time(coverage.generate_html_report, min_seconds=3.0)
    ratio = report / build
    size = len(page.encode("utf-8"))
    print(f"file: {args.file.name}, 10,000 recorded interactions, "
          f"{operations['seen']} of {operations['total']} operations called")
    print(f"page: {size:,} bytes ({size / 1048576:.1f} MiB)")
    print(f"CoverageMap.from_path         {build * 1000:8.1f} ms")
    print(f"generate_html_report()        {report * 1000:8.1f} ms")
    print(f"ratio: the page takes {ratio:.2f}x the build (goal: at most {GOAL:.1f}x)")
    return 0 if ratio <= GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
