"""The httpx integration: a Client and an AsyncClient against a live server
on 127.0.0.1, through mock transports, respx, pytest-httpx and an ASGI
application, and the hooks and awaitables on their own."""

import asyncio
import collections
import gc
import io
import itertools
import json
import sys
import socket
import time
import traceback
import warnings
from urllib.parse import parse_qs

import httpx
import pytest
import respx

from conftest import PETS, coverage_counts, direct_counts, plain_request, plain_response, recorded_directly
from varnitel import CoverageMap, CoverageWarning

VALID, INVALID = json.dumps(PETS).encode(), b'[{"id": "one"}]'


def test_client_records_every_response(buffered, server):
    with httpx.Client() as client:
        assert buffered.httpx.track_client(client) is client
        assert [type(h).__name__ for h in client.event_hooks["response"]] == ["SyncResponseHook"]
        client.get(f"{server}/pets", params={"limit": 2})
        client.post(f"{server}/pets", json={"name": "Kit"})
    get, post = buffered.drain_interactions()
    assert get["url"] == f"{server}/pets?limit=2"
    assert json.loads(get["response_body"])[1]["name"] == "Tom"
    assert get["elapsed"] > 0
    assert get["headers"]["host"] == server.removeprefix("http://")
    assert (post["method"], post["status_code"], json.loads(post["body"])) == ("POST", 201, {"name": "Kit"})


def test_async_client_records_once_the_body_is_read(buffered, server):
    async def run():
        async with httpx.AsyncClient() as client:
            buffered.httpx.track_client(client)
            assert [type(h).__name__ for h in client.event_hooks["response"]] == ["AsyncResponseHook"]
            response = await client.get(f"{server}/pets/1")
            return response

    response = asyncio.run(run())
    (entry,) = buffered.drain_interactions()
    assert (entry["status_code"], entry["response_body"]) == (200, response.content)
    assert entry["elapsed"] > 0
    assert entry["url"] == f"{server}/pets/1"


def test_async_response_hook_factory_serves_async_clients(buffered, server):
    hook = buffered.httpx.async_response_hook()
    assert type(hook).__name__ == "AsyncResponseHook"
    assert type(buffered.httpx.response_hook()).__name__ == "SyncResponseHook"

    async def run():
        async with httpx.AsyncClient(event_hooks={"response": [hook]}) as client:
            await client.get(f"{server}/pets")

    asyncio.run(run())
    assert len(buffered.drain_interactions()) == 1


def test_awaitable_records_once_and_gives_its_result(buffered, server):
    with httpx.Client() as client:
        response = client.get(f"{server}/pets")
    awaitable_type = type(buffered.httpx.async_response_hook()(response))
    made = awaitable_type(buffered, response.request, response, 42)

    async def run():
        return await made

    assert asyncio.run(run()) == 42
    assert made.__next__() is made
    (entry,) = buffered.drain_interactions()
    assert entry["response_body"] == response.content and entry["elapsed"] > 0


def test_tracking_twice_records_twice_and_missing_entry_is_created(buffered, server):
    with httpx.Client() as client:
        client.event_hooks = {"request": []}
        buffered.httpx.track_client(client)
        buffered.httpx.track_client(client)
        client.get(f"{server}/pets")
    assert len(buffered.drain_interactions()) == 2


def tuple_hooks_client():
    client = httpx.Client()
    client.event_hooks["response"] = (print,)  # httpx itself would have made a list
    return client


@pytest.mark.parametrize(
    "make, message",
    [
        (object, "Expected a `Client` or `AsyncClient` instance from `httpx2` or `httpx`"),
        (tuple_hooks_client, "Client response hooks must be a list"),
    ],
)
def test_track_client_refusals(buffered, make, message):
    client = make()
    with pytest.raises(TypeError) as caught:
        buffered.httpx.track_client(client)
    assert str(caught.value) == message
    getattr(client, "close", lambda: None)()


def test_without_httpx_installed_the_refusal_is_a_type_error(buffered, monkeypatch):
    with httpx.Client() as client:
        monkeypatch.setitem(sys.modules, "httpx", None)
        monkeypatch.setitem(sys.modules, "httpx2", None)
        with pytest.raises(TypeError, match="from `httpx2` or `httpx`"):
            buffered.httpx.track_client(client)


def test_record_by_hand(buffered, server):
    with httpx.Client() as client:
        response = client.get(f"{server}/pets")
    buffered.httpx.record(response.request)
    buffered.httpx.record(response.request, response, 3.5)
    without, with_response = buffered.drain_interactions()
    assert without["status_code"] is None
    assert with_response["timestamp"] == 3.5 and with_response["status_code"] == 200


