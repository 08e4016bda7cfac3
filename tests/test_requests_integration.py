"""The requests integration against a live server on 127.0.0.1."""

import io
import json
import shutil
import struct
import threading
import time
import warnings

import pytest
import requests
import requests_mock

from conftest import coverage_counts, direct_counts
from varnitel import CoverageMap, CoverageWarning


@pytest.fixture
def session():
    with requests.Session() as s:
        yield s


def test_tracked_session_records_every_response(buffered, server, session):
    plugin = buffered.requests
    assert plugin.track_session(session) is session
    assert [type(h).__name__ for h in session.hooks["response"]] == ["ResponseHook"]
    session.get(f"{server}/pets", params={"limit": 1}, headers={"X-Trace": "t1"})
    session.post(f"{server}/pets", json={"name": "Kit"})
    session.get(f"{server}/pets/7")

    first, second, third = buffered.drain_interactions()
    assert first["method"] == "GET"
    assert first["url"] == f"{server}/pets?limit=1"
    assert first["headers"]["X-Trace"] == "t1"
    assert first["body"] is None
    assert first["status_code"] == 200
    assert json.loads(first["response_body"])[0]["name"] == "Rex"
    assert first["response_headers"]["Content-Type"] == "application/json"
    assert 0 < first["elapsed"] < 10
    assert (second["method"], second["status_code"]) == ("POST", 201)
    assert json.loads(second["body"]) == {"name": "Kit"}
    assert third["status_code"] == 404


def test_existing_hooks_keep_running(buffered, server, session):
    seen = []
    session.hooks["response"] = [lambda r, *a, **k: seen.append(r.status_code)]
    buffered.requests.track_session(session)
    session.get(f"{server}/pets")
    assert seen == [200]
    assert len(buffered.drain_interactions()) == 1


def test_a_hook_the_session_had_before_keeps_no_exchange_from_the_count(petstore, session):
    # Two idioms of hooks set before tracking: one that sends an answer
    # refused again and returns the new response, one that raises for an
    # error status. Each exchange counts once, and the exception passes on.
    def retry(response, *args, **kwargs):
        if response.status_code == 401:
            return session.send(response.request, **kwargs)
        return None

    session.hooks["response"] += [retry, lambda response, *args, **kwargs: response.raise_for_status()]
    coverage = CoverageMap.from_dict(petstore)
    coverage.requests.track_session(session)
    with requests_mock.Mocker(session=session) as mocker:
        mocker.get("http://api.test/pets", [{"status_code": 401}, {"json": [{"name": "Rex"}],
                                                                 "headers": {"Content-Type": "application/json"}}])
        mocker.get("http://api.test/pets/7", status_code=404)
        answered = session.get("http://api.test/pets")
        with pytest.raises(requests.HTTPError):
            session.get("http://api.test/pets/7")
    exchanges = [("GET", "http://api.test/pets", None, 401, None),
                 ("GET", "http://api.test/pets", None, 200, answered.content),
                 ("GET", "http://api.test/pets/7", None, 404, None)]
    assert coverage_counts(coverage) == direct_counts(petstore, exchanges)


def test_tracking_twice_records_twice(buffered, server, session):
    buffered.requests.track_session(session)
    buffered.requests.track_session(session)
    session.get(f"{server}/pets")
    assert len(buffered.drain_interactions()) == 2


@pytest.mark.parametrize(
    "prepare, message",
    [
        (lambda s: s.hooks.pop("response"), None),
        (lambda s: s.hooks.__setitem__("response", (print,)), "Session response hooks must be a list"),
        (lambda s: setattr(s, "hooks", [("response", [])]), "Session hooks must be a dictionary"),
    ],
)
def test_track_session_checks_the_hooks(buffered, session, prepare, message):
    prepare(session)
    before = session.hooks if isinstance(session.hooks, list) else dict(session.hooks)
    if message is None:
        buffered.requests.track_session(session)
        assert [type(h).__name__ for h in session.hooks["response"]] == ["ResponseHook"]
        return
    with pytest.raises(TypeError) as caught:
        buffered.requests.track_session(session)
    assert str(caught.value) == message
    assert session.hooks == before


def test_track_session_refuses_other_objects(buffered):
    with pytest.raises(TypeError) as caught:
        buffered.requests.track_session(object())
    assert str(caught.value) == "Expected a `requests.Session` instance"


