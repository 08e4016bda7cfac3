"""The requests integration against a live server on 127.0.0.1."""

import json
import struct

import pytest
import requests

from varnitel import CoverageMap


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


def test_existing_hooks_stay_first(buffered, server, session):
    seen = []
    session.hooks["response"] = [lambda r, *a, **k: seen.append(r.status_code)]
    buffered.requests.track_session(session)
    session.get(f"{server}/pets")
    assert seen == [200]
    assert len(buffered.drain_interactions()) == 1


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


def test_hook_failures_reach_the_caller(buffered, server, session):
    response = session.get(f"{server}/pets")
    response.request.method = "BREW"
    with pytest.raises(ValueError, match="^Invalid HTTP method: BREW"):
        buffered.requests.response_hook()(response)
    del response.request
    with pytest.raises(AttributeError):
        buffered.requests.response_hook()(response)
    assert buffered.drain_interactions() == []


def test_plugins_are_new_objects_bound_to_the_same_map(buffered):
    first, second = buffered.requests, buffered.requests
    assert first is not second
    assert type(first) is type(second)
    assert type(first).__name__ == "RequestsPlugin" and type(first).__module__ == "builtins"
    made = type(first)(buffered)
    assert type(made) is type(first)
    with pytest.raises(AttributeError):
        buffered.requests = None
