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
import threading
import warnings
from contextlib import ExitStack, contextmanager
from types import SimpleNamespace

import flask
import httpx
import pytest
import requests
import requests_mock
import werkzeug.exceptions
import werkzeug.wrappers
from django_site import routes  # configures Django: first

from django.http import HttpResponse
from django.test import AsyncClient, Client
from django.urls import re_path

from conftest import clique, coverage_counts, direct_counts, plain_request, plain_response, replay
from varnitel import CoverageMap, CoverageWarning

NOPE = "Request GET /nope/1 matches no operation of the API description and counts for nothing"
# More than the queue's batch, so that a batch is recorded on the way.
VALID_REQUESTS = 300
PET = b'{"id": 1, "name": "Rex"}'
HTML = "text/html; charset=utf-8"


def answer(method, path):
    """What every application here answers (status, Content-Type, body):
    an HTML page for "?html", cut JSON for "?broken"."""
    if method == "POST":
        return 201, None, b""
    if path.startswith("/nope/"):
        return 404, None, b""
    if path.startswith("/pets/"):
        return 200, "application/json", PET
    if path.endswith("?html"):
        return 200, HTML, b"<html><body>Sign in</body></html>"
    return 200, "application/json", b'[{"id": ' if path.endswith("?broken") else b"[]"


def target(url):
    """The path and query of a URL, as `answer` takes them."""
    return re.sub(r"^https?://[^/]+", "", str(url))


def django_view(request, rest):
    status, content_type, body = answer(request.method, request.get_full_path())
    return HttpResponse(body, status=status, content_type=content_type)


urlpatterns = [re_path(r"^(?P<rest>.*)$", django_view)]
use_routes = routes(__name__)


def flask_app(stream=False):
    """Every path answered by `answer`; with `stream`, by a generator: an
    exchange left open until the client reads its body."""
    app = flask.Flask("pets")

    @app.route("/<path:anything>", methods=["GET", "POST"])
    def any_path(anything):
        query = flask.request.query_string.decode()
        status, content_type, body = answer(flask.request.method, flask.request.path + ("?" + query if query else ""))
        return flask.Response(iter([body]) if stream else body, status, content_type=content_type)

    return app


class Chunks(httpx.AsyncByteStream):
    """A body httpx reads when the client does, as a server's."""

    def __init__(self, body):
        self.body = body

    async def __aiter__(self):
        yield self.body[:3]
        yield self.body[3:]


def mock_answer(request):
    status, content_type, body = answer(request.method, target(request.url))
    return httpx.Response(status, headers={"Content-Type": content_type} if content_type else {}, stream=Chunks(body))


def requests_answer(request):
    status, content_type, body = answer(request.method, target(request.url))
    return requests_mock.create_response(request, status_code=status, content=body,
                                         headers={"Content-Type": content_type} if content_type else {})


def templated(path):
    return "/pets/{petId}" if path.startswith("/pets/") else path.split("?")[0]


