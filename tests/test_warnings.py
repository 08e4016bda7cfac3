"""Which call says a warning: the one that handed its interaction over,
whatever waits in the recorder's queue for the checking. Under an error
filter that call raises the warning itself, with its own words, and no
later call raises for it; warnings only the checking finds name their
interaction and come after the call's work is done."""

import asyncio
import json
import os
import re
import subprocess
import sys
import warnings
from contextlib import ExitStack
from types import SimpleNamespace

import flask
import httpx
import pytest
import requests
import requests_mock
from django_site import routes  # configures Django: first

from django.http import JsonResponse
from django.test import AsyncClient, Client
from django.urls import path

from conftest import clique, plain_request, plain_response
from varnitel import CoverageMap, CoverageWarning

NOPE = "Request GET /nope/1 matches no operation of the API description and counts for nothing"
# More than the queue's batch, so that a batch is recorded on the way.
VALID_REQUESTS = 300


def show_pet(request, pet_id):
    return JsonResponse({"id": pet_id, "name": "Rex"})


urlpatterns = [path("pets/<int:pet_id>", show_pet)]
use_routes = routes(__name__)


def flask_app():
    app = flask.Flask("pets")

    @app.get("/pets/<int:pet_id>")
    def pet(pet_id):
        return flask.jsonify({"id": pet_id, "name": "Rex"})

    return app


def streaming_app():
    """Every path answered by a generator: an exchange left open until the
    client reads its body."""
    app = flask.Flask("streams")
    app.add_url_rule("/<path:anything>", "any", lambda anything: flask.Response(iter([b'{"id": 1}'])))
    return app


class Chunks(httpx.AsyncByteStream):
    """A body httpx reads when the client does, as a server's."""

    async def __aiter__(self):
        yield b'{"id": 1, '
        yield b'"name": "Rex"}'


def pets_or_nothing(request):
    return httpx.Response(200 if request.url.path.startswith("/pets/") else 404, stream=Chunks())


def senders(coverage, stack):
    """The ways a request reaches the map, each a `get(path)`: every
    tracked client (streamed httpx bodies, recorded when read) and
    `record()`."""
    session = coverage.requests.track_session(stack.enter_context(requests.Session()))
    mocker = stack.enter_context(requests_mock.Mocker(session=session))
    mocker.get(re.compile("/pets/"), json={"id": 1, "name": "Rex"})
    mocker.get(re.compile("/nope/"), status_code=404)
    client = coverage.httpx.track_client(stack.enter_context(httpx.Client(transport=httpx.WSGITransport(flask_app()))))
    loop = asyncio.new_event_loop()
    stack.callback(loop.close)
    async_client = coverage.httpx.track_client(httpx.AsyncClient(transport=httpx.MockTransport(pets_or_nothing)))
    stack.callback(lambda: loop.run_until_complete(async_client.aclose()))
    flask_client = coverage.flask.track_client(flask_app().test_client())
    stream_client = coverage.flask.track_client(streaming_app().test_client())
    django = coverage.django.track_client(Client())
    django_async = coverage.django.track_client(AsyncClient())

    def record(path):
        coverage.record(plain_request("GET", f"http://api.test{path}"), plain_response(200, 0.01, b"{}"))

    return {
        "requests": lambda path: session.get("http://api.test" + path),
        "httpx": lambda path: client.get("http://api.test" + path),
        "httpx async": lambda path: loop.run_until_complete(async_client.get("http://api.test" + path)),
        "flask": flask_client.get,
        "flask stream": lambda path: stream_client.get(path).get_data(),
        "django": django.get,
        "django async": lambda path: loop.run_until_complete(django_async.get(path)),
        "record": record,
    }


@pytest.mark.parametrize(
    "way", ["requests", "httpx", "httpx async", "flask", "flask stream", "django", "django async", "record"])
def test_the_call_that_sent_an_unmatched_request_raises_its_warning(petstore, way):
    coverage = CoverageMap.from_dict(petstore)
    with ExitStack() as stack, warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        get = senders(coverage, stack)[way]
        get("/pets/1")
        with pytest.raises(CoverageWarning) as raised:
            get("/nope/1")
        assert type(raised.value) is CoverageWarning
        assert str(raised.value) == NOPE
        for _ in range(VALID_REQUESTS):
            get("/pets/1")  # none raises: the batch they fill says nothing of /nope/1
        get("/nope/1")  # said once
        statistic = coverage.statistic()
    assert statistic["operations"]["seen"] == 1
    assert coverage.operation_report("GET", "/pets/{petId}")["hits"] == VALID_REQUESTS + 1


