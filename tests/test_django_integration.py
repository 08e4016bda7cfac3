"""The Django integration through Django's own Client and AsyncClient and
Django REST framework's APIClient, as test suites use them: form posts,
streamed responses, redirects and every method that sends."""

import asyncio
import io
import json
import warnings
from types import SimpleNamespace

import pytest
from django_site import routes, send  # configures Django: first

from django.core.exceptions import ValidationError
from django.http import (
    FileResponse,
    HttpResponse,
    HttpResponseRedirect,
    JsonResponse,
    StreamingHttpResponse,
)
from django.template.backends.django import DjangoTemplates
from django.template.response import SimpleTemplateResponse
from django.test import AsyncClient, Client, RequestFactory, override_settings
from django.test.client import BOUNDARY, MULTIPART_CONTENT, encode_multipart
from django.urls import path
from rest_framework.decorators import api_view
from rest_framework.response import Response
from rest_framework.test import APIClient

from conftest import coverage_counts, plain_request, plain_response, recorded_directly
from varnitel import CoverageMap, CoverageWarning


def list_pets(request):
    if request.method == "POST":
        return JsonResponse({"id": 3, **json.loads(request.body)}, status=201)
    return JsonResponse([{"id": 1, "name": "Rex"}], safe=False)


def show_pet(request, pet_id):
    return JsonResponse({"id": pet_id, "name": "Rex"})


def create_user(request):
    # Reading the form consumes the request's stream, as views do.
    return JsonResponse({"name": request.POST["name"]}, status=201)


@api_view(["POST"])
def create_user_drf(request):
    return Response({"name": request.data["name"]}, status=201)


def chunks():
    yield b'[{"id": 1},'
    yield b' {"id": 2}]'


async def async_chunks():
    for chunk in chunks():
        yield chunk


EXPORTS = {
    "streaming": lambda request: StreamingHttpResponse(chunks(), content_type="application/json"),
    "async streaming": lambda request: StreamingHttpResponse(async_chunks(), content_type="application/json"),
    "file": lambda request: FileResponse(io.BytesIO(b"".join(chunks())), content_type="application/json"),
}


def export(request, kind):
    return EXPORTS[kind](request)


def moved(request):
    return HttpResponseRedirect("/new")


def arrived(request):
    return JsonResponse({"ok": True})


def anything(request):
    return JsonResponse({"method": request.method})


RELAY = {}  # the tracked client a relaying view sends through


def relay(request):
    return JsonResponse(json.loads(RELAY["client"].get("/new").content))


async def relay_async(request):
    return JsonResponse(json.loads((await RELAY["client"].get("/new")).content))


RAISED = []  # what the refusing view raised


class Halted(BaseException):
    """What a view raises that is no `Exception` (`pytest.fail()`)."""


def refuse(request):
    # Reads the body as views do, then refuses it.
    if request.content_type == "application/json":
        json.loads(request.body)
    else:
        request.POST["name"]
    RAISED.append(Halted("refused") if "halt" in request.GET else ValidationError("refused"))
    raise RAISED[-1]


urlpatterns = [
    path("b", refuse),
    path("pets", list_pets),
    path("pets/<int:pet_id>", show_pet),
    path("users", create_user),
    path("drf/users", create_user_drf),
    path("exports/<str:kind>", export),
    path("old", moved),
    path("new", arrived),
    path("anything", anything),
    path("relay", relay),
    path("relay/async", relay_async),
]
use_routes = routes(__name__)

CLIENTS = {"Client": Client, "AsyncClient": AsyncClient, "APIClient": APIClient}

NAME_FORM = {
    "required": True,
    "content": {
        "multipart/form-data": {
            "schema": {
                "type": "object",
                "required": ["name"],
                "properties": {"name": {"type": "string", "maxLength": 5}},
            }
        }
    },
}
MADE = {"201": {"description": "Made", "content": {"application/json": {"schema": {"type": "object"}}}}}
LIMIT = [{"name": "limit", "in": "query", "schema": {"type": "integer", "maximum": 100}}]

