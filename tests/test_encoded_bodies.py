"""Bodies in a Content-Encoding, bodies past the bound, bodies that cannot
be read as their media type says, and header values given as bytes, through
every client and `record()`: each counts as the same exchanges given to
`record()` decoded, and what goes unchecked is said once."""

import asyncio
import gzip
import json
import warnings
import zlib

import flask
import httpx
import pytest
import requests
from django_site import routes  # configures Django: first

from django.http import HttpResponse, JsonResponse
from django.test import Client
from django.test.utils import override_settings
from django.urls import path

from conftest import coverage_counts, direct_counts, plain_request, plain_response, run_isolated
from varnitel import CoverageMap, CoverageWarning

# Long enough for Django's GZipMiddleware, which leaves short bodies alone.
VALID = json.dumps([{"id": i, "name": "Rex"} for i in range(20)]).encode()
INVALID = json.dumps([{"id": "one"}] * 20).encode()
PET = b'{"name": "Rex"}'
CREATED = b'{"id": 3, "name": "Rex"}'
JSON = {"Content-Type": "application/json"}
GZIP = {"Content-Encoding": "gzip"}


def pets_body(query):
    return INVALID if "broken" in query else VALID


def created(body, encoding):
    body = gzip.decompress(body) if encoding == "gzip" else body
    return json.dumps({"id": 3, **json.loads(body)}).encode()


# --- the applications -------------------------------------------------------------


def flask_app():
    """The pets API; answers gzip where the client accepts it, as a gzip
    middleware (Flask-Compress) does, and reads a gzip request body."""
    app = flask.Flask("encoded")

    @app.get("/pets")
    def list_pets():
        return flask.Response(pets_body(flask.request.query_string.decode()), content_type="application/json")

    @app.post("/pets")
    def create_pet():
        body = created(flask.request.get_data(), flask.request.headers.get("Content-Encoding"))
        return flask.Response(body, 201, content_type="application/json")

    @app.after_request
    def compress(response):
        if "gzip" in flask.request.headers.get("Accept-Encoding", "") and response.direct_passthrough is False:
            response.set_data(gzip.compress(response.get_data()))
            response.headers["Content-Encoding"] = "gzip"
        return response

    return app


def django_pets(request):
    if request.method == "POST":
        return HttpResponse(created(request.body, request.headers.get("Content-Encoding")), status=201,
                            content_type="application/json")
    return HttpResponse(pets_body(request.META.get("QUERY_STRING", "")), content_type="application/json")


def django_token(request):
    return JsonResponse({})


urlpatterns = [path("pets", django_pets), path("token", django_token)]
use_routes = routes(__name__)


# --- the same exchanges through every path ------------------------------------------


# Each sends GET /pets, GET /pets?broken and a gzip POST /pets, every
# answer gzip, and gives the bodies the user read, decoded.


def by_record(coverage, base):
    for url, response in ((f"{base}/pets", VALID), (f"{base}/pets?broken", INVALID)):
        coverage.record(plain_request("GET", url), plain_response(200, body=gzip.compress(response),
                                                                  headers={**JSON, **GZIP}))
    coverage.record(plain_request("POST", f"{base}/pets", {**JSON, **GZIP}, gzip.compress(PET)),
                    plain_response(201, body=gzip.compress(CREATED), headers={**JSON, **GZIP}))
    return [VALID, INVALID, CREATED]


def by_flask(coverage, base):
    client = coverage.flask.track_client(flask_app().test_client())
    responses = [client.get(url, headers={"Accept-Encoding": "gzip"}) for url in ("/pets", "/pets?broken")]
    responses.append(client.post("/pets", data=gzip.compress(PET), headers={**JSON, **GZIP, "Accept-Encoding": "gzip"}))
    assert [r.headers["Content-Encoding"] for r in responses] == ["gzip"] * 3
    return [gzip.decompress(r.get_data()) for r in responses]