def test_open_response_records_no_body(buffered):
    class OpenResponse:
        status_code = 204
        is_closed = False
        headers = {}

        @property
        def elapsed(self):
            raise AssertionError("elapsed is not read while open")

        content = elapsed

    request = httpx.Request("GET", "http://api.test/pets")
    awaitable = type(buffered.httpx.async_response_hook()(httpx.Response(200, request=request)))
    with pytest.raises(StopIteration):
        awaitable(buffered, request, OpenResponse(), None).__next__()
    (entry,) = buffered.drain_interactions()
    assert (entry["status_code"], entry["elapsed"], entry["response_body"]) == (204, 0.0, None)


# --- the same exchanges through every way of sending them ---------------------

def tracked(coverage, use, asynchronous, **client_options):
    """`use(client)` with a tracked Client, or `await use(client)` with a
    tracked AsyncClient; `use` is a pair of the two. `coverage` may be a
    list of maps, each tracking the client, or None: not tracked."""
    sync_use, async_use = use
    maps = [] if coverage is None else coverage if isinstance(coverage, list) else [coverage]
    if not asynchronous:
        with httpx.Client(**client_options) as client:
            for each in maps:
                each.httpx.track_client(client)
            return sync_use(client)

    async def run():
        async with httpx.AsyncClient(**client_options) as client:
            for each in maps:
                each.httpx.track_client(client)
            return await async_use(client)

    return asyncio.run(run())


def sending(calls):
    """Sends each (method, url, options) and gives the responses, read."""

    def send(client):
        return [client.request(method, url, **options) for method, url, options in calls]

    async def send_async(client):
        return [await client.request(method, url, **options) for method, url, options in calls]

    return send, send_async


def pets_answer(query):
    return VALID if "broken" not in parse_qs(query, keep_blank_values=True) else INVALID


def mock_handler(request):
    return httpx.Response(200, json=json.loads(pets_answer(request.url.query.decode())))


def streaming_mock_handler(request):
    # A response made from a stream is not read when it is made.
    body = pets_answer(request.url.query.decode())
    return httpx.Response(200, headers={"Content-Type": "application/json"}, stream=ChunkStream(body[:4], body[4:]))


class ChunkStream(httpx.SyncByteStream, httpx.AsyncByteStream):
    def __init__(self, *chunks):
        self.chunks = chunks

    def __iter__(self):
        yield from self.chunks

    async def __aiter__(self):
        for chunk in self.chunks:
            yield chunk


async def asgi_app(scope, receive, send):
    body = pets_answer(scope["query_string"].decode())
    await send({"type": "http.response.start", "status": 200, "headers": [(b"content-type", b"application/json")]})
    await send({"type": "http.response.body", "body": body})


def wsgi_app(environ, start_response):
    start_response("200 OK", [("Content-Type", "application/json")])
    return [pets_answer(environ["QUERY_STRING"])]


def client_options(request, way, base):
    """What a suite sets up to send its requests `way`: the client's options."""
    if way == "MockTransport":
        return {"transport": httpx.MockTransport(mock_handler)}
    if way == "streaming MockTransport":
        return {"transport": httpx.MockTransport(streaming_mock_handler)}
    if way == "ASGITransport":
        return {"transport": httpx.ASGITransport(asgi_app)}
    if way == "WSGITransport":
        return {"transport": httpx.WSGITransport(wsgi_app)}
    if way == "respx":
        router = respx.mock(assert_all_called=False)
        router.get(f"{base}/pets", params={"broken": ""}).respond(200, json=json.loads(INVALID))
        router.get(f"{base}/pets").respond(200, json=PETS)
        router.start()
        request.addfinalizer(router.stop)
    if way == "pytest-httpx":
        httpx_mock = request.getfixturevalue("httpx_mock")
        httpx_mock.add_response(url=f"{base}/pets", json=PETS)
        httpx_mock.add_response(url=f"{base}/pets?broken=", json=json.loads(INVALID))
    return {}


WAYS = [
    pytest.param(way, asynchronous, id=f"{way}-{'AsyncClient' if asynchronous else 'Client'}")
    for way in ("server", "MockTransport", "streaming MockTransport", "respx", "pytest-httpx", "ASGITransport",
                "WSGITransport")
    for asynchronous in (False, True)
    if (way, asynchronous) not in (("ASGITransport", False), ("WSGITransport", True))
]