API = {
    "openapi": "3.0.3",
    "info": {"title": "Users", "version": "1"},
    "paths": {
        "/b": {"post": {"parameters": LIMIT + [{"name": "q", "in": "query", "schema": {"type": "integer"}}],
                        "requestBody": {"content": {**NAME_FORM["content"], "application/json": NAME_FORM["content"][
                            "multipart/form-data"]}},
                        "responses": MADE}},
        "/users": {"post": {"requestBody": NAME_FORM, "responses": MADE}},
        "/drf/users": {"post": {"requestBody": NAME_FORM, "responses": MADE}},
        "/exports/{kind}": {
            "get": {
                "parameters": [{"name": "kind", "in": "path", "required": True, "schema": {"type": "string"}}, *LIMIT],
                "responses": {
                    "200": {
                        "description": "Streamed",
                        "content": {"application/json": {"schema": {"type": "array", "maxItems": 1}}},
                    }
                },
            }
        },
        "/old": {"get": {"parameters": LIMIT, "responses": {"302": {"description": "Moved"}}}},
        "/new": {
            "get": {
                "responses": {
                    "200": {
                        "description": "Arrived",
                        "content": {
                            "application/json": {"schema": {"type": "object", "required": ["ok"]}}
                        },
                    }
                }
            }
        },
    },
}


def direct(exchanges):
    """A map given `exchanges`, (method, path, request headers, request
    body, status, response body) each, through `record()`."""
    return recorded_directly(
        API,
        [
            (plain_request(method, "http://testserver" + target, headers, body), plain_response(status, body=answer))
            for method, target, headers, body, status, answer in exchanges
        ],
    )


def read_stream(response):
    if not response.is_async:
        return b"".join(response.streaming_content)

    async def collect():
        return b"".join([chunk async for chunk in response.streaming_content])

    return asyncio.run(collect())


@pytest.mark.parametrize(
    "kind, target", [("Client", "/users"), ("AsyncClient", "/users"), ("APIClient", "/drf/users"), ("Client", "/drf/users")]
)
def test_form_posts_read_by_the_view_count_the_sent_form(kind, target):
    # The default encoding of every Django test client is multipart; once
    # the view has read the form, Django refuses the request's body.
    tracked = CoverageMap.from_dict(API)
    client = tracked.django.track_client(CLIENTS[kind]())
    exchanges = []
    for name in ("Kit", "Kitty-cat"):
        response = send(client, "post", target, {"name": name})
        assert (response.status_code, response.json()) == (201, {"name": name})
        form = encode_multipart(BOUNDARY, {"name": name})
        exchanges.append(("POST", target, {"Content-Type": MULTIPART_CONTENT}, form, 201, response.content))
    reference = direct(exchanges)
    assert reference.statistic()["keywords"]["negative"] > 0  # the long name broke maxLength
    assert coverage_counts(tracked) == coverage_counts(reference)


@pytest.mark.parametrize(
    "kind, export_kind",
    [
        ("Client", "streaming"),
        ("Client", "file"),
        ("APIClient", "file"),
        ("AsyncClient", "async streaming"),
        ("AsyncClient", "file"),
    ],
)
def test_streamed_responses_are_left_to_the_user(kind, export_kind):
    tracked = CoverageMap.from_dict(API)
    client = tracked.django.track_client(CLIENTS[kind]())
    exchanges = []
    for limit in (5, 500):
        target = f"/exports/{export_kind}?limit={limit}"
        response = send(client, "get", target)
        assert read_stream(response) == b'[{"id": 1}, {"id": 2}]'
        exchanges.append(("GET", target, {}, None, 200, None))
    assert coverage_counts(tracked) == coverage_counts(direct(exchanges))


@pytest.mark.parametrize("kind", CLIENTS)
def test_each_redirect_counts_once_at_its_own_operation(kind):
    tracked = CoverageMap.from_dict(API)
    client = tracked.django.track_client(CLIENTS[kind]())
    exchanges = []
    for limit in (5, 500):
        response = send(client, "get", f"/old?limit={limit}", follow=True)
        assert response.redirect_chain == [("/new", 302)]
        exchanges += [
            ("GET", f"/old?limit={limit}", {}, None, 302, None),
            ("GET", "/new", {}, None, 200, response.content),
        ]
    assert coverage_counts(tracked) == coverage_counts(direct(exchanges))


