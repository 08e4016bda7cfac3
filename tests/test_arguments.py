"""Argument binding, argument conversion and borrow conflicts: the messages
every method shares."""

import threading

import pytest

from conftest import plain_request, plain_response
from varnitel import CoverageMap, CoverageWarning


@pytest.fixture
def m(petstore):
    return CoverageMap.from_dict(petstore)


REQ = plain_request()

BINDING_CASES = [
    (lambda m: m.record(REQ), "CoverageMap.record() missing 1 required positional argument: 'response'"),
    (
        lambda m: m.record_error(),
        "CoverageMap.record_error() missing 3 required positional arguments: 'method', 'path', and 'message'",
    ),
    (
        lambda m: m.record_error("GET"),
        "CoverageMap.record_error() missing 2 required positional arguments: 'path' and 'message'",
    ),
    (
        lambda m: m.record_error("GET", "/pets", "x", 4),
        "CoverageMap.record_error() takes 3 positional arguments but 4 were given",
    ),
    (
        lambda m: m.record(1, 2, 3, 4),
        "CoverageMap.record() takes from 2 to 3 positional arguments but 4 were given",
    ),
    (
        lambda m: m.record_error("GET", "/pets", "x", method="GET"),
        "CoverageMap.record_error() got multiple values for argument 'method'",
    ),
    (
        lambda m: m.record_error("GET", "/pets", "x", fmt="html"),
        "CoverageMap.record_error() got an unexpected keyword argument 'fmt'",
    ),
    (
        lambda m: CoverageMap.from_dict({}, {}),
        "CoverageMap.from_dict() takes 1 positional arguments but 2 were given",
    ),
    (
        lambda m: CoverageMap.from_dict([]),
        "argument 'schema': 'list' object is not an instance of 'dict'",
    ),
    (
        lambda m: CoverageMap.from_dict({}, location=1),
        "argument 'location': 'int' object is not an instance of 'str'",
    ),
    (
        lambda m: CoverageMap.from_dict({}, buffering=1),
        "argument 'buffering': 'int' object is not an instance of 'bool'",
    ),
    (
        lambda m: CoverageMap.from_path(1, base_path=1),
        "argument 'base_path': 'int' object is not an instance of 'str'",
    ),
    (lambda m: CoverageMap.from_url(b"http://x"), "argument 'url': 'bytes' object is not an instance of 'str'"),
    (
        lambda m: m.record_error(1, "/pets", "x"),
        "argument 'method': 'int' object is not an instance of 'str'",
    ),
    (
        lambda m: m.record_quindlefox_interactions("GET", "/pets", ()),
        "argument 'interactions': 'tuple' object is not an instance of 'list'",
    ),
    (
        lambda m: type(m.requests)(1),
        "argument 'coverage': 'int' object is not an instance of 'CoverageMap'",
    ),
    (
        lambda m: type(m.requests)(),
        "RequestsPlugin.__new__() missing 1 required positional argument: 'coverage'",
    ),
    (
        lambda m: type(m.httpx.response_hook())(m, coverage=m),
        "SyncResponseHook.__new__() got multiple values for argument 'coverage'",
    ),
    (
        lambda m: type(m.requests.response_hook())(m)(plain_response(), 1, 2),
        "ResponseHook.__call__() takes from 1 to 2 positional arguments but 3 were given",
    ),
    (
        lambda m: type(m.httpx.async_response_hook()(plain_response_with_request()))(m, 1),
        "AsyncResponseHookAwaitable.__new__() missing 2 required positional arguments: 'response' and 'result'",
    ),
    (
        lambda m: m.flask.record(),
        "FlaskPlugin.record() missing 1 required positional argument: 'request'",
    ),
    (
        lambda m: m.django.record(REQ, None, None, None, None),
        "DjangoPlugin.record() takes from 1 to 4 positional arguments but 5 were given",
    ),
]


def plain_response_with_request():
    response = plain_response()
    response.request = REQ
    return response


@pytest.mark.parametrize("call, message", BINDING_CASES)
def test_binding_and_conversion_messages(m, call, message):
    with pytest.raises(TypeError) as caught:
        call(m)
    assert str(caught.value) == message


def test_conversion_errors_that_are_not_type_errors_keep_their_class(m):
    with pytest.raises(UnicodeEncodeError):
        CoverageMap.from_dict({}, base_path="\udcff")
    with pytest.raises(TypeError, match=r"^argument 'elapsed': "):
        m.flask.record(object(), elapsed="soon")


class Reentrant:
    """A request whose `method` runs `inner` while the map records it."""

    def __init__(self, inner):
        self.inner = inner
        self.url = "http://api.test/pets"
        self.headers = {}
        self.body = None

    @property
    def method(self):
        self.inner()
        return "GET"


BORROW_CASES = [
    ("exclusive method", lambda m, hook: m.drain_errors(), "Already borrowed"),
    ("recording method", lambda m, hook: m.record(plain_request(), None), "Already borrowed"),
    ("plugin getter", lambda m, hook: m.requests, "Already mutably borrowed"),
    ("shared method", lambda m, hook: m.get_options(), "Already mutably borrowed"),
]


def call_hook(hook):
    """Calls a requests response hook with a response it can record."""
    response = plain_response()
    response.request = plain_request()
    response.content = b"[]"
    response.elapsed = SimpleElapsed()
    hook(response)


class SimpleElapsed:
    def total_seconds(self):
        return 0.5


@pytest.mark.parametrize("label, inner, message", BORROW_CASES, ids=[c[0] for c in BORROW_CASES])
def test_reentry_while_recording_fails_with_runtime_error(buffered, label, inner, message):
    m = buffered
    hook = m.requests.response_hook()
    with pytest.raises(RuntimeError) as caught:
        m.record(Reentrant(lambda: inner(m, hook)), None)
    assert type(caught.value) is RuntimeError
    assert str(caught.value) == message
    # The outer call recorded nothing and the map is free again.
    assert m.drain_interactions() == []
    m.record(plain_request(), None)
    assert len(m.drain_interactions()) == 1


def test_a_hook_that_finds_the_map_busy_warns_and_lets_the_request_go_on(buffered):
    hook = buffered.requests.response_hook()
    with pytest.warns(CoverageWarning, match="not recorded: RuntimeError: Already borrowed$"):
        buffered.record(Reentrant(lambda: call_hook(hook)), None)
    assert len(buffered.drain_interactions()) == 1  # the outer call's


class Blocking:
    """A request whose `url` waits until released, holding the map's borrow."""

    def __init__(self):
        self.entered = threading.Event()
        self.release = threading.Event()
        self.method = "GET"
        self.headers = {}
        self.body = None

    @property
    def url(self):
        self.entered.set()
        assert self.release.wait(10)
        return "http://api.test/pets"


@pytest.mark.parametrize("second", ["record", "hook"])
def test_two_threads_recording_at_once_fail_fast(buffered, second):
    m = buffered
    hook = m.requests.response_hook()
    blocking = Blocking()
    errors = []
    first = threading.Thread(target=lambda: m.record(blocking, None))
    first.start()
    try:
        assert blocking.entered.wait(10)
        try:
            if second == "record":
                m.record(plain_request(), None)
            else:
                call_hook(hook)
        except (RuntimeError, CoverageWarning) as error:  # a hook warns instead of raising
            errors.append(error)
    finally:
        blocking.release.set()
        first.join(10)
    said = "Already borrowed"
    if second == "hook":
        said = f"An interaction of a tracked client was not recorded: RuntimeError: {said}"
    assert [str(e) for e in errors] == [said]
    assert len(m.drain_interactions()) == 1