@pytest.mark.parametrize("way, asynchronous", WAYS)
def test_every_way_of_sending_counts_as_record_does(request, petstore, server, way, asynchronous):
    # Response bodies are checked whichever client and transport the suite
    # uses: an awaited request counts exactly as the synchronous one does,
    # and a mock's response that httpx never times records elapsed 0.0.
    base = server if way == "server" else "http://api.test"
    options = client_options(request, way, base)
    coverage = CoverageMap.from_dict(petstore, buffering=True)
    calls = [("GET", f"{base}/pets", {}), ("GET", f"{base}/pets?broken=", {})]
    responses = tracked(coverage, sending(calls), asynchronous, **options)
    assert [r.json() for r in responses] == [PETS, json.loads(INVALID)]
    exchanges = [("GET", str(r.request.url), None, 200, r.content) for r in responses]
    assert coverage_counts(coverage) == direct_counts(petstore, exchanges)
    entries = coverage.drain_interactions()
    assert [e["response_body"] for e in entries] == [r.content for r in responses]
    if way == "MockTransport":
        assert [e["elapsed"] for e in entries] == [0.0, 0.0]


def read_streams(base):
    """Streams three responses: one read to its end, an endless one left
    after its first chunk, one closed unread. Gives what was read and how
    long entering the endless stream took."""

    def sync_use(client):
        with client.stream("GET", f"{base}/pets") as response:
            whole = b"".join(response.iter_raw())
        started = time.monotonic()
        with client.stream("GET", f"{base}/pets?drip=endless") as response:
            entered = time.monotonic() - started
            first = next(response.iter_raw())
        with client.stream("GET", f"{base}/pets?broken"):
            pass
        return whole, first, entered

    async def async_use(client):
        async with client.stream("GET", f"{base}/pets") as response:
            whole = b"".join([chunk async for chunk in response.aiter_raw()])
        started = time.monotonic()
        async with client.stream("GET", f"{base}/pets?drip=endless") as response:
            entered = time.monotonic() - started
            first = await response.aiter_raw().__anext__()
        async with client.stream("GET", f"{base}/pets?broken"):
            pass
        return whole, first, entered

    return sync_use, async_use


@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_streams_are_never_read_ahead_of_the_user(petstore, server, asynchronous):
    # A stream's body is recorded once the client has read it to its end;
    # one closed before that is recorded as absent.
    coverage = CoverageMap.from_dict(petstore)
    whole, first, entered = tracked(coverage, read_streams(server), asynchronous)
    assert (whole, first[:1]) == (VALID, b"[")
    assert entered < 2
    exchanges = [("GET", f"{server}/pets", None, 200, VALID), ("GET", f"{server}/pets?drip=endless", None, 200, None),
                 ("GET", f"{server}/pets?broken", None, 200, None)]
    assert coverage_counts(coverage) == direct_counts(petstore, exchanges)


@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_compressed_bodies_are_recorded_decoded(petstore, server, asynchronous):
    coverage = CoverageMap.from_dict(petstore)
    calls = [("GET", f"{server}/pets?gzip", {}), ("GET", f"{server}/pets?gzip&broken", {})]
    responses = tracked(coverage, sending(calls), asynchronous)
    assert [r.headers["Content-Encoding"] for r in responses] == ["gzip", "gzip"]
    exchanges = [("GET", url, None, 200, body) for (_, url, _), body in zip(calls, (VALID, INVALID))]
    assert coverage_counts(coverage) == direct_counts(petstore, exchanges)


def generated(data):
    yield data[:3]
    yield data[3:]


async def generated_async(data):
    yield data[:3]
    yield data[3:]


@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_generated_request_bodies_are_absent(echoing, server, asynchronous):
    # A body sent from a generator cannot be read again.
    coverage = CoverageMap.from_dict(echoing)
    make = generated_async if asynchronous else generated
    calls = [("POST", f"{server}/pets", {"content": make(data), "headers": {"Content-Type": "application/json"}})
             for data in (b'{"name": "a"}', b'{"name": 5}')]
    responses = tracked(coverage, sending(calls), asynchronous)
    assert [r.json() for r in responses] == [{"id": 3, "name": "a"}, {"id": 3, "name": 5}]
    exchanges = [("POST", f"{server}/pets", None, 201, r.content) for r in responses]
    assert coverage_counts(coverage) == direct_counts(echoing, exchanges)