def by_django(coverage, base):
    client = coverage.django.track_client(Client())
    with override_settings(MIDDLEWARE=["django.middleware.gzip.GZipMiddleware"]):
        responses = [client.get(url, headers={"Accept-Encoding": "gzip"}) for url in ("/pets", "/pets?broken")]
        responses.append(client.post("/pets", data=gzip.compress(PET), content_type="application/json", headers=GZIP))
    assert [r.headers.get("Content-Encoding") for r in responses] == ["gzip", "gzip", None]  # too short to compress
    return [gzip.decompress(r.content) for r in responses[:2]] + [responses[2].content]


def by_httpx(transport):
    def send(coverage, base):
        with httpx.Client(transport=transport, base_url=base) as client:
            coverage.httpx.track_client(client)
            bodies = []
            for url in ("/pets", "/pets?broken"):
                with client.stream("GET", url) as response:  # read chunk by chunk, decoded
                    assert response.headers["Content-Encoding"] == "gzip"
                    bodies.append(b"".join(response.iter_bytes()))
            bodies.append(client.post("/pets", content=gzip.compress(PET), headers={**JSON, **GZIP}).content)
            return bodies

    return send


def httpx_mock_answer(request):
    # A response made from bytes: httpx decodes it when it is made.
    if request.method == "POST":
        body = created(request.content, request.headers.get("Content-Encoding"))
        return httpx.Response(201, content=gzip.compress(body), headers={**JSON, **GZIP})
    return httpx.Response(200, content=gzip.compress(pets_body(request.url.query.decode())), headers={**JSON, **GZIP})


def by_requests(coverage, base):
    with coverage.requests.track_session(requests.Session()) as session:
        responses = [session.get(base + url) for url in ("/pets?gzip", "/pets?gzip&broken")]
        responses.append(session.post(f"{base}/pets?gzip", data=gzip.compress(PET), headers={**JSON, **GZIP}))
    assert [r.headers["Content-Encoding"] for r in responses] == ["gzip"] * 3
    return [r.content for r in responses]


PATHS = {
    "record": by_record,
    "Flask test client": by_flask,
    "Django test client": by_django,
    "httpx WSGITransport": by_httpx(httpx.WSGITransport(flask_app())),
    "httpx MockTransport": by_httpx(httpx.MockTransport(httpx_mock_answer)),
    "requests": by_requests,
}


@pytest.mark.parametrize("way", PATHS)
def test_encoded_bodies_count_as_the_same_bodies_decoded(echoing, server, way):
    base = server if way == "requests" else "http://testserver"
    coverage = CoverageMap.from_dict(echoing)
    listed, broken, made = PATHS[way](coverage, base)
    assert made == CREATED
    exchanges = [("GET", f"{base}/pets", None, 200, listed), ("GET", f"{base}/pets?broken", None, 200, broken),
                 ("POST", f"{base}/pets", PET, 201, made)]
    counts = coverage_counts(coverage)  # any warning fails the test
    assert counts == direct_counts(echoing, exchanges)
    statistic, _ = counts
    assert statistic["response_keywords"]["reached"] > 0 and statistic["response_keywords"]["violated"] > 0
    assert statistic["keywords"]["positive"] > 0  # the request body's


@pytest.mark.parametrize("way", ["Flask test client", "requests"])
def test_a_worker_hands_over_what_its_controller_counts_alike(echoing, server, way):
    # A body the client decoded goes without its Content-Encoding; one as
    # sent goes with it, and the controller decodes it.
    base = server if way == "requests" else "http://testserver"
    worker = CoverageMap.from_dict(echoing, buffering=True)
    PATHS[way](worker, base)
    counted = coverage_counts(worker)
    entries = worker.drain_interactions()
    codings = [e["response_headers"].get("Content-Encoding") for e in entries]
    assert codings == ([None] * 3 if way == "requests" else ["gzip"] * 3)
    controller = CoverageMap.from_dict(echoing)
    for e in entries:
        controller.record(plain_request(e["method"], e["url"], e["headers"], e["body"]),
                          plain_response(e["status_code"], e["elapsed"], e["response_body"], e["response_headers"]))
    assert coverage_counts(controller) == counted


# --- what cannot be checked is said ------------------------------------------------


def record_response(coverage, body, headers, times=1):
    for _ in range(times):
        coverage.record(plain_request("GET", "http://testserver/pets"), plain_response(200, body=body, headers=headers))