def senders(coverage, stack):
    """The ways an exchange reaches the map, each a `send(method, path,
    body=None, content_type=None)`: every tracked client (streamed httpx
    and Flask bodies, recorded when read), `record()` and the testing
    tool's lists, each answered by `answer`."""
    session = coverage.requests.track_session(stack.enter_context(requests.Session()))
    stack.enter_context(requests_mock.Mocker(session=session)).add_matcher(requests_answer)
    client = coverage.httpx.track_client(stack.enter_context(httpx.Client(transport=httpx.WSGITransport(flask_app()))))
    loop = asyncio.new_event_loop()
    stack.callback(loop.close)
    async_client = coverage.httpx.track_client(httpx.AsyncClient(transport=httpx.MockTransport(mock_answer)))
    stack.callback(lambda: loop.run_until_complete(async_client.aclose()))
    flask_client = coverage.flask.track_client(flask_app().test_client())
    stream_client = coverage.flask.track_client(flask_app(stream=True).test_client())
    django = coverage.django.track_client(Client())
    django_async = coverage.django.track_client(AsyncClient())

    def headers(content_type):
        return {"Content-Type": content_type} if content_type else {}

    def exchange(method, path, body, content_type):
        status, answered_type, answered = answer(method, path)
        return (plain_request(method, "http://api.test" + path, headers(content_type), body),
                plain_response(status, 0.01, answered, headers(answered_type)))

    def quindlefox(method, path, body=None, content_type=None):
        request, response = exchange(method, path, body, content_type)
        coverage.record_quindlefox_interactions(method, templated(path), [
            SimpleNamespace(request=SimpleNamespace(url=request.url, body=body, headers=request.headers),
                            response=response, timestamp=1.0)])

    def django_send(sender, method, path, body, content_type):
        return sender.generic(method, path, body or b"", content_type or "application/octet-stream")

    return {
        "requests": lambda method, path, body=None, content_type=None: session.request(
            method, "http://api.test" + path, data=body, headers=headers(content_type)),
        "httpx": lambda method, path, body=None, content_type=None: client.request(
            method, "http://api.test" + path, content=body, headers=headers(content_type)),
        "httpx async": lambda method, path, body=None, content_type=None: loop.run_until_complete(
            async_client.request(method, "http://api.test" + path, content=body, headers=headers(content_type))),
        "flask": lambda method, path, body=None, content_type=None: flask_client.open(
            path, method=method, data=body, content_type=content_type),
        "flask verb": lambda method, path, body=None, content_type=None: getattr(flask_client, method.lower())(
            path, data=body, content_type=content_type),
        "flask stream": lambda method, path, body=None, content_type=None: stream_client.open(
            path, method=method, data=body, content_type=content_type).get_data(),
        "django": lambda method, path, body=None, content_type=None: django_send(
            django, method, path, body, content_type),
        "django async": lambda method, path, body=None, content_type=None: loop.run_until_complete(
            django_send(django_async, method, path, body, content_type)),
        "record": lambda method, path, body=None, content_type=None: coverage.record(
            *exchange(method, path, body, content_type)),
        "testing tool": quindlefox,
    }


CLIENTS = ["requests", "httpx", "httpx async", "flask", "flask stream", "django", "django async", "record"]


@pytest.mark.parametrize("way", CLIENTS)
def test_the_call_that_sent_an_unmatched_request_raises_its_warning(petstore, way):
    coverage = CoverageMap.from_dict(petstore)
    with ExitStack() as stack, warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        send = senders(coverage, stack)[way]
        send("GET", "/pets/1")
        with pytest.raises(CoverageWarning) as raised:
            send("GET", "/nope/1")
        assert type(raised.value) is CoverageWarning
        assert str(raised.value) == NOPE
        for _ in range(VALID_REQUESTS):
            send("GET", "/pets/1")  # none raises: the batch they fill says nothing of /nope/1
        send("GET", "/nope/1")  # said once
        statistic = coverage.statistic()
    assert statistic["operations"]["seen"] == 1
    assert coverage.operation_report("GET", "/pets/{petId}")["hits"] == VALID_REQUESTS + 1


# A warning names the line that sent the exchange, not one of the client
# library's own frames in between (werkzeug's `post` calls `open`), so a
# filter naming the test's module matches it.
@pytest.mark.parametrize("way", [*CLIENTS, "flask verb", "testing tool"])
def test_a_warning_names_the_line_that_sent_its_exchange(petstore, way):
    coverage = CoverageMap.from_dict(petstore)
    with ExitStack() as stack, warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        senders(coverage, stack)[way]("GET", "/nope/1")
    assert [(w.category, w.filename) for w in said] == [(CoverageWarning, __file__)]
    with ExitStack() as stack, warnings.catch_warnings():
        warnings.simplefilter("ignore")
        warnings.filterwarnings("error", category=CoverageWarning, module=__name__)
        with pytest.raises(CoverageWarning):
            senders(CoverageMap.from_dict(petstore), stack)[way]("GET", "/nope/1")


# Code given as text (`python -c`, a notebook's cell) is the caller too.
def test_a_warning_of_code_given_as_text_names_that_code(petstore):
    client = CoverageMap.from_dict(petstore).flask.track_client(flask_app().test_client())
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        for path, named in (("/nope/1", {"__name__": "cell"}), ("/nope/2", {})):  # exec's globals name no module
            exec(compile(f'\nclient.get("{path}")', "<string>", "exec"), {"client": client, **named})
    assert [(w.filename, w.lineno) for w in said] == [("<string>", 2)] * 2