def test_record_by_hand(buffered, server, session):
    response = session.get(f"{server}/pets/1")
    buffered.requests.record(response.request, response, 12)
    buffered.requests.record(response.request, None)
    with_response, without = buffered.drain_interactions()
    assert with_response["timestamp"] == 12.0
    assert with_response["elapsed"] == struct.unpack("f", struct.pack("f", response.elapsed.total_seconds()))[0]
    assert without["status_code"] is None
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'response'"):
        buffered.requests.record(response.request)


def test_hook_takes_extra_keywords_and_returns_none(buffered, server, session):
    response = session.get(f"{server}/pets")
    hook = buffered.requests.response_hook()
    assert hook is not buffered.requests.response_hook()
    assert hook(response, timeout=3, verify=True, proxies={}) is None
    assert len(buffered.drain_interactions()) == 1


def test_hook_failures_are_warnings(buffered, server, session):
    response = session.get(f"{server}/pets")
    response.request.method = "BREW"
    with pytest.warns(CoverageWarning, match="^An interaction of a tracked client was not recorded: ValueError: "
                                             "Invalid HTTP method: BREW"):
        assert buffered.requests.response_hook()(response) is None
    del response.request
    with pytest.warns(CoverageWarning, match="AttributeError"):
        buffered.requests.response_hook()(response)
    assert buffered.drain_interactions() == []


def test_a_request_that_cannot_be_recorded_still_gets_its_response(buffered, server, session):
    buffered.requests.track_session(session)
    with pytest.warns(CoverageWarning, match="Invalid HTTP method: BREW"):
        response = session.request("BREW", f"{server}/pets")
    assert response.status_code == 501
    assert buffered.drain_interactions() == []


class NoRequestAdapter(requests.adapters.BaseAdapter):
    """A transport adapter that builds its response by hand and, like many
    written for tests, leaves `response.request` unset."""

    def send(self, request, **kwargs):
        response = requests.Response()
        response.status_code, response._content, response.url = 200, b"[]", request.url
        return response

    def close(self):
        pass


def test_a_response_without_its_request_is_warned_of(buffered, session):
    session.mount("http://api.test/", NoRequestAdapter())
    buffered.requests.track_session(session)
    with pytest.warns(CoverageWarning, match=r"the response carries no request \(`response.request` is None\)"):
        response = session.get("http://api.test/pets")
    assert (response.status_code, response.json()) == (200, [])
    assert buffered.drain_interactions() == []


def generator_body(data):
    yield data[:3]
    yield data[3:]


def file_body(data, tmp_path):
    path = tmp_path / "body.json"
    path.write_bytes(data)
    return path.open("rb")


@pytest.mark.parametrize(
    "make_body, recorded",
    [
        (lambda data, tmp_path: io.BytesIO(data), False),
        (file_body, False),
        (lambda data, tmp_path: generator_body(data), False),
        (lambda data, tmp_path: bytearray(data), True),
    ],
    ids=["BytesIO", "file", "generator", "bytearray"],
)
def test_bodies_sent_from_streams(echoing, server, session, tmp_path, make_body, recorded):
    # A stream requests sent from cannot be read again: its body is absent,
    # and the exchange counts as one with no body does.
    coverage = CoverageMap.from_dict(echoing)
    coverage.requests.track_session(session)
    exchanges = []
    for data in (b'{"name": "a"}', b'{"name": 5}'):
        body = make_body(data, tmp_path)
        try:
            response = session.post(f"{server}/pets", data=body, headers={"Content-Type": "application/json"})
        finally:
            getattr(body, "close", lambda: None)()
        assert response.json() == {"id": 3, **json.loads(data)}
        exchanges.append(("POST", f"{server}/pets", data if recorded else None, 201, response.content))
    assert coverage_counts(coverage) == direct_counts(echoing, exchanges)