UPLOAD = {"openapi": "3.0.3", "info": {"title": "Upload", "version": "1"}, "paths": {"/upload": {"post": {
    "requestBody": {"content": {"multipart/form-data": {"schema": {
        "type": "object", "required": ["name"], "properties": {"name": {"type": "string", "maxLength": 3}}}}}},
    "responses": {"404": {"description": "None here"}}}}}}
FILE_FIELDS = {"bytes": lambda _: b"abc", "text": lambda _: "abc", "BytesIO": lambda _: io.BytesIO(b"abc"),
               "file on disk": lambda folder: (folder / "a.txt").open("rb")}


@pytest.mark.parametrize("field", FILE_FIELDS)
@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_a_multipart_body_held_in_memory_counts_on_a_transport_that_never_reads_it(server, tmp_path, field,
                                                                                  asynchronous):
    # The network transport sends a multipart body without reading it;
    # MockTransport reads it first. Fields held in memory count alike on
    # both; a file on disk is not read a second time.
    (tmp_path / "a.txt").write_bytes(b"abc")

    def sent(transport):
        coverage = CoverageMap.from_dict(UPLOAD)
        value = FILE_FIELDS[field](tmp_path)
        upload = {"data": {"name": "toolong"}, "files": {"f": ("a.txt", value)}}
        responses = tracked(coverage, sending([("POST", f"{server}/upload", upload)]), asynchronous,
                            **transport)
        if hasattr(value, "close"):
            value.close()
        assert responses[0].status_code == 404
        return coverage

    network = sent({})
    mocked = sent({"transport": httpx.MockTransport(lambda request: httpx.Response(404, json={}))})
    body_hits = network.operation_reports()[0]["parameters"][0]["hits"]
    if field == "file on disk":
        assert body_hits == 0
    else:
        assert body_hits == 1
        assert coverage_counts(network) == coverage_counts(mocked)


@pytest.mark.parametrize("status", [307, 308])
def test_a_redirect_that_sends_the_body_again_counts_it_at_each_hop(status):
    # httpx hands the hop the stream of the request before, unread.
    received = []

    async def app(scope, receive, send):
        body = b""
        while True:
            message = await receive()
            body += message.get("body", b"")
            if not message.get("more_body"):
                break
        received.append((scope["path"], body))
        moved = scope["path"] == "/old"
        headers = [(b"location", b"/new")] if moved else []
        await send({"type": "http.response.start", "status": status if moved else 200, "headers": headers})
        await send({"type": "http.response.body", "body": b""})

    schema = {"type": "object", "properties": {"name": {"type": "string", "maxLength": 3}}}
    operation = {"post": {"requestBody": {"content": {"application/json": {"schema": schema}}},
                          "responses": {"200": {"description": "Done"}, str(status): {"description": "Moved"}}}}
    description = {"openapi": "3.0.3", "info": {"title": "Moves", "version": "1"},
                   "paths": {"/old": operation, "/new": operation}}
    coverage = CoverageMap.from_dict(description)

    async def post(client):
        return await client.post("/old", json={"name": "Rexford"})

    tracked(coverage, (None, post), True, transport=httpx.ASGITransport(app=app), base_url="http://t",
            follow_redirects=True)
    assert [path for path, _ in received] == ["/old", "/new"]
    hops = [("POST", f"http://t{path}", body, status if path == "/old" else 200, None) for path, body in received]
    assert coverage_counts(coverage) == direct_counts(description, hops)


@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_a_request_that_cannot_be_recorded_still_gets_its_response(buffered, server, asynchronous):
    with pytest.warns(CoverageWarning, match="^An interaction of a tracked client was not recorded: ValueError: "
                                             "Invalid HTTP method: BREW"):
        (response,) = tracked(buffered, sending([("BREW", f"{server}/pets", {})]), asynchronous)
    assert response.status_code == 501
    assert buffered.drain_interactions() == []


def test_a_stream_never_closed_is_recorded_when_collected(buffered, server):
    with httpx.Client() as client:
        buffered.httpx.track_client(client)
        response = client.send(client.build_request("GET", f"{server}/pets"), stream=True)
        assert buffered.drain_interactions() == []
        del response
        gc.collect()
        (entry,) = buffered.drain_interactions()
    assert (entry["status_code"], entry["response_body"]) == (200, None)