UNCHECKED = "it is checked against nothing (said once for this operation)"
UNREAD = "it is counted as received, but none of its keywords are checked (said once for this operation)"

# Exchanges whose bodies go unchecked, and what the call that sent each says.
SAID = [
    (("POST", "/pets", b"{x", "application/json"),
     "The request body of POST /pets cannot be read as application/json (JSON: key must be a string at line 1 "
     f"column 2): {UNREAD}"),
    (("POST", "/pets", b"name=a", "text/plain"),
     f"A request body of POST /pets sent as text/plain is of no media type the operation declares (application/json): "
     f"{UNCHECKED}"),
    (("GET", "/pets/1", PET, "application/json"),
     "A request body of GET /pets/{petId} sent as application/json was sent to an operation that declares no "
     f"request body: {UNCHECKED}"),
    (("GET", "/pets?broken"),
     "The response body of GET /pets cannot be read as application/json (JSON: EOF while parsing a value at line 1 "
     f"column 8): {UNREAD}"),
    (("GET", "/pets?html"),
     f"A response body of GET /pets sent as {HTML} is of no media type the response 200 declares (application/json): "
     f"{UNCHECKED}"),
]


@contextmanager
def sending(description, way, action="error"):
    """A map of `description` and the `send` of `way` into it, with
    CoverageWarning turned into an error (or the `action` given)."""
    coverage = CoverageMap.from_dict(description)
    with ExitStack() as stack, warnings.catch_warnings():
        warnings.simplefilter(action, CoverageWarning)
        yield coverage, senders(coverage, stack)[way]


def after_the_bodies(send):
    """A batch of valid exchanges after SAID's, and SAID's again."""
    for _ in range(VALID_REQUESTS):
        send("GET", "/pets/1")
    for exchange, _ in SAID:
        send(*exchange)


# Whether a body can be checked is known when its exchange arrives: the
# call that sent it (or, for a streamed body, the read that ends it) says
# so, however many exchanges wait for the checking, and counts as
# `record()` does; no later call, and no statistic, raises for it.
@pytest.mark.parametrize("way", [*CLIENTS, "testing tool"])
def test_the_call_that_sent_a_body_it_cannot_check_raises_its_warning(petstore, way):
    with sending(petstore, way) as (coverage, send):
        send("POST", "/pets", b'{"name": "Rex"}', "application/json")
        for exchange, said in SAID:
            with pytest.raises(CoverageWarning) as raised:
                send(*exchange)
            assert str(raised.value) == said
        after_the_bodies(send)  # said once
        counts = coverage_counts(coverage)
    with sending(petstore, "record", "ignore") as (direct, send):
        send("POST", "/pets", b'{"name": "Rex"}', "application/json")
        for exchange, _ in SAID:
            send(*exchange)
        after_the_bodies(send)
    assert counts == coverage_counts(direct)
    statistic, _ = counts
    assert statistic["keywords"]["positive"] > 0  # the request body read


# A warning a filter ignores (a test marked to send a malformed body) was
# heard by no one: the next exchange with the same fault, another test's,
# says it under that test's filters, on a buffering map too; once said, it
# is not said again, by a later exchange or by the flush of what a buffering
# map holds.
@pytest.mark.parametrize("buffering", [False, True], ids=["serial", "buffering"])
@pytest.mark.parametrize("way", ["record", "flask", "httpx", "requests", "testing tool"])
def test_a_warning_a_filter_ignored_is_said_by_the_next_exchange_at_fault(petstore, way, buffering):
    faults = [*SAID, (("GET", "/nope/1"), NOPE)]
    if way == "testing tool":
        faults = SAID  # it names its template itself
    coverage = CoverageMap.from_dict(petstore, buffering=buffering)
    with ExitStack() as stack, warnings.catch_warnings():
        send = senders(coverage, stack)[way]
        warnings.simplefilter("ignore", CoverageWarning)
        for exchange, _ in faults:
            send(*exchange)
        warnings.simplefilter("error", CoverageWarning)
        for exchange, said in faults:
            with pytest.raises(CoverageWarning) as raised:
                send(*exchange)
            assert str(raised.value) == said
        for exchange, _ in faults:
            send(*exchange)
        coverage.statistic()


