"""A suite run serially and the same suite split over pytest-xdist workers
count the same keyword outcomes: each worker buffers what it records and
hands it to the controller, which rebuilds the map and records it there."""

import json
import os
import subprocess
import sys

import pytest

pytest.importorskip("xdist")

CONFTEST = '''
import os
import json
from types import SimpleNamespace

import pytest

from varnitel import CoverageMap

DOCUMENT = {
    "openapi": "3.0.3",
    "info": {"title": "t", "version": "1"},
    "paths": {"/items": {"post": {
        "parameters": [{"name": "limit", "in": "query",
                        "schema": {"type": "integer", "minimum": 1, "maximum": 10, "example": 5}}],
        "requestBody": {"content": {"application/json": {"schema": {
            "type": "object", "required": ["name"], "additionalProperties": False,
            "properties": {"name": {"type": "string", "minLength": 2},
                           "tags": {"type": "array", "items": {"enum": ["a", "b"]}, "uniqueItems": True}}}}}},
        "responses": {"201": {"description": "made", "content": {"application/json": {"schema": {
            "type": "object", "properties": {"id": {"type": "integer"}}}}}}}}}},
}
STATE = {"drained": []}


def pytest_configure(config):
    STATE["map"] = CoverageMap.from_dict(DOCUMENT, buffering=hasattr(config, "workerinput"))


@pytest.fixture
def record():
    def record(limit, body, timestamp, status=201, response=b'{"id": 1}'):
        request = SimpleNamespace(method="POST", url=f"http://api.test/items?limit={limit}",
                                  headers={"Content-Type": "application/json"}, body=json.dumps(body).encode())
        answer = SimpleNamespace(status_code=status, elapsed=0.01, body=response,
                                 headers={"Content-Type": "application/json"})
        STATE["map"].record(request, answer, timestamp)
    return record


@pytest.fixture
def coverage():
    return STATE["map"]


@pytest.hookimpl(optionalhook=True)  # a hook of pytest-xdist's
def pytest_testnodedown(node, error):
    STATE["drained"].append(node.workeroutput["varnitel"])


# The controller's merge as the README writes it.
def replay(controller, entry):
    request = SimpleNamespace(method=entry["method"], url=entry["url"], headers=entry["headers"], body=entry["body"])
    response = None
    if entry["status_code"] is not None:
        response = SimpleNamespace(status_code=entry["status_code"], elapsed=entry["elapsed"],
                                   body=entry["response_body"], headers=entry["response_headers"])
    if entry["path"] is None:
        controller.record(request, response, entry["timestamp"])
    else:
        item = SimpleNamespace(request=request, response=response, timestamp=entry["timestamp"])
        controller.record_quindlefox_interactions(entry["method"], entry["path"], [item])


def pytest_sessionfinish(session):
    config = session.config
    m = STATE["map"]
    if hasattr(config, "workerinput"):
        config.workeroutput["varnitel"] = {"interactions": m.drain_interactions(), "errors": m.drain_errors(),
                                           "schema": m.get_schema(), "options": m.get_options()}
        return
    if STATE["drained"]:
        first = STATE["drained"][0]
        m = CoverageMap.from_dict(first["schema"], **first["options"])
        # In the order they happened, as a serial run records them.
        interactions = [i for worker in STATE["drained"] for i in worker["interactions"]]
        for entry in sorted(interactions, key=lambda i: i["timestamp"]):
            replay(m, entry)
        for worker in STATE["drained"]:
            for error in worker["errors"]:
                m.record_error(error["method"], error["path"], error["message"])
    report = m.build_json_report()
    del report["generated_at"]
    with open(os.environ["VARNITEL_TEST_OUTPUT"], "w") as out:
        json.dump({"report": report, "statistic": m.statistic(), "uncovered": m.uncovered_keywords()}, out)
'''