@pytest.mark.parametrize(("kind", "target"), [("Client", "/relay"), ("AsyncClient", "/relay/async")])
@pytest.mark.filterwarnings("ignore:Request GET /(new|relay).* matches no operation:varnitel.CoverageWarning")
def test_a_request_a_view_sends_through_the_tracked_client_counts_once(buffered, kind, target):
    client = buffered.django.track_client(CLIENTS[kind]())
    RELAY["client"] = client
    assert send(client, "get", target).json() == {"ok": True}
    seen = [entry["url"] for entry in buffered.drain_interactions()]
    assert seen == ["http://testserver/new", "http://testserver" + target]


@pytest.mark.parametrize("kind", CLIENTS)
@pytest.mark.filterwarnings("ignore:Request .* /anything matches no operation:varnitel.CoverageWarning")
def test_every_method_that_sends_records_once(buffered, kind):
    client = buffered.django.track_client(CLIENTS[kind]())
    calls = [(verb, (verb.upper(), "/anything")) for verb in ("get", "post", "put", "patch", "delete", "options")]
    calls += [("head", ("HEAD", "/anything")), ("trace", ("TRACE", "/anything"))]
    for verb, (method, target) in calls:
        send(client, verb, target)
    send(client, "generic", "PATCH", "/anything", b'{"a": 1}', "application/json")
    seen = [(entry["method"], entry["url"]) for entry in buffered.drain_interactions()]
    sent = [call[1] for call in calls] + [("PATCH", "/anything")]
    assert seen == [(method, "http://testserver" + target) for method, target in sent]


def test_client_records_each_request(buffered):
    client = Client()
    assert buffered.django.track_client(client) is client
    assert type(client.request).__name__ == "MethodWrapper"
    response = client.get("/pets", {"limit": "1"}, HTTP_X_TRACE_ID="t1")
    assert response.status_code == 200
    client.post("/pets", {"name": "Kit"}, content_type="application/json")

    get, post = buffered.drain_interactions()
    assert get["url"] == "http://testserver/pets?limit=1"
    assert get["headers"]["X-TRACE-ID"] == "t1"
    assert get["body"] is None
    assert json.loads(get["response_body"]) == [{"id": 1, "name": "Rex"}]
    assert get["response_headers"]["Content-Type"] == "application/json"
    assert get["elapsed"] > 0
    assert (post["status_code"], json.loads(post["body"])) == (201, {"name": "Kit"})
    assert post["headers"]["CONTENT-TYPE"] == "application/json"


def test_async_client_records_when_awaited(buffered):
    client = AsyncClient()
    buffered.django.track_client(client)
    assert type(client.request).__name__ == "AsyncMethodWrapper"
    assert client.request.__name__ == "request"

    async def run():
        return await client.get("/pets/4")

    response = asyncio.run(run())
    assert response.status_code == 200
    (entry,) = buffered.drain_interactions()
    assert entry["url"] == "http://testserver/pets/4"
    assert json.loads(entry["response_body"]) == {"id": 4, "name": "Rex"}
    assert entry["elapsed"] > 0


class Step:
    """An awaitable that yields once, so a test can drive the coroutine."""

    def __await__(self):
        yield "step"


def fake_response(status=200):
    request = SimpleNamespace(method="GET", path="/pets", META={"QUERY_STRING": ""}, body=b"")
    return SimpleNamespace(status_code=status, content=b"[]", headers={}, asgi_request=request)


class ThrowingClient(AsyncClient):
    async def request(self, **request):
        try:
            await Step()
        except KeyError:
            return fake_response(418)
        return fake_response()


def test_thrown_exception_caught_by_the_coroutine_still_records(buffered):
    client = buffered.django.track_client(ThrowingClient())
    awaitable = client.request()
    assert type(awaitable).__name__ == "AsyncMethodCallAwaitable"
    assert awaitable.__await__() is awaitable
    assert awaitable.send(None) == "step"
    with pytest.raises(StopIteration) as stopped:
        awaitable.throw(KeyError("stop"))
    assert stopped.value.value.status_code == 418
    (entry,) = buffered.drain_interactions()
    assert entry["status_code"] == 418


