"""The reports of a description whose schemas share one graph, against a
description of the same size whose schemas share nothing, in one run.

Shared: 40 levels, S0 ... S39, each referring to the next six times (two
properties, three "allOf" entries and "items"), S40 a string: 6^40
reference paths through 41 schemas. Independent: a root referring once to
each of 40 schemas of the same shape, whose six references all go to one
string schema. The request body refers to S0 or to the root; one request
without a body is recorded, so the row is written as called.

Times `CoverageMap.from_dict` and every report call for both and prints
their ratios. Goal: at 40 levels the HTML page takes under 1 s and at most
twice the independent page, and so does every other call; exits 1 when one
does not.

    python3 bench/html_shared_graph.py [--levels N]
"""

import argparse
import sys
from types import SimpleNamespace

from benchlib import best_time, finish

from varnitel import CoverageMap

GOAL_RATIO = 2.0
GOAL_SECONDS = 1.0


def ref(name):
    return {"$ref": f"#/components/schemas/{name}"}


def shaped(target):
    return {"type": "object", "properties": {"x": ref(target), "y": ref(target)},
            "allOf": [ref(target)] * 3, "items": ref(target)}


def description(root, schemas):
    return {
        "openapi": "3.0.3",
        "info": {"title": "graph", "version": "1"},
        "paths": {"/a": {"post": {
            "requestBody": {"content": {"application/json": {"schema": ref(root)}}},
            "responses": {"200": {"description": "ok"}},
        }}},
        "components": {"schemas": schemas},
    }


def shared(levels):
    schemas = {f"S{i}": shaped(f"S{i + 1}") for i in range(levels)}
    schemas[f"S{levels}"] = {"type": "string"}
    return description("S0", schemas)


def independent(levels):
    schemas = {f"S{i}": shaped("Leaf") for i in range(levels)}
    schemas["Leaf"] = {"type": "string"}
    schemas["Root"] = {"type": "object", "properties": {f"s{i}": ref(f"S{i}") for i in range(levels)}}
    return description("Root", schemas)


def called(document):
    """The map with one request recorded: the operation is called, the body
    (not sent) traces nothing."""
    coverage = CoverageMap.from_dict(document)
    request = SimpleNamespace(method="POST", url="http://api.test/a", headers={}, body=None)
    response = SimpleNamespace(status_code=200, elapsed=0.01, headers={}, body=b"")
    coverage.record(request, response, 1.0)
    return coverage


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--levels", type=int, default=40)
    args = parser.parse_args()
    documents = {"shared": shared(args.levels), "independent": independent(args.levels)}
    maps = {name: called(document) for name, document in documents.items()}
    for name, coverage in maps.items():
        if coverage.statistic()["operations"]["seen"] != 1:
            sys.exit(f"{name}: the request was not recorded")

    calls = {
        "CoverageMap.from_dict": lambda name: CoverageMap.from_dict(documents[name]),
        "generate_html_report()": lambda name: maps[name].generate_html_report(),
        "generate_json_report()": lambda name: maps[name].generate_json_report(),
        "generate_markdown_report()": lambda name: maps[name].generate_markdown_report(),
        "generate_text_report()": lambda name: maps[name].generate_text_report(width=120),
        "operation_reports()": lambda name: maps[name].operation_reports(),
        "coverage_gaps()": lambda name: maps[name].coverage_gaps(),
        "uncovered_keywords()": lambda name: maps[name].uncovered_keywords(),
    }
    pages = {name: maps[name].generate_html_report() for name in maps}
    print(f"{args.levels} levels; page: shared {len(pages['shared']):,} bytes, "
          f"independent {len(pages['independent']):,} bytes")
    print(f"{'call':28} {'shared':>12} {'independent':>12} {'ratio':>7}")
    missed = []
    for label, call in calls.items():
        times = {name: best_time(lambda: call(name), min_seconds=0.5) for name in ("shared", "independent")}
        ratio = times["shared"] / times["independent"]
        print(f"{label:28} {times['shared'] * 1000:9.3f} ms {times['independent'] * 1000:9.3f} ms {ratio:7.2f}")
        if ratio > GOAL_RATIO or times["shared"] > GOAL_SECONDS:
            missed.append(label)
    return finish(f"goal: every call under {GOAL_SECONDS:.0f} s and at most {GOAL_RATIO:.0f}x the independent "
                  "description", missed)


if __name__ == "__main__":
    sys.exit(main())