# A streamed body is the user's to read: the read that ends it says what
# the response holds, and the call that opened it says nothing of it.
def test_a_streamed_body_is_said_by_the_read_that_ends_it(petstore):
    coverage = CoverageMap.from_dict(petstore)
    with warnings.catch_warnings(), httpx.Client(transport=httpx.WSGITransport(flask_app())) as client:
        warnings.simplefilter("error", CoverageWarning)
        response = coverage.flask.track_client(flask_app(stream=True).test_client()).get("/pets?broken")
        with pytest.raises(CoverageWarning, match="^The response body of GET /pets cannot be read as application/json"):
            response.get_data()
        coverage.httpx.track_client(client)
        with client.stream("GET", "http://api.test/pets?html") as streamed:
            with pytest.raises(CoverageWarning, match=f"^A response body of GET /pets sent as {re.escape(HTML)} is"):
                streamed.read()
        coverage.statistic()


# The request of a streamed exchange is whole when its call returns: that
# call says what its body holds, whether or not the test ever reads the
# response, on a buffering map too; nothing is said again later.
@pytest.mark.parametrize("buffering", [False, True], ids=["serial", "buffering"])
def test_the_call_that_opens_a_stream_says_what_its_request_holds(petstore, buffering):
    coverage = CoverageMap.from_dict(petstore, buffering=buffering)
    client = coverage.flask.track_client(flask_app(stream=True).test_client())
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        with pytest.raises(CoverageWarning, match="^The request body of POST /pets cannot be read as application/json"):
            client.post("/pets", data=b"{x", content_type="application/json")
        unread = client.post("/pets", data=b"{x", content_type="application/json")
        coverage.statistic()
        unread.get_data()
        if buffering:
            coverage.drain_interactions()


# A test of a missing body sends zero bytes, often with a Content-Type:
# that is no body, on every road, counted and said as none.
@pytest.mark.parametrize("way", [*CLIENTS, "testing tool"])
def test_a_body_of_zero_bytes_is_no_body(petstore, way):
    with sending(petstore, way) as (coverage, send):
        send("POST", "/pets", b"", "application/json")
        send("GET", "/pets/1", b"", "application/json")
        counts = coverage_counts(coverage)
    assert counts == direct_counts(petstore, [("POST", "http://api.test/pets", None, 201, None),
                                              ("GET", "http://api.test/pets/1", None, 200, PET)])
    (body,) = coverage.operation_report("POST", "/pets")["parameters"]
    assert body["hits"] == 0


# Past 1,000 distinct unmatched requests those are no longer named; the
# bodies of the operations that match are still said, each once.
def test_unmatched_requests_past_their_cap_leave_body_warnings_said(petstore):
    with warnings.catch_warnings(record=True) as caught, sending(petstore, "record", "always") as (_, send):
        for user in range(1, 1002):
            send("GET", f"/users/{user}")
        for exchange, _ in SAID:
            send(*exchange)
    said = [str(w.message) for w in caught]
    assert said[999] == "Request GET /users/1000 matches no operation of the API description and counts for nothing"
    assert said[1000] == ("More than 1000 distinct requests or paths matched no operation of the API description; "
                          "the others are not named")
    assert said[1001:] == [text for _, text in SAID]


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


# The other warnings said once take an ignoring filter the same way: one
# said by a call that no frame of the test's runs (a thread's own), a
# stopped value, and the note past the cap of unmatched requests.
def test_every_warning_said_once_is_said_again_after_a_filter_ignored_it(petstore):
    unthreaded = CoverageMap.from_dict(petstore)
    coverage = stopping(petstore)
    gone = plain_request("GET", "http://api.test/gone"), None
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always", CoverageWarning)
        for n in range(1000):
            coverage.record(plain_request("GET", f"http://api.test/nope/{n}"), None)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", CoverageWarning)
        worker = threading.Thread(target=unthreaded.record, args=gone)
        worker.start()
        worker.join()
        put_stopping(coverage)
        coverage.statistic()
        coverage.record(plain_request("GET", "http://api.test/nope/1000"), None)
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always", CoverageWarning)
        unthreaded.record(*gone)
        put_stopping(coverage)
        coverage.statistic()
        coverage.record(plain_request("GET", "http://api.test/nope/more"), None)
    assert [str(w.message) for w in said] == [
        "Request GET /gone matches no operation of the API description and counts for nothing", STOPPED,
        "More than 1000 distinct requests or paths matched no operation of the API description; the others are "
        "not named"], [str(w.message)[:80] for w in said]