def test_what_cannot_be_recorded_is_warned_of_and_the_response_returned(buffered):
    class Bare(Client):
        def request(self, **request):
            return HttpResponse("x")

    client = buffered.django.track_client(Bare())
    with pytest.warns(CoverageWarning, match="^An interaction of a tracked client was not recorded: AttributeError"):
        response = client.get("/pets")
    assert response.content == b"x"
    assert buffered.drain_interactions() == []


def test_refusal(buffered):
    with pytest.raises(TypeError) as caught:
        buffered.django.track_client(object())
    assert str(caught.value) == (
        "Expected an instance of `django.test.Client`, `django.test.AsyncClient`, or their subclasses"
    )


def test_meta_reading_rules(buffered):
    meta = {
        "QUERY_STRING": "a=1",
        "HTTP_CONTENT_TYPE": "text/plain",
        "CONTENT_TYPE": "application/json",
        "HTTP_": "empty name",
        "SERVER_NAME": "testserver",
        "HTTP_X_NUMBER": 5,
        "wsgi.version": (1, 0),
    }
    request = SimpleNamespace(method="POST", path="/pets", META=meta, body=bytearray(b"{}"))
    buffered.django.record(request, elapsed=0.5)
    (entry,) = buffered.drain_interactions()
    assert entry["url"] == "http://testserver/pets?a=1"
    assert entry["headers"] == {"CONTENT-TYPE": "application/json", "": "empty name"}
    assert entry["body"] == b"{}"

    meta["QUERY_STRING"] = 7
    buffered.django.record(request)
    assert buffered.drain_interactions()[0]["url"] == "http://testserver/pets"

    del meta["QUERY_STRING"]
    with pytest.raises(KeyError):
        buffered.django.record(request)
    request.META["QUERY_STRING"] = ""
    request.body = "text"
    with pytest.raises(TypeError):
        buffered.django.record(request)


def test_body_reading_rules(buffered):
    # A body Django refuses is read from the payload the response's call
    # sent, and is absent where there is none to read.
    def refused():
        raise RuntimeError("You cannot access body after reading from request's data stream")

    class Request(SimpleNamespace):
        body = property(lambda self: refused())

    request = Request(method="POST", path="/pets", META={"QUERY_STRING": ""})
    sent = Client().post("/anything", {"name": "Kit"})
    unknown = SimpleNamespace(status_code=200, content=b"", headers={}, request={"wsgi.input": io.BytesIO(b"x")})
    with pytest.warns(CoverageWarning, match="^A request body of POST /pets sent without a Content-Type is of no"):
        for response in (sent, unknown, None):
            buffered.django.record(request, response)
    bodies = [entry["body"] for entry in buffered.drain_interactions()]
    assert bodies == [encode_multipart(BOUNDARY, {"name": "Kit"}), None, None]


@api_view(["GET"])
def drf_items(request):
    return Response([{"id": 1}, {"name": "no id"}])


TEMPLATES = DjangoTemplates({"NAME": "tests", "DIRS": [], "APP_DIRS": False, "OPTIONS": {}})


def template_items(request):
    template = TEMPLATES.from_string('[{"id": {{ id }}}, {"name": "{{ name }}"}]')
    return SimpleTemplateResponse(template, {"id": 1, "name": "no id"}, content_type="application/json")


ITEMS = {
    "openapi": "3.0.3",
    "info": {"title": "Items", "version": "1"},
    "paths": {"/items": {"get": {"responses": {"200": {"description": "ok", "content": {"application/json": {
        "schema": {"type": "array", "items": {"type": "object", "required": ["id"]}}}}}}}}},
}