def test_a_body_past_the_kept_limit_is_absent(buffered):
    chunk = b" " * (1 << 20)

    def handler(request):
        return httpx.Response(200, headers={"Content-Type": "application/json"}, stream=ChunkStream(*[chunk] * 65))

    with httpx.Client(transport=httpx.MockTransport(handler)) as client:
        buffered.httpx.track_client(client)
        with pytest.warns(CoverageWarning, match="The response body of GET /pets is larger than 64 MiB: it is"):
            assert len(client.get("http://api.test/pets").content) == 65 << 20
    (entry,) = buffered.drain_interactions()
    assert entry["response_body"] is None


def test_streams_left_open_keep_what_they_read_up_to_one_bound_together(petstore):
    # Five streams read far and left open pass what a map keeps of them (256
    # MiB): the fifth is recorded without its body, said once for the
    # operation, and the others, read whole later, keep theirs.
    padding, pads = b" " * (1 << 20), 56

    def body(pet):
        return b'{"id": %d, "name": "Rex"' % pet + padding * pads + b"}"

    def handler(request):
        pet = int(request.url.path.rsplit("/", 1)[1])
        chunks = [b'{"id": %d, "name": "Rex"' % pet, *[padding] * pads, b"}"]
        return httpx.Response(200, headers={"Content-Type": "application/json"}, stream=ChunkStream(*chunks))

    coverage = CoverageMap.from_dict(petstore)
    with httpx.Client(transport=httpx.MockTransport(handler)) as client:
        coverage.httpx.track_client(client)
        opened = {pet: client.send(client.build_request("GET", f"http://api.test/pets/{pet}"), stream=True)
                  for pet in range(1, 6)}
        reading = {pet: response.iter_bytes() for pet, response in opened.items()}
        for chunks in reading.values():
            collections.deque(itertools.islice(chunks, pads + 1), maxlen=0)
        with pytest.warns(CoverageWarning) as said:
            for pet, response in opened.items():
                collections.deque(reading[pet], maxlen=0)
                response.close()
            counts = coverage_counts(coverage)
    assert [str(warning.message) for warning in said] == [
        "A streamed response of GET /pets/{petId} is recorded without its body: the streamed responses left open "
        "kept more than 256 MiB of what the client read, together (said once for this operation)"
    ]
    exchanges = [
        (plain_request("GET", f"http://api.test/pets/{pet}"), plain_response(200, 0.0, body(pet) if pet < 5 else None))
        for pet in range(1, 6)
    ]
    assert counts == coverage_counts(recorded_directly(petstore, exchanges))


# --- an application that raises ------------------------------------------------

class Refused(Exception):
    """What the application raises; httpx's WSGITransport and ASGITransport
    pass it to the test, as a test client passes a view's."""


class Halted(BaseException):
    """What an application raises that is no `Exception` (`pytest.fail()`)."""


def refusing_apps(kind=Refused):
    """A WSGI and an ASGI application that raise Refused for a request with
    `refuse` in its query, once they have read its body (with `late`, once
    they have begun their answer's body; with `closing`, once they have
    sent it whole: the WSGI result's close() raises), and send /pets/1 on
    to /pets?refuse&limit=500; with the exceptions raised."""
    raised = []

    def refuse(path):
        raised.append(kind(path))
        raise raised[-1]

    def late(path):
        yield VALID[:1]
        refuse(path)

    class Closing(list):
        def close(self):
            refuse(self.path)

    def closing(path):
        body = Closing([VALID])
        body.path = path
        return body

    def answer(path, query):
        if "late" in parse_qs(query, keep_blank_values=True):
            return "200 OK", [("Content-Type", "application/json")], late(path)
        if "closing" in parse_qs(query, keep_blank_values=True):
            return "200 OK", [("Content-Type", "application/json")], closing(path)
        if "refuse" in parse_qs(query, keep_blank_values=True):
            refuse(path)
        if path == "/pets/1":
            return "302 Found", [("Location", "/pets?refuse&limit=500")], b""
        return "200 OK", [("Content-Type", "application/json")], VALID

    def wsgi(environ, start_response):
        environ["wsgi.input"].read()
        status, headers, body = answer(environ["PATH_INFO"], environ["QUERY_STRING"])
        start_response(status, headers)
        return [body] if isinstance(body, bytes) else body

    async def asgi(scope, receive, send):
        while (await receive()).get("more_body"):
            pass
        status, headers, body = answer(scope["path"], scope["query_string"].decode())
        await send({"type": "http.response.start", "status": int(status[:3]),
                    "headers": [(k.lower().encode(), v.encode()) for k, v in headers]})
        for chunk in [body] if isinstance(body, bytes) else body:
            await send({"type": "http.response.body", "body": chunk, "more_body": True})
        await send({"type": "http.response.body", "body": b""})
        if isinstance(body, Closing):
            body.close()

    return raised, {"WSGITransport": httpx.WSGITransport(app=wsgi), "ASGITransport": httpx.ASGITransport(app=asgi)}