TESTS = '''
from types import SimpleNamespace

import pytest

CASES = [
    (5, {"name": "ok", "tags": ["a"]}),
    (0, {"name": "x"}),
    (11, {"tags": ["a", "a"]}),
    (3, {"name": "fine", "tags": ["c"], "extra": 1}),
    ("x", {"name": 5}),
    (7, {"name": "also", "tags": ["b", "a"]}),
]


@pytest.mark.parametrize("index", range(len(CASES)))
def test_record(record, index):
    limit, body = CASES[index]
    record(limit, body, timestamp=10.0 + index, response=b'{"id": "%d"}' % index if index % 2 else b'{"id": 1}')


def test_unmatched(coverage):
    request = SimpleNamespace(method="GET", url="http://api.test/nothing", headers={}, body=None)
    coverage.record(request, None, 20.0)


def test_errors(coverage):
    coverage.record_error("POST", "/items", "flaky")
    coverage.record_error("POST", "/items/1", "names nothing")


def test_batch(coverage):
    request = SimpleNamespace(method="POST", url="http://api.test/items?limit=2", body=b'{"name": "batch"}',
                              headers={"Content-Type": "application/json"})
    item = SimpleNamespace(request=request, response=None, timestamp=30.0)
    coverage.record_quindlefox_interactions("POST", "/items", [item])


def test_malformed_body(coverage):
    request = SimpleNamespace(method="POST", url="http://api.test/items?limit=2", body=b"{x",
                              headers={"Content-Type": "application/json"})
    coverage.record(request, None, 40.0)


@pytest.mark.filterwarnings("ignore::varnitel.CoverageWarning")
def test_wrong_media_type_on_purpose(coverage):
    request = SimpleNamespace(method="POST", url="http://api.test/items?limit=2", body=b"name=a",
                              headers={"Content-Type": "text/plain"})
    response = SimpleNamespace(status_code=415, elapsed=0.01, body=b"<p>no</p>", headers={"Content-Type": "text/html"})
    coverage.record(request, response, 41.0)
'''


def run_suite(tmp_path, name, *arguments, failing=()):
    suite = tmp_path / "suite"
    suite.mkdir(exist_ok=True)
    (suite / "conftest.py").write_text(CONFTEST)
    (suite / "test_items.py").write_text(TESTS)
    output = tmp_path / f"{name}.json"
    environment = dict(os.environ, VARNITEL_TEST_OUTPUT=str(output))
    environment.pop("_VARNITEL_XDIST", None)
    completed = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-rf", "-p", "no:cacheprovider", "-c", os.devnull, *arguments,
         str(suite)],
        cwd=suite, env=environment, capture_output=True, text=True, timeout=120,
    )
    said = completed.stdout + completed.stderr
    failed = sorted(line.split(" - ")[0] for line in completed.stdout.splitlines() if line.startswith("FAILED "))
    assert (completed.returncode, failed) == (1 if failing else 0, sorted(failing)), said
    assert "INTERNALERROR" not in said and "Traceback" not in said, said
    return json.loads(output.read_text())


def test_workers_count_what_a_serial_run_counts(tmp_path):
    serial = run_suite(tmp_path, "serial")
    split = run_suite(tmp_path, "split", "-n", "2", "--dist", "load")
    keywords = serial["statistic"]["keywords"]
    assert keywords["positive"] > 0 and keywords["negative"] > 0 and keywords["timeline"]
    assert split == serial
    errors = {(o["method"], o["path"]): o["errors"] for o in serial["report"]["operations"]}
    assert errors["POST", "/items"] == ["flaky"]


# Under an error filter the call that handed a worker the exchange or the
# error raised its warning, failing that test (a test marked to ignore its
# warning passes), as in a serial run; the controller's merge says none of
# them again, and writes its report.
def test_the_merge_repeats_no_warning_of_the_workers(tmp_path):
    failing = ["FAILED test_items.py::test_unmatched", "FAILED test_items.py::test_errors",
               "FAILED test_items.py::test_malformed_body"]
    arguments = ["-W", "error::varnitel.CoverageWarning"]
    serial = run_suite(tmp_path, "serial", *arguments, failing=failing)
    split = run_suite(tmp_path, "split", *arguments, "-n", "2", "--dist", "load", failing=failing)
    assert split == serial