# A unit test that calls the view gets the response unrendered: it counts
# as it would rendered, and is left unrendered, its headers as they were.
@pytest.mark.parametrize("view", [drf_items, template_items], ids=["REST framework", "template"])
def test_a_response_not_rendered_yet_counts_as_rendered(view):
    unrendered, rendered = CoverageMap.from_dict(ITEMS), CoverageMap.from_dict(ITEMS)
    request = RequestFactory().get("/items?limit=1")
    response = view(request)
    headers = dict(response.headers)
    unrendered.django.record(request, response, 1.0)
    assert not response.is_rendered
    assert dict(response.headers) == headers
    response.render()
    rendered.django.record(request, response, 1.0)
    counts = coverage_counts(unrendered)
    assert counts == coverage_counts(rendered)
    assert counts[0]["response_keywords"]["violated"] == 1  # the body was checked


def test_a_response_that_cannot_be_rendered_counts_without_a_body():
    m = CoverageMap.from_dict(ITEMS)
    request = RequestFactory().get("/items")
    with pytest.warns(CoverageWarning) as said:
        m.django.record(request, Response([{"id": 1}]))
    assert [str(w.message) for w in said] == [
        "The response of GET /items cannot be rendered (AssertionError: .accepted_renderer not set on Response): "
        "it is recorded without its body"]
    reference = recorded_directly(ITEMS, [(plain_request("GET", "http://testserver/items"),
                                           plain_response(200, body=None))])
    assert coverage_counts(m) == coverage_counts(reference)


@pytest.fixture
def settings_for():
    """Overrides Django's settings until the test ends."""
    overrides = []
    yield lambda **changed: overrides.append(override_settings(**changed)) or overrides[-1].enable()
    for each in reversed(overrides):
        each.disable()


def frames(traceback):
    names = []
    while traceback is not None:
        names.append(traceback.tb_frame.f_code.co_name)
        traceback = traceback.tb_next
    return names


# A test that expects the view's exception gets it, the same object with
# the same traceback as without tracking, and the request counts with its
# parameters and body, without a response; so too where Django lets the
# exception out of its handler (DEBUG_PROPAGATE_EXCEPTIONS) before the
# client checks for it.
@pytest.mark.parametrize("propagate", [False, True], ids=["", "DEBUG_PROPAGATE_EXCEPTIONS"])
@pytest.mark.parametrize("kind, form", [("Client", False), ("Client", True), ("APIClient", True),
                                        ("AsyncClient", False), ("AsyncClient", True)])
def test_a_request_whose_view_raises_counts_without_a_response(kind, form, propagate, settings_for):
    settings_for(DEBUG_PROPAGATE_EXCEPTIONS=propagate)
    tracked = CoverageMap.from_dict(API)
    client = tracked.django.track_client(CLIENTS[kind]())
    if form:
        sent = {"data": {"name": "Kitty-cat"}}
        exchange = ({"Content-Type": MULTIPART_CONTENT}, encode_multipart(BOUNDARY, {"name": "Kitty-cat"}))
    else:
        sent = {"data": {"name": "Kitty-cat"}, "content_type": "application/json"}
        exchange = ({"Content-Type": "application/json"}, b'{"name": "Kitty-cat"}')
    seen = []
    for each in (CLIENTS[kind](), client):
        with pytest.raises(ValidationError) as raised:
            send(each, "post", "/b?q=1&limit=500", **sent)
        assert raised.value is RAISED[-1]
        seen.append(frames(raised.value.__traceback__))
    assert seen[0] == seen[1] and seen[0][-1] == "refuse"
    reference = recorded_directly(API, [(plain_request("POST", "http://testserver/b?q=1&limit=500", *exchange), None)])
    counts = coverage_counts(tracked)
    assert counts == coverage_counts(reference)
    # The body was read: the name broke its maxLength, as the limit its maximum.
    assert counts[0]["operations"]["seen"] == 1 and counts[0]["keywords"]["negative"] > 1


# The client hands the view the path decoded; an escaped "?", "#" or "%"
# is a character of the path, not the start of a query, a fragment or
# another escape.
@pytest.mark.parametrize("kind", CLIENTS)
def test_an_escaped_character_of_the_path_is_recorded_as_sent(petstore, kind):
    tracked = CoverageMap.from_dict(petstore)
    client = tracked.django.track_client(CLIENTS[kind]())
    exchanges = []
    for path in ("/pets/5%3Fx=1", "/pets/5%23x", "/pets/5%25"):
        response = send(client, "get", path)
        exchanges.append((plain_request("GET", "http://testserver" + path),
                          plain_response(response.status_code, body=response.content,
                                         headers={"Content-Type": response["Content-Type"]})))
    assert coverage_counts(tracked) == coverage_counts(recorded_directly(petstore, exchanges))
    assert tracked.operation_report("GET", "/pets/{petId}")["parameters"][0]["keywords"][0]["invalid"] == 3