def raising(calls):
    """Sends each (method, url, options), expecting it to raise: gives the
    exceptions, each with the names of its traceback's frames."""

    def frames(error):
        return error, [frame.name for frame in traceback.extract_tb(error.__traceback__)]

    def send(client):
        caught = []
        for method, url, options in calls:
            with pytest.raises(BaseException) as error:
                client.request(method, url, **options)
            caught.append(frames(error.value))
        return caught

    async def send_async(client):
        caught = []
        for method, url, options in calls:
            with pytest.raises(BaseException) as error:
                await client.request(method, url, **options)
            caught.append(frames(error.value))
        return caught

    return send, send_async


APPLICATIONS = [pytest.param("WSGITransport", False, id="WSGITransport-Client"),
                pytest.param("ASGITransport", True, id="ASGITransport-AsyncClient")]


class Passing(httpx.BaseTransport):
    """A transport of the user's that hands every request to another."""

    def __init__(self, inner):
        self.inner = inner

    def handle_request(self, request):
        return self.inner.handle_request(request)


class AsyncPassing(httpx.AsyncBaseTransport):
    def __init__(self, inner):
        self.inner = inner

    async def handle_async_request(self, request):
        return await self.inner.handle_async_request(request)


@pytest.mark.parametrize("wrapped", [False, True], ids=["own transport", "wrapped by the user's"])
@pytest.mark.parametrize("kind", [Refused, Halted], ids=["Exception", "BaseException"])
@pytest.mark.parametrize("transport, asynchronous", APPLICATIONS)
def test_a_request_whose_application_raises_counts_without_a_response(petstore, transport, asynchronous, kind,
                                                                      wrapped):
    # The test gets the application's exception as it would untracked, the
    # same object with the same traceback, and the request counts as
    # record() counts it without a response: its operation, parameters and
    # body, in each map that tracks the client, whether it raised before
    # its answer, while writing its body or once it was written (closing
    # it); a redirect followed to such a request counts its first hop with
    # its response. A transport of the user's around httpx's changes
    # nothing.
    raised, transports = refusing_apps(kind)
    if wrapped:
        transports = {name: (AsyncPassing if asynchronous else Passing)(inner) for name, inner in transports.items()}
    base = "http://api.test"
    calls = [("POST", f"{base}/pets?refuse", {"json": {"name": 5}}),
             ("GET", f"{base}/pets/1", {"follow_redirects": True}),
             ("POST", f"{base}/pets?late", {"json": {"name": 6}}),
             ("POST", f"{base}/pets?closing", {"json": {"name": 7}})]
    untracked = tracked(None, raising(calls), asynchronous, transport=transports[transport])
    maps = [CoverageMap.from_dict(petstore) for _ in range(2)]
    caught = tracked(maps, raising(calls), asynchronous, transport=transports[transport])
    assert [error for error, _ in caught] == raised[len(calls):]
    assert [names for _, names in caught] == [names for _, names in untracked]
    exchanges = [(plain_request("POST", f"{base}/pets?refuse", {"Content-Type": "application/json"}, b'{"name": 5}'),
                  None),
                 (plain_request("GET", f"{base}/pets/1"), plain_response(302, 0.0, None, {"Location": "/pets"})),
                 (plain_request("GET", f"{base}/pets?refuse&limit=500"), None),
                 (plain_request("POST", f"{base}/pets?late", {"Content-Type": "application/json"}, b'{"name": 6}'),
                  None),
                 (plain_request("POST", f"{base}/pets?closing", {"Content-Type": "application/json"},
                                b'{"name": 7}'), None)]
    expected = coverage_counts(recorded_directly(petstore, exchanges))
    assert [coverage_counts(coverage) for coverage in maps] == [expected, expected]
    # A warning an error filter raises for the recording takes the
    # application's exception's place, with that exception as its context,
    # at the call that sent the request.
    for way in ("refuse", "closing"):
        with warnings.catch_warnings():
            warnings.simplefilter("error", CoverageWarning)
            ((warned, _),) = tracked(maps[0], raising([("GET", f"{base}/{way}?{way}", {})]), asynchronous,
                                     transport=transports[transport])
        assert isinstance(warned, CoverageWarning) and f"GET /{way} matches no operation" in str(warned)
        assert warned.__context__ is raised[-1]


