"""Long patterns against literal patterns of the same length, in one run.

Builds bench_patterns (build/bench, patterns_bench.cc) and runs it once per
case, each in a process of its own so that its peak memory is its own:

  - \\p{L} written 10,000 and 20,000 times (50 and 100 KB), translated and
    compiled as the OpenAPI options do, against a pattern of plain literals
    of the same length;
  - the "regex" format on 60 distinct 10 KB texts of \\p{L}, against 60
    literal texts of the same length;
  - 50,000 distinct classes holding \\p{L} (800 KB), compiled (refused as
    too large) and checked by the "regex" format, against a pattern of
    plain literals of the same length.

Goals: each heavy case takes at most 3x its literal baseline and under
200 MB of peak memory (the whole process); exits 1 when one is missed.

    python3 bench/patterns.py
"""

import subprocess
import sys

from benchlib import build

TIME_GOAL = 3.0
MEMORY_GOAL_MB = 200


def run(binary, *args):
    out = subprocess.run([str(binary), *args], check=True, capture_output=True, text=True).stdout.split()
    return float(out[1]), float(out[2]), int(out[3]) / 1024, out[4] == "1"


def main():
    binary = build("bench_patterns")
    cases = [
        ("\\p{L} x 10,000 (50 KB)", ["--case=pattern", "--count=10000"]),
        ("\\p{L} x 20,000 (100 KB)", ["--case=pattern", "--count=20000"]),
        ("format regex, 60 x 10 KB", ["--case=format"]),
        ("distinct [\\p{L}..] x 50,000", ["--case=distinct", "--count=50000"]),
    ]
    failed = False
    for name, args in cases:
        heavy, plain, peak_mb, compiled = run(binary, *args)
        ratio = heavy / plain
        missed = ratio > TIME_GOAL or peak_mb > MEMORY_GOAL_MB
        failed = failed or missed
        outcome = "compiled" if compiled else "refused"
        print(f"{name:28} {heavy:9.2f} ms ({outcome}), literals {plain:8.2f} ms, "
              f"ratio {ratio:5.2f}x (goal {TIME_GOAL:.0f}x), peak {peak_mb:6.1f} MB (goal {MEMORY_GOAL_MB} MB)"
              + ("  MISSED" if missed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
