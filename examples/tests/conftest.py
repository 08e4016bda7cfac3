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
    lines.append(f"Reports written to {Path.cwd()}: coverage.html, coverage.json, coverage.md")
    lines.append(f"Open the HTML report: {(Path.cwd() / 'coverage.html').as_uri()}")
    return lines


def pytest_terminal_summary(terminalreporter):
    for m in MAPS:
        terminalreporter.section("Varnitel")
        for line in summarize(m, terminalreporter.hasmarkup):
            terminalreporter.write_line(line)