@pytest.mark.parametrize("encoding, body, said", [
    ("br", VALID, 'Content-Encoding "br", which cannot be decoded here'),
    ("gzip, zstd", gzip.compress(VALID), 'Content-Encoding "zstd", which cannot be decoded here'),
    ("gzip", gzip.compress(VALID)[:-9], 'Content-Encoding "gzip", but its bytes do not decode as such'),
], ids=["br", "gzip then zstd", "cut gzip"])  # gzip's bytes hold the time: no id of them
def test_a_coding_that_cannot_be_undone_leaves_the_body_unchecked(petstore, encoding, body, said):
    coverage = CoverageMap.from_dict(petstore)
    with pytest.warns(CoverageWarning, match=said) as caught:
        record_response(coverage, body, {**JSON, "Content-Encoding": encoding}, times=3)
        statistic, _ = coverage_counts(coverage)
    assert len(caught) == 1
    assert "the body is recorded as absent" in str(caught[0].message)
    assert (statistic["responses"]["seen"], statistic["response_keywords"]["reached"]) == (1, 0)


class DecodedAdapter(requests.adapters.BaseAdapter):
    """A transport that hands requests a response already decoded, as
    urllib3 does for the codings it knows (br with brotli installed)."""

    def send(self, request, **kwargs):
        response = requests.Response()
        response.status_code, response.request, response.url = 200, request, request.url
        response.headers.update({**JSON, "Content-Encoding": "br"})
        response._content = VALID
        return response

    def close(self):
        pass


CODED_MANY = """
import gzip, sys
from types import SimpleNamespace
from varnitel import CoverageMap

def peak():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))

content = {"application/json": {"schema": {"type": "array", "items": {"type": "integer", "minimum": 0}}}}
m = CoverageMap.from_dict({"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "paths": {"/x": {"post": {
    "requestBody": {"content": content}, "responses": {"200": {"description": "ok", "content": content}}}}}})
raw = b"[" + b"0," * 999_999 + b"0]"
sent = gzip.compress(gzip.compress(raw))  # a few hundred bytes
coded = {"Content-Type": "application/json", "Content-Encoding": "gzip, gzip"}
way, times = sys.argv[1], int(sys.argv[2])
if way == "Flask":
    import flask
    app = flask.Flask("coded")
    app.post("/x")(lambda: flask.Response(sent, headers=coded))
    client = m.flask.track_client(app.test_client())
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = peak()
for _ in range(times):
    if way == "Flask":
        client.post("/x", data=b"[1]", content_type="application/json")
    else:
        m.record(SimpleNamespace(method="POST", url="http://api.test/x", headers=coded, body=sent),
                 SimpleNamespace(status_code=200, elapsed=0.1, headers=coded, body=sent), 1.0)
m.statistic()
assert m.operation_report("POST", "/x")["hits"] == times
print(peak() - before)
"""


@pytest.mark.parametrize("way, times", [("record", 4), ("Flask", 16)])
def test_bodies_small_as_sent_and_large_undone_are_never_held_together(way, times):
    # Each body is a few hundred bytes as sent and 2 MB undone, its value
    # many times that: the exchanges peak as two do (the first leaves the
    # allocator's caches filled), not as all of them held at once (two
    # bodies of one exchange given to record(), or the bodies a tracked
    # client's batch waits for).
    two = int(run_isolated(CODED_MANY, way, "2"))
    many = int(run_isolated(CODED_MANY, way, str(times)))
    assert many < two * 1.15, (many, two)


def test_a_body_the_client_decoded_is_not_decoded_again(petstore):
    coverage = CoverageMap.from_dict(petstore)
    with coverage.requests.track_session(requests.Session()) as session:
        session.mount("http://", DecodedAdapter())
        session.get("http://testserver/pets")
    assert coverage_counts(coverage) == direct_counts(petstore, [("GET", "http://testserver/pets", None, 200, VALID)])


def bomb(size):
    """A gzip body of a few tens of KiB that inflates to `size` bytes."""
    compressor = zlib.compressobj(1, zlib.DEFLATED, 31)
    block = b" " * (1 << 20)
    parts = [compressor.compress(block) for _ in range(size >> 20)]
    return b"".join(parts) + compressor.compress(b" " * (size & ((1 << 20) - 1))) + compressor.flush()