def test_starlette_testclient_counts_a_request_whose_application_raises_as_asgitransport_does(petstore):
    # Its transport runs the application in process, and streams the answer
    # it began, passing what the application raised on at the close.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # Starlette's advice to move to httpx2
        from starlette.testclient import TestClient
    raised, transports = refusing_apps()
    base = "http://api.test"
    calls = [("POST", f"{base}/pets?refuse", {"json": {"name": 5}}),
             ("POST", f"{base}/pets?late", {"json": {"name": 6}}),
             ("POST", f"{base}/pets?closing", {"json": {"name": 7}})]
    coverage = CoverageMap.from_dict(petstore)
    client = coverage.httpx.track_client(TestClient(transports["ASGITransport"].app, base_url=base))
    for method, url, options in calls:
        with pytest.raises(Refused) as error:
            client.request(method, url, **options)
        assert error.value is raised[-1]
    exchanges = [(plain_request("POST", url, {"Content-Type": "application/json"}, json.dumps(options["json"]).encode()),
                  None) for _, url, options in calls]
    assert coverage_counts(coverage) == coverage_counts(recorded_directly(petstore, exchanges))


class FailingClose(ChunkStream):
    """A body the client reads whole whose close() fails, as a server's
    connection that cannot be let go."""

    def close(self):
        raise ConnectionResetError("closing")

    async def aclose(self):
        raise ConnectionResetError("closing")


@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_a_stream_whose_close_raises_counts_at_the_call(petstore, asynchronous):
    # Its status and body count at the call that read them, and the failure
    # passes on; none of it waits for the collector, which the traceback
    # holding the response keeps away.
    def handler(request):
        return httpx.Response(200, headers={"Content-Type": "application/json"}, stream=FailingClose(INVALID))

    coverage = CoverageMap.from_dict(petstore)
    ((error, _),) = tracked(coverage, raising([("GET", "http://api.test/pets?limit=500", {})]), asynchronous,
                            transport=httpx.MockTransport(handler))
    assert type(error) is ConnectionResetError
    assert coverage_counts(coverage) == direct_counts(petstore, [
        ("GET", "http://api.test/pets?limit=500", None, 200, INVALID)])


def raise_for_status(response):
    response.raise_for_status()


async def raise_for_status_async(response):
    response.raise_for_status()


@pytest.mark.parametrize("streamed", [False, True], ids=["MockTransport", "streaming MockTransport"])
@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_a_hook_the_client_had_before_that_raises_leaves_the_exchange_counted(petstore, streamed, asynchronous):
    # httpx's own idiom, a response hook that raises for an error status,
    # set when the client is made, before it is tracked: the exchange
    # counts (its body unread, so absent) and the hook's exception passes on.
    def handler(request):
        if streamed:
            return httpx.Response(404, headers={"Content-Type": "application/json"}, stream=ChunkStream(b"{}"))
        return httpx.Response(404, json={})

    coverage = CoverageMap.from_dict(petstore)
    hook = raise_for_status_async if asynchronous else raise_for_status
    ((error, _),) = tracked(coverage, raising([("GET", "http://api.test/pets/7", {})]), asynchronous,
                            transport=httpx.MockTransport(handler), event_hooks={"response": [hook]})
    assert isinstance(error, httpx.HTTPStatusError)
    assert coverage_counts(coverage) == direct_counts(petstore, [("GET", "http://api.test/pets/7", None, 404, None)])