ERROR = {"application/json": {"schema": {"type": "object", "required": ["message"],
                                         "properties": {"message": {"type": "string"}}}}}


def flask_answering(petstore):
    """The pets API whose errors are JSON: POST /pets answers 400 and 415,
    GET /pets/{petId} a Pet, and it and DELETE any status (`default`)."""
    post = petstore["paths"]["/pets"]["post"]
    post["responses"].update({"400": {"description": "Malformed", "content": ERROR},
                              "415": {"description": "Not JSON", "content": ERROR}})
    pet = petstore["paths"]["/pets/{petId}"]
    way = {"name": "way", "in": "query", "schema": {"type": "string"}}
    pet["get"]["parameters"].append(way)
    pet["get"]["responses"]["200"]["content"] = {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}
    pet["get"]["responses"]["404"]["content"] = ERROR
    pet["get"]["responses"]["default"] = {"description": "An error", "content": ERROR}
    pet["delete"] = {"parameters": pet["get"]["parameters"][:1],
                     "responses": {"204": {"description": "Gone"},
                                   "default": {"description": "An error", "content": ERROR}}}
    return petstore


class Teapot(werkzeug.exceptions.HTTPException):
    code = 418
    description = "Short and stout."


def throw(error):
    raise error


def html_page(environ, start_response):
    start_response("409 CONFLICT", [("Content-Type", "text/html")])
    return [b"<p>taken</p>"]


def answering_app():
    """A Flask application that answers GET /pets/<id>?way=... each way
    Flask or werkzeug makes an answer, each a body the description cannot
    check; POST /pets reads its body with `get_json()`."""
    app = flask.Flask("pets")
    ways = {
        "pet": lambda: {"id": 1, "name": "Rex"},
        "str": lambda: "<p>Rex</p>",
        "tuple": lambda: ('{"id": ', 200, {"Content-Type": "application/json"}),
        "response": lambda: flask.Response("<p>Rex</p>", 410),
        "werkzeug response": lambda: werkzeug.wrappers.Response("<p>Rex</p>", 410),
        "wsgi application": lambda: html_page,
        "returned exception": lambda: werkzeug.exceptions.Conflict(),
        "abort": lambda: flask.abort(404),
        "abort with a response": lambda: flask.abort(flask.Response('{"message": ', 409, mimetype="application/json")),
        "raised": lambda: throw(werkzeug.exceptions.Gone()),
        "error handler's page": lambda: flask.abort(403),
        "error handler's exception": lambda: throw(Teapot()),
        "after_request": lambda: flask.abort(404),
        "view raises": lambda: 1 / 0,  # Flask's own 500 page
    }

    @app.get("/pets/<int:pet_id>")
    def show_pet(pet_id):
        return ways[flask.request.args["way"]]()

    @app.post("/pets")
    def create_pet():
        return {"id": 3, **flask.request.get_json()}, 201

    @app.errorhandler(403)
    def forbidden(error):
        return "<p>Not yours</p>", 403

    @app.errorhandler(418)
    def teapot(error):
        return error

    @app.after_request
    def moved(response):
        if flask.request.args.get("way") == "after_request":
            response.status_code = 410
            response.headers["X-Gone"] = "1"
        return response

    return app


FLASK_ANSWERS = [
    *[("GET", f"/pets/1?way={way}", None, None) for way in (
        "str", "tuple", "response", "werkzeug response", "wsgi application", "returned exception", "abort",
        "abort with a response", "raised", "error handler's page", "error handler's exception", "after_request",
        "view raises")],
    ("GET", "/pets/x?way=str", None, None),  # routing: no such pet id
    ("DELETE", "/pets/1", None, None),  # routing: no such method
    ("POST", "/pets", b"{x", "application/json"),  # get_json(): malformed
    ("POST", "/pets", b"name=a", "text/plain"),  # get_json(): no JSON
]


