"""The Flask conversion reads werkzeug's headers without their Python
iteration (the request's from the WSGI environ, the response's from its
list); what it records must equal what the walk of `items()` records.

Every request of the table goes through a tracked test client, and the same
request and response are then recorded again through stand-ins whose header
objects are subclasses of werkzeug's, which the conversion reads only
through `items()`. Both interactions must agree in every field."""

import io
from types import SimpleNamespace

import flask
import pytest
from werkzeug.datastructures import EnvironHeaders, Headers

from varnitel import CoverageMap

LARGE = b"x" * (1 << 20)

# The table's paths are the echo application's, no operation of the pets
# description: each is warned of when sent.
pytestmark = pytest.mark.filterwarnings("ignore:Request .* matches no operation:varnitel.CoverageWarning")


class WalkedEnvironHeaders(EnvironHeaders):
    """Read only through items(): a subclass is never read from the environ."""


class WalkedHeaders(Headers):
    """Read only through items()."""


@pytest.fixture
def app():
    app = flask.Flask("echo")

    @app.route("/<path:rest>", methods=["GET", "POST", "PUT", "DELETE"])
    def echo(rest):
        response = flask.jsonify({"path": rest, "form": flask.request.form.to_dict(flat=False)})
        response.headers.add("X-Single", "1")
        if rest.startswith("single"):
            return response
        # Repeated names, apart and in two spellings: which value stays and
        # where it stands is the rule of the dict that items() fill.
        response.headers.add("Set-Cookie", "a=1")
        response.headers.add("x-mixed", "lower")
        response.headers.add("Set-Cookie", "b=2")
        response.headers.add("X-Mixed", "upper")
        # A name given again after another spelling of it: the dict keeps
        # the second spelling's value, not the last one given.
        response.headers.add("x-single", "2")
        response.headers.add("X-Single", "3")
        return response

    return app


def walked_reading(response):
    """The same request and response, whose headers only items() can read."""
    request = response.request
    stand_in = SimpleNamespace(
        method=request.method,
        path=request.path,
        query_string=request.query_string,
        headers=WalkedEnvironHeaders(request.environ),
        environ=request.environ,
    )
    answer = SimpleNamespace(
        status_code=response.status_code,
        get_data=response.get_data,
        headers=WalkedHeaders(list(response.headers.items())),
    )
    return stand_in, answer


# (method, path, keyword arguments of the test client's open())
REQUESTS = [
    ("get", "/plain", {}),
    ("get", "/single/names", {}),
    ("post", "/single/form", {"data": {"a": "1"}}),
    ("get", "/caf%C3%A9/a%20b/%2F?q=%2F&x=%zz", {}),
    ("get", "/caf\u00e9/\u4e2d", {}),
    ("get", "/repeat?a=1&a=2&b=&a=3", {}),
    ("get", "/repeat", {"query_string": [("k", "1"), ("k", "2"), ("e", "")]}),
    ("get", "/headers", {"headers": [("X-Tag", "a"), ("X-Tag", "b"), ("x-tag", "c"), ("X-API2key", "k")]}),
    ("get", "/headers", {"headers": {"x_under_score": "u", "ACCEPT": "text/html", "X-Latin": "caf\u00e9"}}),
    ("get", "/cookies", {"headers": {"Cookie": "session=abc; theme=dark"}}),
    ("post", "/empty", {"data": b""}),
    ("post", "/large", {"data": LARGE, "content_type": "application/octet-stream"}),
    ("post", "/json", {"json": {"name": "Kit", "tags": ["a", "b"]}}),
    ("post", "/form", {"data": {"a": "1", "b": ["2", "3"]}}),
    ("post", "/multipart", {"data": {"f": (io.BytesIO(b"file body"), "f.txt"), "a": "1"}}),
    ("put", "/typed", {"data": "text", "content_type": "text/plain; charset=utf-8"}),
    ("delete", "/typed", {"environ_overrides": {"CONTENT_TYPE": "", "CONTENT_LENGTH": ""}}),
    # Keys werkzeug's view leaves out, and items only items() reads exactly.
    ("get", "/environ", {"environ_overrides": {"HTTP_CONTENT_TYPE": "x/y", "HTTP_CONTENT_LENGTH": "3"}}),
    ("get", "/environ", {"environ_overrides": {"HTTP_": "empty name", "HTTP_X__DOUBLE": "d"}}),
    ("get", "/environ", {"environ_overrides": {"HTTP_X_\u00c4": "non-ASCII name"}}),
    ("get", "/environ", {"environ_overrides": {"HTTP_X_NUMBER": 5}}),
    ("get", "/environ", {"environ_overrides": {"HTTP_X_SURROGATE": "\udcff", "HTTP_X_AFTER": "kept"}}),
    ("get", "/environ", {"environ_overrides": {"HTTP_X_TEXT": type("Text", (str,), {})("sub")}}),
]


@pytest.mark.parametrize("method, path, kwargs", REQUESTS, ids=[f"{m} {p}" for m, p, _ in REQUESTS])
def test_both_readings_record_the_same_interaction(petstore, app, method, path, kwargs):
    direct = CoverageMap.from_dict(petstore, buffering=True)
    walked = CoverageMap.from_dict(petstore, buffering=True)
    client = direct.flask.track_client(app.test_client())
    response = getattr(client, method)(path, **kwargs)
    walked.flask.record(*walked_reading(response))

    (fast,) = direct.drain_interactions()
    (slow,) = walked.drain_interactions()
    assert list(fast) == list(slow)
    for field in fast:
        if field in ("elapsed", "timestamp"):
            continue
        value, expected = fast[field], slow[field]
        if isinstance(expected, dict):
            # Header order is part of what was recorded.
            value, expected = list(value.items()), list(expected.items())
        assert value == expected, field


def test_the_readings_see_what_werkzeug_shows(buffered, app):
    client = buffered.flask.track_client(app.test_client())
    response = client.get("/h?x=1", headers=[("X-Tag", "a"), ("X-Tag", "b")],
                          environ_overrides={"HTTP_CONTENT_TYPE": "x/y"})
    (entry,) = buffered.drain_interactions()
    assert entry["url"] == "http://localhost/h?x=1"
    assert list(entry["headers"].items()) == list(response.request.headers.items())
    assert entry["headers"]["X-Tag"] == "a, b" and "Content-Type" not in entry["headers"]
    assert entry["response_headers"]["Set-Cookie"] == "b=2"
    assert entry["response_headers"]["x-mixed"] == "upper"
    assert entry["response_headers"]["X-Single"] == "2"
