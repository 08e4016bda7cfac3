"""Flask and werkzeug applications behind WSGI middleware, through the real
middlewares: a tracked test client records a body the application made
whole whether or not the test reads it, as without middleware, and leaves a
streamed one to the reader."""

import gzip
import json

import flask
import pytest
import werkzeug.test
from conftest import coverage_counts, plain_request, plain_response, recorded_directly, run_isolated
from opentelemetry.instrumentation.wsgi import OpenTelemetryMiddleware
from werkzeug.middleware.dispatcher import DispatcherMiddleware
from werkzeug.middleware.lint import LintMiddleware
from werkzeug.middleware.profiler import ProfilerMiddleware
from werkzeug.middleware.proxy_fix import ProxyFix
from werkzeug.middleware.shared_data import SharedDataMiddleware
from werkzeug.wsgi import ClosingIterator

from varnitel import CoverageMap

PET_CONTENT = {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}


@pytest.fixture
def description(petstore):
    """The pets API where GET /pets/{petId} answers a Pet or an error, and
    HEAD nothing."""
    pet = petstore["paths"]["/pets/{petId}"]
    pet["get"]["responses"]["200"]["content"] = PET_CONTENT
    pet["get"]["responses"]["404"]["content"] = {"application/json": {"schema": {
        "type": "object", "properties": {"message": {"type": "string"}}}}}
    pet["head"] = {"responses": {"200": {"description": "The pet's headers"}}}
    return petstore


def joined(app):
    """Middleware that answers with the application's body joined into a list."""
    return lambda environ, start_response: [b"".join(app(environ, start_response))]


def closing(app):
    return lambda environ, start_response: ClosingIterator(app(environ, start_response), [lambda: None])


MIDDLEWARES = {
    "none": lambda app: app,
    "a list": joined,
    "ProfilerMiddleware": lambda app: ProfilerMiddleware(app, stream=None),
    "LintMiddleware": LintMiddleware,
    "ClosingIterator": closing,
    "OpenTelemetry": OpenTelemetryMiddleware,
    "ProxyFix": ProxyFix,
    "DispatcherMiddleware": lambda app: DispatcherMiddleware(app, {"/other": joined(app)}),
    "SharedDataMiddleware": lambda app: SharedDataMiddleware(app, {"/static": "/nonexistent"}),
}
# Those that read the application's body whole before they answer.
JOINING = {"a list", "ProfilerMiddleware"}


def make_app():
    app = flask.Flask("pets")

    @app.get("/pets")
    def list_pets():
        return flask.jsonify([{"id": 1, "name": "Rex"}])

    @app.get("/pets/<int:pet_id>")
    def show_pet(pet_id):
        if pet_id == 3:  # a body the application streams
            return flask.Response((part for part in ('{"id": 3, ', '"name": "Kit"}')), mimetype="application/json")
        if pet_id == 4:  # an answer Flask makes itself, of an HTTPException
            flask.abort(flask.make_response({"message": 4}, 404))
        return flask.jsonify({"id": pet_id if pet_id == 1 else "two", "name": "Rex"})

    return app


# What a test sends: a body the description accepts, one it refuses, no
# body at all, a streamed body, and one Flask answers from an exception.
SENT = [("GET", "/pets"), ("GET", "/pets/1"), ("GET", "/pets/2"), ("HEAD", "/pets/1"), ("GET", "/pets/3"),
        ("GET", "/pets/4")]


def expected_counts(description, middleware):
    """The counts of the same exchanges given to record(): every body the
    application made whole, a streamed one only where the middleware read it."""
    client = make_app().test_client()
    exchanges = []
    for method, path in SENT:
        response = client.open(path, method=method)
        body = response.get_data() or None
        if path == "/pets/3" and middleware not in JOINING:
            body = None  # never read by the test
        answer = plain_response(response.status_code, 0.0, body, dict(response.headers))
        exchanges.append((plain_request(method, "http://localhost" + path), answer))
    reference = recorded_directly(description, exchanges)
    assert reference.statistic()["response_keywords"]["violated"] > 1  # the second pet's id, the message
    return coverage_counts(reference)


@pytest.mark.filterwarnings("ignore::werkzeug.middleware.lint.WSGIWarning")
@pytest.mark.parametrize("middleware", MIDDLEWARES)
def test_a_test_that_reads_only_the_status_counts_as_without_middleware(description, middleware):
    app = make_app()
    app.wsgi_app = MIDDLEWARES[middleware](app.wsgi_app)
    coverage = CoverageMap.from_dict(description)
    client = coverage.flask.track_client(app.test_client())
    responses = [client.open(path, method=method) for method, path in SENT]
    assert [response.status_code for response in responses] == [200] * (len(SENT) - 1) + [404]
    assert coverage_counts(coverage) == expected_counts(description, middleware)
    for response in responses:
        response.close()


def test_middleware_answering_in_the_applications_place_leaves_its_body_to_the_reader(description):
    # The application's body is whole, but the middleware sends its own
    # answer, a generator: nothing of it is read ahead of the user.
    def down(app):
        def middleware(environ, start_response):
            app(environ, lambda *args: None)
            start_response("503 Service Unavailable", [("Content-Type", "application/json")])
            return (chunk for chunk in [b'{"error": ', b'"down"}'])

        return middleware

    app = make_app()
    app.wsgi_app = down(app.wsgi_app)
    coverage = CoverageMap.from_dict(description, buffering=True)
    client = coverage.flask.track_client(app.test_client())
    assert client.get("/pets").status_code == 503
    (entry,) = coverage.drain_interactions()
    assert (entry["status_code"], entry["response_body"]) == (503, None)