def answered(exchange):
    """`exchange` as an untracked client sent it and got its answer, as the
    plain objects record() takes."""
    method, path, body, content_type = exchange
    headers = {"Content-Type": content_type} if content_type else {}
    got = answering_app().test_client().open(path, method=method, data=body, headers=headers)
    return (plain_request(method, "http://localhost" + path, headers, body),
            plain_response(got.status_code, 0.01, got.get_data(), dict(got.headers)))


def said_by_record(description, exchange, buffering=False):
    """The texts `record()` says for `exchange`, with the map it counted
    it in."""
    coverage = CoverageMap.from_dict(description, buffering=buffering)
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always", CoverageWarning)
        coverage.record(*answered(exchange))
    return [str(w.message) for w in said], coverage


def replayed(worker):
    """The controller's map of a buffering worker's, merged as the README
    merges it; under the error filter, which it never raises."""
    controller = CoverageMap.from_dict(worker.get_schema(), **worker.get_options())
    replay(controller, worker.drain_interactions())
    return controller


# However Flask or werkzeug makes the answer (a view's return value, an
# HTTPException from the view, abort(), get_json() or routing, an error
# handler's return, an after_request change), the call that sent the
# request says what record() says of the same exchange: the first warning
# its filter raises, with the others as notes, none left to a later call;
# and counts it as record() does, on a buffering map as on a serial one,
# and given to the Flask plugin's record() by hand.
@pytest.mark.parametrize("road", ["serial", "buffering", "by hand"])
@pytest.mark.parametrize("exchange", FLASK_ANSWERS, ids=lambda e: " ".join(filter(None, (e[0], e[1], e[3]))))
def test_the_call_says_what_flask_answered_itself(petstore, exchange, road):
    if road == "by hand" and exchange[1].endswith("=wsgi application"):
        pytest.skip("a body no werkzeug response holds is known to the hooks alone; by hand it is a stream")
    description = flask_answering(petstore)
    buffering = road == "buffering"
    expected, direct = said_by_record(description, exchange, buffering)
    assert expected and not any(text.startswith("Request ") for text in expected)
    method, path, body, content_type = exchange
    coverage = CoverageMap.from_dict(description, buffering=buffering)
    client = answering_app().test_client()
    if road != "by hand":
        coverage.flask.track_client(client)
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        with pytest.raises(CoverageWarning) as raised:
            got = client.open(path, method=method, data=body, content_type=content_type)
            coverage.flask.record(got.request, got)  # by hand
        assert [str(raised.value), *getattr(raised.value, "__notes__", ())] == [
            expected[0], *(f"CoverageWarning: {text}" for text in expected[1:])]
        merged = replayed(coverage) if buffering else coverage
        assert coverage_counts(merged) == coverage_counts(replayed(direct) if buffering else direct)
        client.get("/pets/1?way=pet")  # nothing more, now or later
        coverage.statistic()


# The most common negative test of a Flask suite: a malformed body, which
# Flask answers with its HTML page where the description declares JSON.
# Both warnings come from the call that handed the exchange over: under an
# error filter the first is raised, the second its note, and no later call
# (the next test's) raises anything.
def test_every_warning_of_an_exchange_comes_from_its_call(petstore):
    description = flask_answering(petstore)
    exchange = answered(("POST", "/pets", b"{x", "application/json"))
    said, _ = said_by_record(description, ("POST", "/pets", b"{x", "application/json"))
    assert said == [
        "The request body of POST /pets cannot be read as application/json (JSON: key must be a string at line 1 "
        f"column 2): {UNREAD}",
        f"A response body of POST /pets sent as {HTML} is of no media type the response 400 declares "
        f"(application/json): {UNCHECKED}",
    ]
    with sending(description, "record") as (coverage, send):
        with pytest.raises(CoverageWarning) as raised:
            coverage.record(*exchange)
        assert (str(raised.value), raised.value.__notes__) == (said[0], [f"CoverageWarning: {said[1]}"])
        send("GET", "/pets/1")
        coverage.statistic()


