"""Large enums and extreme numbers against baselines of the same run.

Builds bench_numbers (numbers_bench.cc) and runs it:

  enum_*   10,000 values against an enum of 100,000 entries (integers, then
           objects), through is_valid and through trace into a keyword
           coverage map, against the same values and an enum of 8 entries.
  huge_*   2,000 numbers far outside a limit's or a divisor's magnitude
           (1e999999 under multipleOf 0.7, 1e-999999 under minimum 0.5,
           1e999999 under exclusiveMinimum 1e308, ...), against 2,000 small
           numbers under the same schema.
  long_*   30 numbers of 1 MB with a fraction and exponent -999999 under
           several number keywords, against reading the body's JSON text.
  plain_*  100,000 plain integers under a limit of plain digits, against
           the same under "type": "integer"; as many long decimals beside
           them (999999.99999999999999999999), against the same decimals
           under the limit written with a fraction.

Goals: every case at most RATIO_GOAL times its baseline, enums under 0.1 s,
the number bodies under 0.5 s and the plain numbers under 0.05 s; exits 1
when one is missed.

    python3 bench/numbers.py [PREFIX]
"""

import json
import subprocess
import sys

from benchlib import build

RATIO_GOAL = 5.0
SECONDS_GOAL = {"enum": 0.1, "huge": 0.5, "long": 0.5, "plain": 0.05}


def main():
    binary = build("bench_numbers")
    run = subprocess.run([str(binary), *sys.argv[1:2]], check=True, capture_output=True, text=True)
    met = True
    print(f"{'case':26} {'seconds':>10} {'baseline':>10} {'ratio':>7}  goal")
    for line in run.stdout.splitlines():
        case = json.loads(line)
        name, seconds, baseline = case["name"], case["seconds"], case["baseline"]
        ratio = seconds / baseline if baseline > 0 else float("inf")
        limit = SECONDS_GOAL[name.split("_")[0]]
        ok = ratio <= RATIO_GOAL and seconds <= limit
        met = met and ok
        print(f"{name:26} {seconds:10.6f} {baseline:10.6f} {ratio:7.2f}  "
              f"{'met' if ok else 'MISSED'} (<= {RATIO_GOAL:.0f}x, < {limit} s)")
    print("baselines: enum_* the same values against an enum of 8 entries; huge_* 2,000 small numbers "
          "under the same schema; long_* reading the body's JSON text; plain_integer_limits the integers under "
          "\"type\": \"integer\"; plain_long_decimals the decimals under the "
          "limit written with a fraction")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
