"""The httpx integration: a Client and an AsyncClient against a live server
on 127.0.0.1, and the hooks and awaitables on their own."""

import asyncio
import json
import sys

import httpx
import pytest

from varnitel import CoverageMap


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


def test_async_client_records_when_the_hook_is_awaited(buffered, server):
    async def run():
        async with httpx.AsyncClient() as client:
            buffered.httpx.track_client(client)
            assert [type(h).__name__ for h in client.event_hooks["response"]] == ["AsyncResponseHook"]
            response = await client.get(f"{server}/pets/1")
            return response.status_code

    assert asyncio.run(run()) == 200
    (entry,) = buffered.drain_interactions()
    # The hook runs before httpx reads the body: the response is still open.
    assert (entry["status_code"], entry["elapsed"], entry["response_body"]) == (200, 0.0, None)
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