CONFTEST = '''
import json
import os
import warnings
from types import SimpleNamespace

import flask
import pytest

from varnitel import CoverageMap, CoverageWarning

DOCUMENT = json.loads(os.environ["VARNITEL_TEST_DOCUMENT"])
DRAINED = []


def pytest_configure(config):
    with warnings.catch_warnings():  # the description's warnings listed, not raised
        warnings.simplefilter("default", CoverageWarning)
        config.coverage = CoverageMap.from_dict(DOCUMENT, buffering=hasattr(config, "workerinput"))


@pytest.fixture
def client(request):
    app = flask.Flask("pets")
    app.add_url_rule("/pets/<int:pet_id>", "pet", lambda pet_id: {"id": pet_id})

    @app.post("/pets")
    def create():
        if flask.request.args.get("abort"):
            flask.abort(400)  # Flask's HTML page
        if flask.request.mimetype != "application/json":
            return {"error": "unsupported media type"}, 415
        if flask.request.get_json(silent=True) is None:
            return {"error": "malformed"}, 400
        return {"id": 3}, 201

    @app.put("/pets/<int:pet_id>")
    def replace(pet_id):
        return {"id": pet_id, **flask.request.get_json()}  # Flask answers a malformed body itself

    return request.config.coverage.flask.track_client(app.test_client())


@pytest.hookimpl(optionalhook=True)  # a hook of pytest-xdist's
def pytest_testnodedown(node, error):
    DRAINED.append(node.workeroutput["varnitel"])


# The controller's merge as the README writes it.
def replay(coverage, entry):
    request = SimpleNamespace(method=entry["method"], url=entry["url"], headers=entry["headers"], body=entry["body"])
    response = None
    if entry["status_code"] is not None:
        response = SimpleNamespace(status_code=entry["status_code"], elapsed=entry["elapsed"],
                                   headers=entry["response_headers"], body=entry["response_body"])
    if entry["path"] is None:
        coverage.record(request, response, entry["timestamp"])
    else:
        item = SimpleNamespace(request=request, response=response, timestamp=entry["timestamp"])
        coverage.record_quindlefox_interactions(entry["method"], entry["path"], [item])


def pytest_sessionfinish(session):
    config, coverage = session.config, session.config.coverage
    if hasattr(config, "workerinput"):
        config.workeroutput["varnitel"] = {
            "interactions": coverage.drain_interactions(), "errors": coverage.drain_errors(),
            "schema": coverage.get_schema(), "options": coverage.get_options()}
        return
    if DRAINED:
        coverage = CoverageMap.from_dict(DRAINED[0]["schema"], **DRAINED[0]["options"])
        interactions = [i for worker in DRAINED for i in worker["interactions"]]
        for entry in sorted(interactions, key=lambda i: i["timestamp"]):
            replay(coverage, entry)
        for worker in DRAINED:
            for error in worker["errors"]:
                coverage.record_error(error["method"], error["path"], error["message"])
    coverage.save_json_report(output_file=os.environ["VARNITEL_TEST_OUTPUT"])
'''

TESTS = '''
import pytest


def test_before(client):
    for _ in range(5):
        assert client.get("/pets/1").status_code == 200


def test_nope(client):
    client.get("/nope/1")


def test_malformed_json(client):
    assert client.post("/pets", data=b"{x", content_type="application/json").status_code == 400


def test_malformed_json_answered_by_flask(client):
    assert client.put("/pets/1", data=b"{x", content_type="application/json").status_code == 400


@pytest.mark.filterwarnings("ignore::varnitel.CoverageWarning")
def test_wrong_media_type_on_purpose(client):
    assert client.post("/pets", data=b"name=a", content_type="text/plain").status_code == 415


def test_wrong_media_type_by_mistake(client):
    assert client.post("/pets", data=b"name=b", content_type="text/plain").status_code == 415


@pytest.mark.filterwarnings("ignore::varnitel.CoverageWarning")
def test_abort_on_purpose(client):
    assert client.post("/pets?abort=1", json={"name": "Rex"}).status_code == 400


def test_after(client):
    for _ in range(300):
        assert client.get("/pets/2").status_code == 200
    assert client.put("/pets/2", json={"name": "Rex"}).status_code == 200
'''


def lines_of(source, *names):
    """The line of `source` that holds the statement of each test named."""
    lines = source.splitlines()
    return [next(n + 2 for n, line in enumerate(lines) if line.startswith(f"def {name}(")) for name in names]


