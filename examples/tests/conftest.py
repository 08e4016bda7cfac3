"""Varnitel attached to the Bookshelf suite in two ways: the Flask test
client (`client`) and a requests session against the application served on
127.0.0.1 (`session`). Both record into one coverage map."""

import re
import sys
import threading
from pathlib import Path

import pytest
import requests
from werkzeug.serving import make_server

from varnitel import CoverageMap

EXAMPLES = Path(__file__).resolve().parent.parent
DOCUMENT = EXAMPLES / "openapi.yaml"
SUMMARY = []

sys.path.insert(0, str(EXAMPLES))
from bookshelf import create_app  # noqa: E402


@pytest.fixture(scope="session")
def coverage():
    # Buffering keeps every interaction for the summary printed at the end.
    m = CoverageMap.from_path(DOCUMENT, buffering=True)
    yield m
    SUMMARY.extend(summarize(m))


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


def operations(document):
    """(method, template, pattern) of every documented operation."""
    base = re.sub(r"^[a-z]+://[^/]+", "", document["servers"][0]["url"]).rstrip("/")
    for template, item in document["paths"].items():
        pattern = re.compile("^" + re.sub(r"\\{[^}]+\\}", "[^/]+", re.escape(base + template)) + "$")
        for method in item:
            if method in ("get", "put", "post", "delete", "patch", "head", "options", "trace"):
                yield method.upper(), base + template, pattern


def summarize(m):
    interactions = m.drain_interactions()
    flask = sum(1 for i in interactions if i["url"].startswith("http://localhost/"))
    called = set()
    documented = list(operations(m.get_schema()))
    for interaction in interactions:
        path = re.sub(r"^[a-z]+://[^/]+", "", interaction["url"]).split("?")[0]
        for method, template, pattern in documented:
            if method == interaction["method"] and pattern.match(path):
                called.add((method, template))
    lines = [
        f"Varnitel recorded {len(interactions)} interactions: {flask} through the Flask test client, "
        f"{len(interactions) - flask} through a requests session.",
        f"Operations called: {len(called)} of {len(documented)}",
    ]
    for method, template, _ in documented:
        lines.append(f"  {'x' if (method, template) in called else ' '} {method:6} {template}")
    lines.append("Coverage reports (HTML, Markdown, JSON) are not written yet: the report methods come next.")
    return lines


def pytest_terminal_summary(terminalreporter):
    if SUMMARY:
        terminalreporter.section("Varnitel")
        for line in SUMMARY:
            terminalreporter.write_line(line)