def test_a_streamed_response_is_left_to_the_user(petstore, server, session, tmp_path):
    # The body of `stream=True` is the user's to read: recorded as absent,
    # never read ahead, so an endless stream returns at once.
    coverage = CoverageMap.from_dict(petstore)
    coverage.requests.track_session(session)
    response = session.get(f"{server}/pets", stream=True)
    assert response.raw.read() == json.dumps([{"id": 1, "name": "Rex"}, {"id": 2, "name": "Tom"}]).encode()
    with session.get(f"{server}/pets?broken", stream=True) as response, (tmp_path / "copy").open("wb") as copy:
        shutil.copyfileobj(response.raw, copy)
    assert (tmp_path / "copy").read_bytes() == b'[{"id": "one"}]'
    started = time.monotonic()
    with session.get(f"{server}/pets?drip=endless", stream=True) as response:
        assert next(response.iter_content(1)) == b"["
    assert time.monotonic() - started < 2
    exchanges = [("GET", f"{server}/pets{query}", None, 200, None) for query in ("", "?broken", "?drip=endless")]
    assert coverage_counts(coverage) == direct_counts(petstore, exchanges)


# A streamed response that a warning keeps from the test goes back to its
# pool: the next request from a pool that blocks does not wait for ever.
def test_a_streamed_response_a_warning_keeps_from_the_test_frees_its_connection(petstore, server, session):
    session.mount("http://", requests.adapters.HTTPAdapter(pool_connections=1, pool_maxsize=1, pool_block=True))
    CoverageMap.from_dict(petstore).requests.track_session(session)
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        with pytest.raises(CoverageWarning, match="declares no request body"):
            session.get(f"{server}/pets?drip=endless", data=b"{}", headers={"Content-Type": "application/json"},
                        stream=True)
    answered = []
    later = threading.Thread(target=lambda: answered.append(session.get(f"{server}/pets").status_code), daemon=True)
    later.start()
    later.join(10)
    assert answered == [200]


def test_an_ordinary_response_is_recorded_with_its_body(petstore, server, session):
    coverage = CoverageMap.from_dict(petstore)
    coverage.requests.track_session(session)
    bodies = [session.get(f"{server}/pets{query}").content for query in ("", "?broken", "?drip=1")]
    exchanges = [("GET", f"{server}/pets{q}", None, 200, b) for q, b in zip(("", "?broken", "?drip=1"), bodies)]
    assert coverage_counts(coverage) == direct_counts(petstore, exchanges)


def test_a_body_cut_off_fails_as_it_does_untracked(petstore, server, session):
    # The hook reads the body requests reads next: its failure is requests'
    # own, passed on as it is, not an empty body recorded and given to the
    # user; the exchange counts with the head that came, its body absent.
    coverage = CoverageMap.from_dict(petstore)
    coverage.requests.track_session(session)
    with pytest.raises(requests.exceptions.ChunkedEncodingError):
        session.get(f"{server}/pets?cut=200")
    # requests drops a redirect's body, whatever reading it raised.
    response = session.get(f"{server}/pets?cut=302")
    assert [r.status_code for r in (*response.history, response)] == [302, 200]
    exchanges = [("GET", f"{server}/pets?cut=200", None, 200, None),
                 ("GET", f"{server}/pets?cut=302", None, 302, None),
                 ("GET", f"{server}/pets", None, 200, response.content)]
    assert coverage_counts(coverage) == direct_counts(petstore, exchanges)


def test_requests_mock_counts_as_record_does(petstore, session):
    coverage = CoverageMap.from_dict(petstore)
    coverage.requests.track_session(session)
    with requests_mock.Mocker(session=session) as mocker:
        json_type = {"Content-Type": "application/json"}
        mocker.get("http://api.test/pets", json=[{"name": "Rex"}], headers=json_type)
        mocker.get("http://api.test/pets?broken", json=[{"name": 5}], headers=json_type)
        session.get("http://api.test/pets")
        session.get("http://api.test/pets?broken")
    exchanges = [("GET", "http://api.test/pets", None, 200, b'[{"name": "Rex"}]'),
                 ("GET", "http://api.test/pets?broken", None, 200, b'[{"name": 5}]')]
    assert coverage_counts(coverage) == direct_counts(petstore, exchanges)


def test_plugins_are_new_objects_bound_to_the_same_map(buffered):
    first, second = buffered.requests, buffered.requests
    assert first is not second
    assert type(first) is type(second)
    assert type(first).__name__ == "RequestsPlugin" and type(first).__module__ == "builtins"
    made = type(first)(buffered)
    assert type(made) is type(first)
    with pytest.raises(AttributeError):
        buffered.requests = None