# The README's `-W error::varnitel.CoverageWarning`: the test that sent the
# request, or a body that cannot be checked, fails at its own line (one
# Flask answered itself too, with its HTML page, which the description does
# not declare: both said there), the others pass (one that sends such a
# body on purpose marks itself, which silences no other test's), and the
# report of the session's end is written, serially and over pytest-xdist
# workers (whose maps buffer) merged as the README merges them; the merge
# also loads without the plugin.
@pytest.mark.parametrize("options", [[], ["-n", "2"], ["-p", "no:xdist"]], ids=["serial", "xdist", "no plugin"])
def test_an_error_filter_fails_the_test_that_sent_the_request(petstore, tmp_path, options):
    if options[:1] == ["-n"]:
        pytest.importorskip("xdist")
    petstore["paths"]["/pets"]["post"]["responses"]["400"] = {"description": "Malformed", "content": ERROR}
    body = {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}}
    petstore["paths"]["/pets/{petId}"]["put"] = {
        "parameters": petstore["paths"]["/pets/{petId}"]["get"]["parameters"], "requestBody": body,
        "responses": {"200": {"description": "Replaced"}, "400": {"description": "Malformed", "content": ERROR}}}
    petstore["paths"]["/pets"]["get"].setdefault("parameters", []).append(  # a warning of the description
        {"name": "filter", "in": "query", "content": {"application/json": {"schema": {"type": "object"}}}})
    suite = tmp_path / "suite"
    suite.mkdir()
    (suite / "conftest.py").write_text(CONFTEST)
    (suite / "test_suite.py").write_text(TESTS)
    report = tmp_path / "coverage.json"
    environment = dict(os.environ, VARNITEL_TEST_OUTPUT=str(report), VARNITEL_TEST_DOCUMENT=json.dumps(petstore))
    environment.pop("_VARNITEL_XDIST", None)
    completed = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-rfE", "--tb=short", "-p", "no:cacheprovider", "-c", os.devnull,
         "-W", "error::varnitel.CoverageWarning", *options, str(suite)],
        cwd=suite, env=environment, capture_output=True, text=True, timeout=120)
    output = completed.stdout + completed.stderr
    assert completed.returncode == 1, output
    failed = sorted(line.split(" - ")[0] for line in output.splitlines() if line.startswith("FAILED "))
    assert failed == [f"FAILED test_suite.py::{name}" for name in (
        "test_malformed_json", "test_malformed_json_answered_by_flask", "test_nope",
        "test_wrong_media_type_by_mistake")], output
    assert "4 failed, 4 passed" in output, output
    nope, malformed, answered, mistake = lines_of(TESTS, "test_nope", "test_malformed_json",
                                                  "test_malformed_json_answered_by_flask",
                                                  "test_wrong_media_type_by_mistake")
    # The test marked to send that body on purpose, before it, silenced nothing.
    assert f"test_suite.py:{mistake}: in test_wrong_media_type_by_mistake\n" in output, output
    assert f'test_suite.py:{nope}: in test_nope\n    client.get("/nope/1")\n' in output, output
    assert f"varnitel_community.CoverageWarning: {NOPE}\n" in output, output
    assert f"test_suite.py:{malformed}: in test_malformed_json\n" in output, output
    assert ("varnitel_community.CoverageWarning: The request body of POST /pets cannot be read as application/json "
            f"(JSON: key must be a string at line 1 column 2): {UNREAD}\n") in output, output
    assert f"test_suite.py:{answered}: in test_malformed_json_answered_by_flask\n" in output, output
    assert ("varnitel_community.CoverageWarning: The request body of PUT /pets/{petId} cannot be read as "
            f"application/json (JSON: key must be a string at line 1 column 2): {UNREAD}\n"
            f"E   CoverageWarning: A response body of PUT /pets/{{petId}} sent as {HTML} is of no media type the "
            f"response 400 declares (application/json): {UNCHECKED}\n") in output, output
    assert "error" not in output.splitlines()[-1], output
    operations = {(o["method"], o["path"]): o for o in json.loads(report.read_text())["operations"]}
    assert operations["GET", "/pets/{petId}"]["hits"] == 305
    assert operations["POST", "/pets"]["hits"] == 4
    assert operations["PUT", "/pets/{petId}"]["hits"] == 2
