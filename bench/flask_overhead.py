"""What recording adds to a Flask test-client request, in one run.

Runs the same requests against the Bookshelf example (examples/) through a
plain Flask test client and through one tracked by Varnitel's Flask
integration (no buffering for a distributed run), checks that both clients
got the same answers, then times rounds of both, alternating, and prints the
best round of each, and the median ratio of rounds run in pairs. The
recorder records its queue of interactions a batch at a time; a tracked
round ends by reading the statistic, which records what is still queued,
so each round pays for all it recorded. Goal: tracking (routing, decoding,
validating and tracing every value) adds under 5% to a request (the median
of pairs); exits 1 when it does not.

With --against SITE (an earlier build's package, a folder to put on
PYTHONPATH) the same measure runs in fresh interpreters, this build's and
that one's alternating, --passes times each, and the medians of their
overheads are printed side by side. Goal then: this build's overhead at
most the earlier build's (+10% of it for noise).

    python3 bench/flask_overhead.py [--rounds N] [--requests-per-round N] [--against SITE [--passes N]]
"""

import argparse
import json
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "examples"))

from bookshelf import create_app  # noqa: E402

from benchlib import run_child  # noqa: E402
from varnitel import CoverageMap  # noqa: E402

DOCUMENT = ROOT / "examples" / "openapi.yaml"
GOAL = 0.05  # at most this much added to a request

# One round's requests: reads, writes, a failing body and a miss, as a
# suite would send them.
WORKLOAD = [
    ("get", "/api/books?limit=2", {}),
    ("get", "/api/books", {"query_string": {"author": "Italo Calvino"}}),
    ("get", "/api/books/3", {}),
    ("get", "/api/books/99", {}),
    ("post", "/api/books", {"json": {"title": "Kindred", "author": "Octavia E. Butler", "year": 1979}}),
    ("post", "/api/books", {"json": {"title": "Anonymous"}}),
    ("put", "/api/books/2", {"json": {"title": "Le città invisibili", "author": "Italo Calvino"}}),
    ("post", "/api/books/1/reviews", {"json": {"rating": 5, "text": "Cold and warm."}}),
    ("get", "/api/books/1/reviews", {}),
    ("get", "/api/health", {}),
]


def make_client(coverage):
    client = create_app().test_client()
    return coverage.flask.track_client(client) if coverage is not None else client


def run_round(client, count):
    answers = []
    for i in range(count):
        method, path, kwargs = WORKLOAD[i % len(WORKLOAD)]
        response = getattr(client, method)(path, **kwargs)
        answers.append((response.status_code, response.get_data()))
    return answers


def timed_round(client, count, coverage=None):
    start = time.perf_counter()
    run_round(client, count)
    if coverage is not None:
        coverage.statistic()  # records the interactions still queued
    return time.perf_counter() - start


def measure(rounds, count):
    """The best round of each client (seconds) and the median ratio of the
    rounds run in pairs."""
    coverage = CoverageMap.from_path(DOCUMENT, buffering=False)
    # The answers must not change when the client is tracked.
    if run_round(make_client(None), count) != run_round(make_client(coverage), count):
        sys.exit("tracked and plain clients answered differently")

    # Rounds run in pairs, the order alternating, so that both clients of a
    # pair meet the same load on the machine.
    best = {"plain": float("inf"), "varnitel": float("inf")}
    ratios = []
    for i in range(rounds):
        times = {}
        for name in ("plain", "varnitel") if i % 2 == 0 else ("varnitel", "plain"):
            tracking = coverage if name == "varnitel" else None
            times[name] = timed_round(make_client(tracking), count, tracking)
            best[name] = min(best[name], times[name])
        ratios.append(times["varnitel"] / times["plain"])
    return best, statistics.median(ratios)


def side_by_side(site, passes, rounds, count):
    """Medians of the overheads of this build and of `site`'s, measured in
    fresh interpreters taking turns."""
    overheads = {"this": [], "against": []}
    for i in range(passes):
        for build in ("this", "against") if i % 2 == 0 else ("against", "this"):
            outcome = run_child(__file__, rounds, count, site=site if build == "against" else None)
            if outcome is None:
                sys.exit(f"the {build} build failed to run")
            overheads[build].append(outcome[0] - 1)
    this, that = (statistics.median(overheads[build]) for build in ("this", "against"))
    print(f"Flask test client, {count} requests per round, {rounds} rounds, {passes} passes of each build")
    print(f"  overhead, median of passes: this build {this * 100:+5.2f}%   against {that * 100:+5.2f}%   "
          f"(goal: at most the earlier build's +10%)")
    return 0 if this <= that * 1.1 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--requests-per-round", type=int, default=500)
    parser.add_argument("--against", help="an earlier build's package folder, measured side by side")
    parser.add_argument("--passes", type=int, default=8)
    args = parser.parse_args()
    count = args.requests_per_round
    if args.against:
        return side_by_side(args.against, args.passes, args.rounds, count)

    best, paired = measure(args.rounds, count)
    plain = best["plain"] / count * 1e6
    tracked = best["varnitel"] / count * 1e6
    ratio = best["varnitel"] / best["plain"]
    print(f"Flask test client, {count} requests per round, best of {args.rounds} rounds")
    print(f"  plain client         {plain:8.1f} us/request")
    print(f"  with Varnitel        {tracked:8.1f} us/request   (+{tracked - plain:.1f} us)")
    print(f"  overhead, best rounds     {(ratio - 1) * 100:+6.1f}%")
    print(f"  overhead, median of pairs {(paired - 1) * 100:+6.1f}%   (goal: under +{GOAL * 100:.0f}%)")
    return 0 if paired - 1 < GOAL else 1


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        best, paired = measure(int(sys.argv[2]), int(sys.argv[3]))
        print(json.dumps([paired, best["varnitel"] / best["plain"]]))
        sys.exit(0)
    sys.exit(main())