LIMIT = 64 << 20


def streamed(chunks, headers):
    """A WSGI application answering every request with `chunks`."""

    def app(environ, start_response):
        start_response("200 OK", list({**JSON, **headers}.items()))
        return chunks

    return app


@pytest.mark.parametrize("chunks, headers, said", [
    ([bomb(LIMIT + 1)], GZIP, "is larger than 64 MiB once decoded"),
    ([b"[" + b" " * (1 << 20)] * 64 + [b"]"], {}, "is larger than 64 MiB: it is"),
])
def test_a_body_past_the_bound_is_absent_and_said(petstore, chunks, headers, said):
    coverage = CoverageMap.from_dict(petstore)
    with httpx.Client(transport=httpx.WSGITransport(streamed(chunks, headers))) as client:
        coverage.httpx.track_client(client)
        with pytest.warns(CoverageWarning, match=f"The response body of GET /pets {said}") as caught:
            for _ in range(2):
                with client.stream("GET", "http://testserver/pets") as response:
                    for _ in response.iter_bytes():
                        pass
    assert len(caught) == 1
    statistic, reports = coverage_counts(coverage)
    # The status counted, the content never reached.
    assert (statistic["responses"]["seen"], statistic["response_keywords"]["reached"]) == (1, 0)
    assert reports[0]["responses"][0]["hits"] == 2


def test_unreadable_and_undeclared_bodies_are_said_and_counted_as_record_does(echoing):
    app = flask.Flask("unreadable")

    @app.post("/pets")
    def create_pet():
        return flask.Response(b'{"id": 1, "name": ', 201, content_type="application/json")

    coverage = CoverageMap.from_dict(echoing)
    client = coverage.flask.track_client(app.test_client())
    with pytest.warns(CoverageWarning) as caught:
        for _ in range(2):
            client.post("/pets", data=b'{"name": "Rex"}', content_type="application/json")
            client.post("/pets", data=b"Rex", content_type="text/plain")
        counts = coverage_counts(coverage)
    direct = CoverageMap.from_dict(echoing)
    with pytest.warns(CoverageWarning):
        for _ in range(2):
            for body, content_type in ((b'{"name": "Rex"}', "application/json"), (b"Rex", "text/plain")):
                direct.record(plain_request("POST", "http://localhost/pets", {"Content-Type": content_type}, body),
                              plain_response(201, body=b'{"id": 1, "name": ', headers=JSON))
        assert counts == coverage_counts(direct)
    assert [str(w.message) for w in caught] == [
        "The response body of POST /pets cannot be read as application/json (JSON: EOF while parsing a value at "
        "line 1 column 18): it is counted as received, but none of its keywords are checked (said once for this "
        "operation)",
        "A request body of POST /pets sent as text/plain is of no media type the operation declares "
        "(application/json): it is checked against nothing (said once for this operation)",
    ]


@pytest.mark.parametrize("body, said", [
    (b'{"id": 1, "name": ', "JSON: EOF while parsing"),
    (b"[" * 200 + b"]" * 200, "JSON: recursion limit exceeded"),
])
def test_each_unreadable_json_is_said(petstore, body, said):
    coverage = CoverageMap.from_dict(petstore)
    with pytest.warns(CoverageWarning, match=f"cannot be read as application/json \\({said}"):
        record_response(coverage, body, JSON)
        coverage_counts(coverage)


def declaring(responses, request_body=None):
    """A description of GET, POST and PUT /pets: GET answers `responses`,
    POST and PUT take `request_body` and answer 201 without content."""
    operation = {"responses": responses}
    body = {} if request_body is None else {"requestBody": {"content": request_body}}
    created = {"201": {"description": "Created"}}
    return {"openapi": "3.0.3", "info": {"title": "t", "version": "1"},
            "paths": {"/pets": {"get": operation, "post": {**body, "responses": created},
                                "put": {**body, "responses": created}}}}


def swagger(parameters):
    return {"swagger": "2.0", "info": {"title": "t", "version": "1"}, "produces": ["application/json"],
            "paths": {"/pets": {"get": {"responses": {"200": {"description": "ok", "schema": {"type": "array"}}}},
                                "post": {"parameters": parameters, "responses": {"201": {"description": "ok"}}}}}}


