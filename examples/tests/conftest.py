"""Varnitel attached to the Bookshelf suite in two ways: the Flask test
client (`client`) and a requests session against the application served on
127.0.0.1 (`session`). Both record into one coverage map.

At the end the map's reports are written to the current directory
(coverage.html, coverage.json, coverage.md) and its text table goes to the
terminal."""

import shutil
import sys
import threading
from pathlib import Path

import pytest
import requests
from werkzeug.serving import make_server

from varnitel import CoverageMap

EXAMPLES = Path(__file__).resolve().parent.parent
DOCUMENT = EXAMPLES / "openapi.yaml"
MAPS = []

sys.path.insert(0, str(EXAMPLES))
from bookshelf import create_app  # noqa: E402


@pytest.fixture(scope="session")
def coverage():
    # Buffering keeps every interaction, so the summary can tell which
    # integration recorded it.
    m = CoverageMap.from_path(DOCUMENT, buffering=True)
    yield m
    MAPS.append(m)


@pytest.fixture
def client(coverage):
    return coverage.flask.track_client(create_app().test_client())


@pytest.fixture(scope="session")
def live_server():
    server = make_server("127.0.0.1", 0, create_app(), threaded=True)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{server.server_port}"
    server.shutdown()


@pytest.fixture
def session(coverage, live_server):
    with requests.Session() as s:
        coverage.requests.track_session(s)
        yield s


def summarize(m, colored):
    """The lines printed after the run; writes the report files on the way."""
    m.save_html_report(output_file="coverage.html", title="Bookshelf API")
    m.save_json_report(output_file="coverage.json")
    m.save_markdown_report(output_file="coverage.md")
    width = min(shutil.get_terminal_size().columns, 100)
    table = m.generate_text_report(width=width, colored=colored, show_missing=["parameter"])
    reports = m.operation_reports()
    interactions = m.drain_interactions()
    flask = sum(1 for i in interactions if i["url"].startswith("http://localhost/"))
    called = [r for r in reports if r["hits"] > 0]
    lines = [
        f"Varnitel recorded {len(interactions)} interactions: {flask} through the Flask test client, "
        f"{len(interactions) - flask} through a requests session.",
        f"Operations called: {len(called)} of {len(reports)}",
    ]
    for report in reports:
        hits = report["hits"]
        mark = "x" if hits else " "
        lines.append(f"  {mark} {report['method']:6} {report['path']}  ({hits} call{'' if hits == 1 else 's'})")
    lines.append("")
    lines.extend(table.splitlines())
    lines.append("")
    lines.extend(keyword_lines(m, reports))
    lines.append("")
    lines.append(f"Reports written to {Path.cwd()}: coverage.html, coverage.json, coverage.md")
    lines.append(f"Open the HTML report: {(Path.cwd() / 'coverage.html').as_uri()}")
    return lines


# What an uncovered keyword still needs, in words.
NEEDS = {"needs_invalid": "need an invalid value", "needs_valid": "need a valid value", "miss": "never checked"}


def keyword_lines(m, reports):
    """Keyword coverage: a keyword of a parameter or request body is covered
    once the suite has sent a value it accepts and one it rejects (or the
    one kind it can ever see); a response keyword is reached once a response
    body was checked against it."""
    summary = m.build_json_report()["summary"]
    keywords, responses = summary["keywords"], summary["response_keywords"]
    lines = [
        f"Schema keywords covered: {keywords['covered']} of {keywords['total']}, "
        f"{keywords['partial']} seen one way only; response keywords reached: "
        f"{responses['reached']} of {responses['total']}, {responses['violated']} violated",
    ]
    missing = {}
    for row in m.uncovered_keywords():
        key = (row["method"], row["path"], row["location"], row["parameter"])
        missing.setdefault(key, {}).setdefault(row["state"], 0)
        missing[key][row["state"]] += 1
    for report in reports:
        for parameter in report.get("parameters", []):
            name = parameter.get("name", parameter.get("media_type"))
            coverage = parameter["coverage"]
            if coverage["total"] == 0:
                continue
            states = missing.get((report["method"], report["path"], parameter["location"], name), {})
            still = ", ".join(f"{count} {NEEDS[state]}" for state, count in sorted(states.items()))
            lines.append(f"  {report['method']:6} {report['path']:28} {parameter['location']:5} {name:17} "
                         f"{coverage['covered']:2} of {coverage['total']:2}" + (f"  ({still})" if still else ""))
    lines.append("Each schema with its valid and invalid counts per line: the schema viewer of coverage.html.")
    return lines


def pytest_terminal_summary(terminalreporter):
    for m in MAPS:
        terminalreporter.section("Varnitel")
        for line in summarize(m, terminalreporter.hasmarkup):
            terminalreporter.write_line(line)