# WSGI hands the view's request its query as bytes read as Latin-1, ASGI
# as text decoded from UTF-8: either way the value is the one the view reads.
@pytest.mark.parametrize("kind", CLIENTS)
def test_a_query_written_past_ascii_counts_as_the_view_reads_it(kind):
    operation = {"get": {"parameters": [{"name": "q", "in": "query", "schema": {"enum": ["caf\u00e9"]}}],
                         "responses": {"200": {"description": "Any"}}}}
    coverage = CoverageMap.from_dict({"openapi": "3.0.3", "info": {"title": "Any", "version": "1"},
                                      "paths": {"/anything": operation}})
    send(coverage.django.track_client(CLIENTS[kind]()), "get", "/anything?q=caf\u00e9")
    (keyword,) = coverage.operation_reports()[0]["parameters"][0]["keywords"]
    assert (keyword["valid"], keyword["invalid"]) == (1, 0)


# A tracked AsyncClient's calls are coroutines to asyncio, as untracked
# ones are: `asyncio.run`, `gather` and `create_task` take `generic()`
# itself, not only the verbs that await it.
def test_a_tracked_async_clients_calls_run_as_tasks(petstore):
    tracked = CoverageMap.from_dict(petstore)
    client = tracked.django.track_client(AsyncClient())

    async def gathered():
        return await asyncio.gather(asyncio.create_task(client.generic("GET", "/pets/1")),
                                    client.generic("GET", "/pets/2"))

    assert asyncio.run(client.generic("GET", "/pets/3")).status_code == 200
    assert [response.status_code for response in asyncio.run(gathered())] == [200, 200]
    assert tracked.operation_report("GET", "/pets/{petId}")["hits"] == 3

    async def thrown():  # the three-argument throw() a coroutine takes too
        call = client.generic("GET", "/pets/4")
        call.send(None)
        with pytest.raises(ValueError, match="^x$"):
            call.throw(ValueError, ValueError("x"), None)
        await asyncio.sleep(0.1)

    asyncio.run(thrown())


# What is no `Exception` passes Django's handler by: the request counts all
# the same.
@pytest.mark.parametrize("kind", ["Client", "AsyncClient"])
def test_a_request_whose_view_raises_no_exception_counts_too(kind):
    tracked = CoverageMap.from_dict(API)
    client = tracked.django.track_client(CLIENTS[kind]())
    with pytest.raises(Halted) as raised:
        send(client, "post", "/b?q=1&halt", data={"name": "Kitty-cat"}, content_type="application/json")
    assert raised.value is RAISED[-1]
    reference = recorded_directly(API, [(plain_request("POST", "http://testserver/b?q=1&halt",
                                                       {"Content-Type": "application/json"},
                                                       b'{"name": "Kitty-cat"}'), None)])
    assert coverage_counts(tracked) == coverage_counts(reference)


@pytest.mark.parametrize("kind", ["Client", "AsyncClient"])
@pytest.mark.parametrize("propagate", [False, True], ids=["", "DEBUG_PROPAGATE_EXCEPTIONS"])
def test_under_an_error_filter_the_warning_comes_with_the_views_exception(kind, propagate, settings_for):
    settings_for(DEBUG_PROPAGATE_EXCEPTIONS=propagate)
    client = CoverageMap.from_dict({"openapi": "3.0.3", "info": {"title": "t", "version": "1"}, "paths": {}})
    client = client.django.track_client(CLIENTS[kind]())
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        with pytest.raises(CoverageWarning, match="^Request POST /b matches no operation") as raised:
            send(client, "post", "/b", {"name": "Kit"})
    assert raised.value.__context__ is RAISED[-1]