ARRAY = {"application/json": {"schema": {"type": "array"}}}
HTML_PAGE = (200, b"<html>Sign in</html>", "text/html")
NOT_DECLARED = "is of no media type the response 200 declares (application/json): it is checked against nothing"
UNDECLARED_BODIES = [
    ("html where JSON is declared", declaring({"200": {"description": "ok", "content": ARRAY}}), "GET", None,
     HTML_PAGE, [f"A response body of GET /pets sent as text/html {NOT_DECLARED} (said once for this operation)"]),
    ("on the default response", declaring({"default": {"description": "error", "content": ARRAY}}), "GET", None,
     HTML_PAGE, ["A response body of GET /pets sent as text/html is of no media type the default response declares "
                 "(application/json): it is checked against nothing (said once for this operation)"]),
    ("without a Content-Type", declaring({"200": {"description": "ok", "content": ARRAY}}), "GET", None,
     (200, b"[]", None), [f"A response body of GET /pets sent without a Content-Type {NOT_DECLARED} (said once for "
                          "this operation)"]),
    ("of zero bytes", declaring({"200": {"description": "ok", "content": ARRAY}}), "GET", None,
     (200, b"", "text/html"), []),
    # A response that declares no content says nothing of its body.
    ("where no content is declared", declaring({"200": {"description": "ok"}}), "GET", None, HTML_PAGE, []),
    ("declared without a schema", declaring({"200": {"description": "ok", "content": {**ARRAY, "text/html": {}}}}),
     "GET", None, HTML_PAGE, []),
    ("in a declared range", declaring({"200": {"description": "ok", "content": {"text/*": {"schema": {}}}}}), "GET",
     None, HTML_PAGE, []),
    ("of Swagger 2.0", swagger([]), "GET", None, HTML_PAGE, []),
    ("a request body sent where none is declared", declaring({"200": {"description": "ok"}}), "GET",
     (b'{"name": "Rex"}', "application/json"), None,
     ["A request body of GET /pets sent as application/json was sent to an operation that declares no request "
      "body: it is checked against nothing (said once for this operation)"]),
    ("a request body where Swagger 2.0 declares none", swagger([]), "POST", (b"name=Rex", "text/plain"), None,
     ["A request body of POST /pets sent as text/plain was sent to an operation that declares no request body: it "
      "is checked against nothing (said once for this operation)"]),
    ("a request body of Swagger 2.0 form fields", swagger([{"name": "name", "in": "formData", "type": "string"}]),
     "POST", (b'{"name": "Rex"}', "application/json"), None, []),
    ("a request body declared without a schema", declaring({}, {**ARRAY, "application/octet-stream": {}}), "POST",
     (b"\x00\x01", "application/octet-stream"), None, []),
    ("a request body of none of them", declaring({}, {**ARRAY, "application/octet-stream": {}}), "POST",
     (b"name=Rex", "text/plain"), None,
     ["A request body of POST /pets sent as text/plain is of no media type the operation declares (application/json, "
      "application/octet-stream): it is checked against nothing (said once for this operation)"]),
    ("a request body in a declared range", declaring({}, {"text/*": {"schema": {"type": "string"}}}), "PUT",
     (b"Rex", "text/plain"), None, []),
]


@pytest.mark.parametrize("description, method, sent, answered, said",
                         [case[1:] for case in UNDECLARED_BODIES], ids=[case[0] for case in UNDECLARED_BODIES])
def test_bodies_of_media_types_not_declared_are_said_once(description, method, sent, answered, said):
    coverage = CoverageMap.from_dict(description)
    body, content_type = sent or (None, None)
    request = plain_request(method, "http://api.test/pets", {"Content-Type": content_type} if content_type else {}, body)
    status, response_body, response_type = answered or (201, None, None)
    response = plain_response(status, body=response_body, headers={"Content-Type": response_type} if response_type else {})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", CoverageWarning)
        for _ in range(2):
            coverage.record(request, response)
        coverage.statistic()
    assert [str(w.message) for w in caught] == said


# --- header values given as bytes ----------------------------------------------------


