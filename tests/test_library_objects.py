"""Objects of requests, Django and httpx are read from where they keep their
parts, without running their Python code: header objects without walking
`items()`, httpx's URL without its `__str__`. What is recorded must equal
what that code gives (the same pairs given as a dict, the URL's text), and
where it fails, the same failure."""

from types import SimpleNamespace

import django_site  # noqa: F401  (Django's settings, once per process)
import httpx
import pytest
from django.http import HttpResponse
from django.http.response import ResponseHeaders
from django.utils.datastructures import CaseInsensitiveMapping
from requests import Request
from requests.structures import CaseInsensitiveDict

pytestmark = pytest.mark.filterwarnings("ignore::varnitel.CoverageWarning")


def requests_dict():
    headers = CaseInsensitiveDict({"Content-Type": "application/json", "X-Tag": "a", "X-Raw": b"caf\xe9"})
    headers["x-tag"] = "b"  # the later spelling stays, in the first place
    return headers


def django_headers():
    response = HttpResponse(b"{}", content_type="application/json")
    response["X-Tag"] = "a"
    response["x-tag"] = "b"
    response["X-Latin"] = "caf\u00e9"
    return response.headers


SAME = {
    "requests dict": requests_dict,
    "requests prepared": lambda: Request("POST", "http://localhost/pets", json={"a": 1}).prepare().headers,
    "requests bytes name": lambda: CaseInsensitiveDict({b"X-Bytes": "1", "Accept": "*/*"}),
    "django response": django_headers,
    "django mapping": lambda: CaseInsensitiveMapping({"Accept": "*/*", "X-B": "2"}),
    "httpx repeated": lambda: httpx.Headers([("Set-Cookie", "a=1"), ("X-A", "1"), ("set-cookie", "b=2")]),
    "httpx utf-8": lambda: httpx.Headers([("X-Name", "caf\u00e9".encode()), ("X-Plain", "1")]),
    "httpx latin-1": lambda: httpx.Headers([("X-Name", b"caf\xe9"), ("X-Other", "\u00e9".encode())]),
    "httpx given utf-8": lambda: httpx.Headers({"X-Name": "caf\u00e9"}, encoding="utf-8"),
    "httpx given latin-1": lambda: httpx.Headers({"X-Name": "caf\u00e9"}, encoding="iso-8859-1"),
    "httpx given alias": lambda: httpx.Headers({"X-Name": "caf\u00e9"}, encoding="latin-1"),
    "httpx name outside ASCII": lambda: httpx.Headers([(b"X-\xc3\x84", b"1"), (b"x-\xc3\xa4", b"2")]),
    "httpx empty": lambda: httpx.Headers(),
    "httpx request": lambda: httpx.Request("GET", "http://localhost/pets", headers={"X-A": "1"}).headers,
}


def recorded(coverage, headers):
    request = SimpleNamespace(method="GET", url="http://localhost/pets", headers=headers, body=None)
    response = SimpleNamespace(status_code=200, elapsed=0.0, headers=headers, body=b"[]")
    coverage.record(request, response)
    (entry,) = coverage.drain_interactions()
    return list(entry["headers"].items()), list(entry["response_headers"].items())


@pytest.mark.parametrize("make", SAME.values(), ids=SAME.keys())
def test_a_library_header_object_records_what_its_items_give(buffered, make):
    headers = make()
    walked = dict(headers.items())
    assert recorded(buffered, headers) == recorded(buffered, walked)


# The walk is what a tracked request spent most on: the classes themselves
# are read without it.
@pytest.mark.parametrize("cls, make", [(CaseInsensitiveDict, requests_dict), (ResponseHeaders, django_headers),
                                       (httpx.Headers, SAME["httpx repeated"])], ids=["requests", "django", "httpx"])
def test_the_classes_are_read_without_their_walk(buffered, monkeypatch, cls, make):
    headers = make()
    walked = dict(headers.items())
    expected = recorded(buffered, walked)

    def refused(self):
        raise AssertionError("walked")

    monkeypatch.setattr(cls, "items", refused)
    monkeypatch.setattr(cls, "__iter__", refused)
    assert recorded(buffered, headers) == expected


def reordered_store(headers):
    headers._store = {"other": value for value in headers._store.values()}
    return headers


def reordered_list(headers):
    headers._list = [(lower, raw, value) for raw, lower, value in headers._list]
    return headers


# Pairs kept otherwise than these readings expect (a release that changes
# the private layout) are read through `items()`.
@pytest.mark.parametrize("cls, make", [
    (CaseInsensitiveDict, lambda: reordered_store(CaseInsensitiveDict({"X-A": "1"}))),
    (httpx.Headers, lambda: reordered_list(httpx.Headers({"X-A": "1"}))),
], ids=["requests", "httpx"])
def test_a_layout_these_readings_do_not_know_is_walked(buffered, monkeypatch, cls, make):
    headers = make()
    monkeypatch.setattr(cls, "items", lambda self: {"X-Walked": "1"}.items())
    request_headers, _ = recorded(buffered, headers)
    assert [(name.lower(), value) for name, value in request_headers] == [("x-walked", "1")]


class OwnItems(CaseInsensitiveDict):
    def items(self):
        return [("X-Own", "1")]


class OwnHttpxItems(httpx.Headers):
    def items(self):
        return {"x-own": "1"}.items()


@pytest.mark.parametrize("headers", [OwnItems({"X-Kept": "0"}), OwnHttpxItems({"X-Kept": "0"})],
                         ids=["requests", "httpx"])
def test_a_subclass_is_read_through_its_own_items(buffered, headers):
    request_headers, _ = recorded(buffered, headers)
    assert [(name.lower(), value) for name, value in request_headers] == [("x-own", "1")]


def failure(coverage, headers):
    with pytest.raises(Exception) as raised:
        recorded(coverage, headers)
    return type(raised.value), str(raised.value)


# What the walk refuses is refused the same way.
REFUSED = {
    "requests number value": lambda: CaseInsensitiveDict({"X-N": 5}),
    "requests text subclass": lambda: CaseInsensitiveDict({"X-T": type("Text", (str,), {})("t")}),
    "httpx given ascii": lambda: httpx.Headers([("X-Name", "caf\u00e9".encode())], encoding="ascii"),
}


@pytest.mark.parametrize("make", REFUSED.values(), ids=REFUSED.keys())
def test_what_the_walk_refuses_is_refused_alike(buffered, make):
    try:
        walked = dict(make().items())
    except Exception as error:
        assert failure(buffered, make()) == (type(error), str(error))
    else:
        assert failure(buffered, make()) == failure(buffered, walked)


URLS = [
    "http://localhost/pets",
    "http://user:secret@example.com:8080/a%20b/caf\u00e9?q=1&r=&q=2#part",
    "http://[::1]:8000/pets?x=%2F",
    "https://example.com",
    "http://example.com/pets?",
    "http://example.com/pets#",
    "HTTP://Example.COM:80/Pets",
]


@pytest.mark.parametrize("url", URLS)
def test_an_httpx_url_records_as_its_text(buffered, monkeypatch, url):
    request = httpx.Request("GET", url)
    text = str(request.url)
    buffered.record(SimpleNamespace(method="GET", url=text, headers={}, body=None), None)
    (expected,) = buffered.drain_interactions()

    def refused(self):
        raise AssertionError("joined in Python")

    monkeypatch.setattr(type(request.url._uri_reference), "__str__", refused)
    buffered.httpx.record(request)
    (entry,) = buffered.drain_interactions()
    assert entry["url"] == expected["url"]