def test_direct_entry_points_raise_their_own_warnings(petstore):
    coverage = CoverageMap.from_dict(petstore)
    item = SimpleNamespace(request=SimpleNamespace(url="http://api.test/nope/1", body=None, headers={}),
                           response=None, timestamp=1.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        with pytest.raises(CoverageWarning, match="^record_error for GET /nope/1 names no operation"):
            coverage.record_error("GET", "/nope/1", "flaky")
        with pytest.raises(CoverageWarning, match="^Interactions given for GET /nope/1 name no operation"):
            coverage.record_quindlefox_interactions("GET", "/nope/1", [item])
        with pytest.raises(CoverageWarning, match=f"^{NOPE}$"):
            coverage.record(plain_request("GET", "http://api.test/nope/1"), None)
        for _ in range(VALID_REQUESTS):
            coverage.record(plain_request("GET", "http://api.test/pets/1"), None)
        coverage.statistic()


# The work budget stops the value that enters them, which only the
# checking finds.
CLIQUE = clique(7)


def stopping(petstore):
    petstore["openapi"] = "3.1.0"
    petstore["components"]["schemas"].update(CLIQUE)
    petstore["paths"]["/pets/{petId}"]["put"] = {
        "parameters": [{"name": "petId", "in": "path", "required": True, "schema": {"type": "integer"}}],
        "requestBody": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/S0"}}}},
        "responses": {"200": {"description": "ok"}}}
    return CoverageMap.from_dict(petstore)


STOPPED = ("Schema evaluation stopped for a value of the request body (application/json) of PUT /pets/{petId}, in "
           "the interaction PUT /pets/7: the value needs more work than its budget allows, so its keyword outcomes "
           "are counted neither valid nor invalid (said once for this operation and place)")


def put_stopping(coverage):
    coverage.record(plain_request("PUT", "http://api.test/pets/7", {"Content-Type": "application/json"}, b"1"), None)


# A stopped value waits in the queue with its batch: the call that records
# the batch raises, naming the interaction, once every interaction of the
# batch is counted; a report call that finds it writes its report first.
def test_a_stopped_value_names_its_interaction_after_the_work_is_done(petstore, tmp_path):
    coverage = stopping(petstore)
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        put_stopping(coverage)
        with pytest.raises(CoverageWarning) as raised:
            for _ in range(VALID_REQUESTS):
                coverage.record(plain_request("GET", "http://api.test/pets/1"), None)
        assert str(raised.value) == STOPPED
        assert coverage.operation_report("GET", "/pets/{petId}")["hits"] == 255  # the whole batch

    coverage = stopping(json.loads(json.dumps(petstore)))
    report = tmp_path / "coverage.json"
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        put_stopping(coverage)
        with pytest.raises(CoverageWarning, match="in the interaction PUT /pets/7:"):
            coverage.save_json_report(output_file=str(report))
    operations = {(o["method"], o["path"]): o for o in json.loads(report.read_text())["operations"]}
    assert operations["PUT", "/pets/{petId}"]["hits"] == 1


CONFTEST = '''
import json
import os
import warnings
from types import SimpleNamespace

import flask
import pytest

from varnitel import CoverageMap, CoverageWarning

DOCUMENT = json.loads(os.environ["VARNITEL_TEST_DOCUMENT"])
STATE = {"drained": []}


def pytest_configure(config):
    STATE["map"] = CoverageMap.from_dict(DOCUMENT, buffering=hasattr(config, "workerinput"))


@pytest.fixture
def client():
    app = flask.Flask("pets")
    app.add_url_rule("/pets/<int:pet_id>", "pet", lambda pet_id: {"id": pet_id})
    return STATE["map"].flask.track_client(app.test_client())


def pytest_testnodedown(node, error):
    STATE["drained"].extend(node.workeroutput["varnitel"])


def pytest_sessionfinish(session):
    m = STATE["map"]
    if hasattr(session.config, "workerinput"):
        session.config.workeroutput["varnitel"] = m.drain_interactions()
        return
    if STATE["drained"]:
        m = CoverageMap.from_dict(DOCUMENT)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", CoverageWarning)  # the workers said them
            for entry in STATE["drained"]:
                m.record(SimpleNamespace(method=entry["method"], url=entry["url"], headers=entry["headers"],
                                         body=None), None)
    m.save_json_report(output_file=os.environ["VARNITEL_TEST_OUTPUT"])
'''

TESTS = '''
def test_before(client):
    for _ in range(5):
        assert client.get("/pets/1").status_code == 200


def test_nope(client):
    client.get("/nope/1")


def test_after(client):
    for _ in range(300):
        assert client.get("/pets/2").status_code == 200
'''


# The README's `-W error::varnitel.CoverageWarning`: the test that sent the
# request fails, the others pass, and the report of the session's end is
# written, serially and over pytest-xdist workers (whose maps buffer).
@pytest.mark.parametrize("options", [[], ["-n", "2"]], ids=["serial", "xdist"])
def test_an_error_filter_fails_the_test_that_sent_the_request(petstore, tmp_path, options):
    if options:
        pytest.importorskip("xdist")
    suite = tmp_path / "suite"
    suite.mkdir()
    (suite / "conftest.py").write_text(CONFTEST)
    (suite / "test_suite.py").write_text(TESTS)
    report = tmp_path / "coverage.json"
    environment = dict(os.environ, VARNITEL_TEST_OUTPUT=str(report), VARNITEL_TEST_DOCUMENT=json.dumps(petstore))
    environment.pop("_VARNITEL_XDIST", None)
    completed = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-rfE", "-p", "no:cacheprovider", "-c", os.devnull,
         "-W", "error::varnitel.CoverageWarning", *options, str(suite)],
        cwd=suite, env=environment, capture_output=True, text=True, timeout=120)
    output = completed.stdout + completed.stderr
    assert completed.returncode == 1, output
    assert "1 failed, 2 passed" in output, output
    assert "FAILED test_suite.py::test_nope - varnitel_community.CoverageWarning" in output, output
    assert f"varnitel_community.CoverageWarning: {NOPE}\n" in output, output
    assert "error" not in output.splitlines()[-1], output
    operations = {(o["method"], o["path"]): o for o in json.loads(report.read_text())["operations"]}
    assert operations["GET", "/pets/{petId}"]["hits"] == 305