def rewritten(app, whole):
    """Middleware that answers the application's status with a body of its
    own, gzipped, as a list (`whole`) or a generator, and says so in its
    headers."""
    def middleware(environ, start_response):
        said = {}
        body = b"".join(app(environ, lambda status, headers, *rest: said.update(status=status, headers=headers)))
        packed = gzip.compress(body.replace(b"Rex", b"Maximilian"))
        headers = [(k, v) for k, v in said["headers"] if k.lower() != "content-length"]
        start_response(said["status"], headers + [("Content-Encoding", "gzip"), ("Content-Length", str(len(packed)))])
        return [packed] if whole else (chunk for chunk in [packed])

    return middleware


@pytest.mark.parametrize("whole", [True, False], ids=["a list", "a generator"])
def test_middleware_that_rewrites_the_body_records_its_own(description, whole):
    # Its headers tell the body is not the application's: the middleware's
    # is recorded, at the call where it is a list, else as the test reads it.
    app = make_app()
    app.wsgi_app = rewritten(app.wsgi_app, whole)
    coverage = CoverageMap.from_dict(description, buffering=True)
    client = coverage.flask.track_client(app.test_client())
    unread = client.get("/pets")
    at_call = [entry["response_body"] for entry in coverage.drain_interactions()]
    sent = unread.get_data()
    assert json.loads(gzip.decompress(sent)) == [{"id": 1, "name": "Maximilian"}]
    assert at_call == [sent if whole else None]
    with client.get("/pets") as response:
        assert response.get_data() == sent
    assert [entry["response_body"] for entry in coverage.drain_interactions()] == [sent]


def plain_list(environ, start_response):
    start_response("200 OK", [("Content-Type", "application/json")])
    return [b'[{"id": 1, ', b'"name": "Rex"}]']


def plain_generator(environ, start_response):
    start_response("200 OK", [("Content-Type", "application/json")])
    yield b'[{"id": "one", '
    yield b'"name": "Rex"}]'


@pytest.mark.parametrize(("application", "whole"), [(plain_list, True), (plain_generator, False)])
def test_a_plain_wsgi_application_under_werkzeugs_client(description, application, whole):
    # A result with a length is the body; a generator is the reader's.
    coverage = CoverageMap.from_dict(description, buffering=True)
    client = coverage.flask.track_client(werkzeug.test.Client(application))
    body = b"".join(application({}, lambda *args: None))
    assert client.get("/pets").status_code == 200
    assert [entry["response_body"] for entry in coverage.drain_interactions()] == [body if whole else None]
    with client.get("/pets") as response:
        assert response.get_data() == body
    assert [entry["response_body"] for entry in coverage.drain_interactions()] == [body]


ENDLESS = """
import itertools, json, sys
import flask
from opentelemetry.instrumentation.wsgi import OpenTelemetryMiddleware
from werkzeug.middleware.lint import LintMiddleware
from werkzeug.wsgi import ClosingIterator
from varnitel import CoverageMap

MIDDLEWARES = {
    "LintMiddleware": LintMiddleware,
    "ClosingIterator": lambda app: lambda e, s: ClosingIterator(app(e, s), [lambda: None]),
    "OpenTelemetry": OpenTelemetryMiddleware,
}
recorded = {}
for name, middleware in MIDDLEWARES.items():
    app = flask.Flask("endless")

    @app.get("/pets")
    def endless():
        return flask.Response(itertools.repeat(b"[" * 4096), mimetype="application/json")

    app.wsgi_app = middleware(app.wsgi_app)
    coverage = CoverageMap.from_dict(json.loads(sys.argv[1]), buffering=True)
    client = coverage.flask.track_client(app.test_client())
    with client.get("/pets") as response:
        assert [len(chunk) for chunk in itertools.islice(response.response, 3)] == [4096] * 3
    recorded[name] = [entry["response_body"] for entry in coverage.drain_interactions()]
print(json.dumps(recorded))
"""


def test_an_endless_stream_behind_middleware_returns_at_once(description):
    recorded = json.loads(run_isolated(ENDLESS, json.dumps(description), seconds=30))
    assert recorded == {name: [None] for name in ("LintMiddleware", "ClosingIterator", "OpenTelemetry")}


SENTRY = """
import json, sys
import flask
import sentry_sdk
from varnitel import CoverageMap

sentry_sdk.init()  # no DSN: nothing is sent; the Flask integration wraps every application
app = flask.Flask("pets")

@app.get("/pets")
def list_pets():
    return flask.jsonify([{"id": 1, "name": "Rex"}])

coverage = CoverageMap.from_dict(json.loads(sys.argv[1]), buffering=True)
client = coverage.flask.track_client(app.test_client())
assert client.get("/pets").status_code == 200
print(json.dumps([(entry["response_body"] or b"").decode() for entry in coverage.drain_interactions()]))
"""


def test_a_status_only_test_under_sentrys_flask_integration(description):
    pytest.importorskip("sentry_sdk")
    recorded = json.loads(run_isolated(SENTRY, json.dumps(description), seconds=60))
    assert recorded == ['[{"id":1,"name":"Rex"}]\n']