def refused_connection():
    """A port on 127.0.0.1 nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return {}, f"http://127.0.0.1:{port}"


def raising_mock():
    def handler(request):
        raise httpx.ConnectTimeout("no answer", request=request)

    return {"transport": httpx.MockTransport(handler)}, "http://api.test"


class OwnWSGITransport(httpx.WSGITransport):
    """A subclass that runs its application itself, not through its base."""

    def handle_request(self, request):
        environ = {"REQUEST_METHOD": request.method, "PATH_INFO": request.url.path,
                   "QUERY_STRING": request.url.query.decode(), "wsgi.input": io.BytesIO(request.read())}
        answered = []
        body = b"".join(self.app(environ, lambda status, headers, exc_info=None: answered.append(status)))
        return httpx.Response(int(answered[0][:3]), content=body)


def test_a_subclass_running_its_application_itself_counts_what_it_raised_on(petstore):
    raised, transports = refusing_apps()
    base = "http://api.test"
    coverage = CoverageMap.from_dict(petstore)
    ((error, _),) = tracked(coverage, raising([("POST", f"{base}/pets?refuse", {"json": {"name": 5}})]), False,
                            transport=OwnWSGITransport(app=transports["WSGITransport"].app))
    assert error is raised[-1]
    assert coverage_counts(coverage) == coverage_counts(recorded_directly(petstore, [
        (plain_request("POST", f"{base}/pets?refuse", {"Content-Type": "application/json"}, b'{"name": 5}'), None)]))


async def asynchronous_body():
    yield b"{}"


def synchronous_body():
    yield b"{}"


def failing_body():
    yield b"{"
    raise OSError("the body's source failed")


@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_what_fails_before_the_application_runs_counts_nothing(petstore, asynchronous):
    # httpx refuses a body of the other kind before any transport runs, and
    # WSGITransport a scheme it has no port for, or a body whose source
    # fails as it reads it whole: nothing reached the application, so
    # nothing counts and the failure passes on as it is, under an error
    # filter too, at a path the description lacks.
    raised, transports = refusing_apps()
    transport = transports["ASGITransport" if asynchronous else "WSGITransport"]
    body = synchronous_body if asynchronous else asynchronous_body
    calls = [("POST", "http://api.test/pets", {"content": body()}),
             ("POST", "http://api.test/unknown", {"content": body()})]
    if not asynchronous:
        calls += [("POST", "ftp://api.test/pets", {"json": {"name": 5}}),
                  ("POST", "http://api.test/unknown", {"content": failing_body()})]
    coverage = CoverageMap.from_dict(petstore)
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        caught = tracked(coverage, raising(calls), asynchronous, transport=transport)
    assert [type(error) for error, _ in caught] == [RuntimeError, RuntimeError, KeyError, OSError][:len(calls)]
    assert raised == [] and coverage.statistic()["operations"]["seen"] == 0


def test_a_websocket_session_of_starlettes_testclient_is_no_exchange(petstore):
    # Its handshake goes through the client as a request the transport
    # answers by raising, to hand the session over: it counts nothing and
    # says nothing, at a path the description has or lacks.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # Starlette's advice to move to httpx2
        from starlette.testclient import TestClient

    async def application(scope, receive, send):
        assert scope["type"] == "websocket"
        await receive()
        await send({"type": "websocket.accept"})
        await send({"type": "websocket.send", "text": scope["path"]})
        await send({"type": "websocket.close"})

    coverage = CoverageMap.from_dict(petstore)
    client = coverage.httpx.track_client(TestClient(application))
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        for path in ("/pets?limit=5", "/chat"):
            with client.websocket_connect(path) as session:
                assert session.receive_text() == path.partition("?")[0]
    assert coverage.statistic()["operations"]["seen"] == 0


@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_respx_passing_through_to_an_application_that_raises_counts_the_request(petstore, asynchronous):
    # respx's own mocker answers for the client's choice of transport; what
    # it passes through still reaches the application.
    raised, transports = refusing_apps()
    base = "http://api.test"
    calls = [("POST", f"{base}/pets?refuse", {"json": {"name": 5}})]
    coverage = CoverageMap.from_dict(petstore)
    with respx.mock(using="httpx", assert_all_called=False) as router:
        router.route().pass_through()
        ((error, _),) = tracked(coverage, raising(calls), asynchronous,
                                transport=transports["ASGITransport" if asynchronous else "WSGITransport"])
    assert error is raised[-1]
    assert coverage_counts(coverage) == coverage_counts(recorded_directly(petstore, [
        (plain_request("POST", f"{base}/pets?refuse", {"Content-Type": "application/json"}, b'{"name": 5}'), None)]))


@pytest.mark.parametrize("make", [refused_connection, raising_mock], ids=["connection refused", "MockTransport"])
@pytest.mark.parametrize("asynchronous", [False, True], ids=["Client", "AsyncClient"])
def test_a_request_that_reached_no_application_counts_nothing(petstore, make, asynchronous):
    # A transport that fails before any server answered (as requests'
    # adapters do) passes its failure on and counts nothing.
    options, base = make()
    coverage = CoverageMap.from_dict(petstore)
    ((error, _),) = tracked(coverage, raising([("POST", f"{base}/pets", {"json": {"name": 5}})]), asynchronous,
                            **options)
    assert isinstance(error, httpx.TransportError)
    assert coverage.statistic()["operations"]["seen"] == 0
