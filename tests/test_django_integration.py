"""The Django integration through Django's own Client and AsyncClient, with
minimal settings made here."""

import asyncio
import json
from types import SimpleNamespace

import django
import pytest
from django.conf import settings
from django.http import HttpResponse, JsonResponse
from django.urls import path

from varnitel import CoverageMap


def list_pets(request):
    if request.method == "POST":
        return JsonResponse({"id": 3, **json.loads(request.body)}, status=201)
    return JsonResponse([{"id": 1, "name": "Rex"}], safe=False)


def show_pet(request, pet_id):
    return JsonResponse({"id": pet_id, "name": "Rex"})


urlpatterns = [path("pets", list_pets), path("pets/<int:pet_id>", show_pet)]

if not settings.configured:
    settings.configure(
        ROOT_URLCONF=__name__,
        ALLOWED_HOSTS=["testserver"],
        SECRET_KEY="varnitel-tests",
        MIDDLEWARE=[],
        INSTALLED_APPS=[],
        DATABASES={},
    )
    django.setup()

from django.test import AsyncClient, Client  # noqa: E402  (needs the settings)


def test_client_records_each_request(buffered):
    client = Client()
    assert buffered.django.track_client(client) is client
    assert type(client.get).__name__ == "MethodWrapper"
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
    assert type(client.get).__name__ == "AsyncMethodWrapper"
    assert client.get.__name__ == "get"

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
    async def get(self, *args, **kwargs):
        try:
            await Step()
        except KeyError:
            return fake_response(418)
        return fake_response()


def test_thrown_exception_caught_by_the_coroutine_still_records(buffered):
    client = buffered.django.track_client(ThrowingClient())
    awaitable = client.get("/pets")
    assert type(awaitable).__name__ == "AsyncMethodCallAwaitable"
    assert awaitable.__await__() is awaitable
    assert awaitable.send(None) == "step"
    with pytest.raises(StopIteration) as stopped:
        awaitable.throw(KeyError("stop"))
    assert stopped.value.value.status_code == 418
    (entry,) = buffered.drain_interactions()
    assert entry["status_code"] == 418


def test_response_without_the_request_attribute(buffered):
    class Bare(Client):
        def get(self, *args, **kwargs):
            return HttpResponse("x")

    client = buffered.django.track_client(Bare())
    with pytest.raises(AttributeError):
        client.get("/pets")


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
