"""is_valid and trace where the paths through a schema multiply, each
against its baseline: the same instance and shape with one reference per
level.

Builds bench_shared_nodes (build/bench). The cases: 64 levels that each
reach the next through three references (allOf, anyOf, oneOf, if/then/else)
against a scalar, against one allOf reference per level; arrays 127 deep
whose items reach their schema through two references (or two
$dynamicRefs), against one; objects 127 deep under unevaluatedProperties
composed through allOf, anyOf and a nested unevaluatedProperties, and
arrays under unevaluatedItems with prefixItems, against plain properties. A
walk of every path would take 2^64 or 2^127 steps. Goals: every case's
is_valid and trace under 0.1 s and at most 100 times its baseline, and each
unevaluated case's trace within 50 MB of peak memory; exits 1 when one is
missed.

    python3 bench/shared_nodes.py
"""

import subprocess
import sys

from benchlib import build, finish, median, run_native, seconds

TIME_GOAL = 0.1  # seconds
RATIO_GOAL = 100.0  # times the baseline
MEMORY_GOAL = 50 * 1024 * 1024  # bytes

CASES = {
    "chain_allOf_3": "chain_baseline",
    "chain_anyOf_3": "chain_baseline",
    "chain_oneOf_3": "chain_baseline",
    "chain_if_then_else": "chain_baseline",
    "items_anyOf_2": "items_baseline",
    "items_dynamicRef_2": "items_baseline",
    "unevaluated_allOf": "properties_baseline",
    "unevaluated_anyOf": "properties_baseline",
    "unevaluated_nested": "properties_baseline",
    "unevaluated_items": "items_baseline",
}


def main():
    binary = build("bench_shared_nodes")
    runs = run_native(binary)
    missed = []
    print(f"{'case':22} {'is_valid':>10} {'ratio':>7} {'trace':>10} {'ratio':>7} {'memory':>9}")
    for case, baseline in CASES.items():
        line = f"{case:22}"
        for operation in ("is_valid", "trace"):
            took = seconds(median(runs, f"{operation}.{case}"))
            ratio = took / seconds(median(runs, f"{operation}.{baseline}"))
            line += f" {took * 1e6:8.1f}us {ratio:6.1f}x"
            if took > TIME_GOAL or ratio > RATIO_GOAL:
                missed.append(f"{operation} {case}")
        if case.startswith("unevaluated"):
            grown = int(subprocess.run([str(binary), "--memory", case], check=True, capture_output=True,
                                       text=True).stdout)
            line += f" {grown / 2**20:7.1f}MB"
            if grown > MEMORY_GOAL:
                missed.append(f"memory {case}")
        print(line)
    return finish(f"goals: under {TIME_GOAL} s and at most {RATIO_GOAL:g}x the baseline (one reference per level) "
                  f"for is_valid and trace; the unevaluated cases' trace within {MEMORY_GOAL // 2**20} MB", missed)


if __name__ == "__main__":
    sys.exit(main())