def with_token(petstore):
    token = {"name": "X-Token", "in": "header", "required": True, "schema": {"type": "string", "enum": ["abcé"]}}
    petstore["paths"]["/token"] = {"get": {"parameters": [token], "responses": {"200": {"description": "ok"}}}}
    return petstore


def token_parameters(coverage):
    _, reports = coverage_counts(coverage)
    return next(report["parameters"] for report in reports if report["path"] == "/token")


# --- more layers than the map undoes -------------------------------------------------

FIVE_LAYERS = {**JSON, "Content-Encoding": ", ".join(["gzip"] * 5)}
LAYERED = VALID
for _ in range(5):
    LAYERED = gzip.compress(LAYERED)


def five_layers(request, stream=False):
    # httpx undoes every layer; a response made from bytes is read, and
    # decoded, when it is made.
    if stream:
        return httpx.Response(200, stream=httpx.ByteStream(LAYERED), headers=FIVE_LAYERS)
    return httpx.Response(200, content=LAYERED, headers=FIVE_LAYERS)


def through_httpx(coverage, stream, read, asynchronous):
    transport = httpx.MockTransport(lambda request: five_layers(request, stream))
    url = "http://testserver/pets"
    if not asynchronous:
        with coverage.httpx.track_client(httpx.Client(transport=transport)) as client:
            if read == "get":
                return client.get(url).content
            with client.stream("GET", url) as response:
                return b"".join(response.iter_bytes())

    async def send():
        async with coverage.httpx.track_client(httpx.AsyncClient(transport=transport)) as client:
            if read == "get":
                return (await client.get(url)).content
            async with client.stream("GET", url) as response:
                return b"".join([chunk async for chunk in response.aiter_bytes()])

    return asyncio.run(send())


# A body the client decoded is taken as it is, whatever its header lists;
# the map itself undoes four layers at most, and says that that is why it
# leaves a body it reads as sent (a stream's) unchecked.
@pytest.mark.parametrize("stream", [False, True], ids=["made from bytes", "streamed"])
@pytest.mark.parametrize("read", ["get", "stream"])
@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_a_body_in_five_layers(petstore, stream, read, asynchronous):
    coverage = CoverageMap.from_dict(petstore)
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        assert through_httpx(coverage, stream, read, asynchronous) == VALID
        counts = coverage_counts(coverage)
    recorded = None if stream else VALID
    assert counts == direct_counts(petstore, [("GET", "http://testserver/pets", None, 200, recorded)])
    assert [str(w.message) for w in said] == ([
        'The response body of GET /pets has the Content-Encoding "gzip, gzip, gzip, gzip, gzip", more layers than '
        "the 4 undone here: the body is recorded as absent and its keywords are not checked (said once for this "
        "operation)"] if stream else [])


def test_a_decoded_body_given_with_its_five_layers_header_is_taken_as_it_is(petstore):
    coverage = CoverageMap.from_dict(petstore)
    coverage.record(plain_request("GET", "http://testserver/pets"), plain_response(200, body=VALID, headers=FIVE_LAYERS))
    response = httpx.Client(transport=httpx.MockTransport(five_layers)).get("http://testserver/pets")
    coverage.httpx.record(response.request, response)
    direct = direct_counts(petstore, [("GET", "http://testserver/pets", None, 200, VALID)] * 2)
    assert coverage_counts(coverage) == direct  # any warning fails the test


def test_bytes_header_values_are_read_as_latin1(petstore, server):
    # HTTP reads header bytes as Latin-1: b"abc\xe9" is "abcé".
    description = with_token(petstore)
    direct = CoverageMap.from_dict(description)
    direct.record(plain_request("GET", f"{server}/token", {"X-Token": "abcé"}), plain_response(404, body=b"{}"))
    by_requests = CoverageMap.from_dict(description)
    with by_requests.requests.track_session(requests.Session()) as session:
        session.get(f"{server}/token", headers={"X-Token": b"abc\xe9"})
    by_django = CoverageMap.from_dict(description)
    by_django.django.track_client(Client()).get("/token", headers={"X-Token": b"abc\xe9"})
    expected = token_parameters(direct)
    assert expected[0]["hits"] == 1
    assert token_parameters(by_requests) == expected
    assert token_parameters(by_django) == expected
