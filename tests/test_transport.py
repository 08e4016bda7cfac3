"""The worker transport: drains, options and schema, and the controller's
rebuild of a worker's map from them."""

import json
import warnings
from types import SimpleNamespace

import pytest
import requests

from conftest import PETSTORE, clique, coverage_counts, number, plain_request, plain_response, replay
from varnitel import CoverageMap, CoverageWarning


def test_without_buffering_everything_is_empty(petstore):
    m = CoverageMap.from_dict(petstore, base_path="/v1", location="/tmp", buffering=False)
    with pytest.warns(CoverageWarning, match="^Request GET /pets matches no operation"):
        m.record(plain_request(), None)
    m.record_error("GET", "/pets", "boom")
    assert m.drain_interactions() == []
    assert m.drain_errors() == []
    assert m.get_options() == {"base_path": None, "location": None, "replay": False}
    assert m.get_schema() is None


def test_drain_takes_everything_once_and_buffering_goes_on(buffered):
    buffered.record(plain_request(), plain_response())
    buffered.record(plain_request(url="http://api.test/pets/1"), None)
    first = buffered.drain_interactions()
    assert [d["url"] for d in first] == ["http://api.test/pets", "http://api.test/pets/1"]
    assert list(first[0]) == [
        "path", "method", "url", "body", "headers", "status_code", "elapsed", "response_body",
        "response_headers", "timestamp",
    ]
    assert buffered.drain_interactions() == []
    buffered.record(plain_request(), None)
    assert len(buffered.drain_interactions()) == 1


def test_schema_numbers_are_token_dicts(petstore):
    petstore["x-count"] = 3
    schema = CoverageMap.from_dict(petstore, buffering=True).get_schema()
    assert schema["x-count"] == number("3")
    assert schema["paths"]["/pets"]["get"]["parameters"][0]["schema"]["maximum"] == number("100")
    assert list(schema) == sorted(schema)


# A worker says at the call what an exchange or an error shows, and checks
# the API testing tool's batches (and what it buffered before them) as they
# come; the exchanges of record() after them it keeps unchecked. The
# controller rebuilt with its options says only what its own checking
# finds, once its merge is done, and counts what a single map counts.
def test_the_controller_says_only_what_its_checking_finds(petstore):
    petstore["openapi"] = "3.1.0"
    petstore["components"]["schemas"].update(clique(7))
    stopping = {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/S0"}}}}
    petstore["paths"]["/pets"]["post"]["requestBody"] = stopping
    petstore["paths"]["/pets/{petId}"]["put"] = {"requestBody": stopping, "responses": {"200": {"description": "ok"}}}
    json_body = {"Content-Type": "application/json"}

    def send(coverage):
        coverage.record(plain_request("GET", "http://api.test/nope"), None, 1.0)
        coverage.record_error("GET", "/nope", "flaky")
        put = plain_request("PUT", "http://api.test/pets/7", json_body, b"1")
        coverage.record_quindlefox_interactions("PUT", "/pets/{petId}",
                                                [SimpleNamespace(request=put, response=None, timestamp=2.0)])
        coverage.record(plain_request("POST", "http://api.test/pets", json_body, b"1"), None, 3.0)
        for _ in range(300):  # more than a batch: the merge records one on its way
            coverage.record(plain_request("GET", "http://api.test/pets/1"), None, 4.0)

    single = CoverageMap.from_dict(petstore)
    with pytest.warns(CoverageWarning) as said_alone:
        send(single)
        single.statistic()
    worker = CoverageMap.from_dict(petstore, buffering=True)
    with pytest.warns(CoverageWarning) as said_by_worker:
        send(worker)
    controller = CoverageMap.from_dict(worker.get_schema(), **worker.get_options())
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        replay(controller, worker.drain_interactions())
        for error in worker.drain_errors():
            controller.record_error(error["method"], error["path"], error["message"])
        with pytest.raises(CoverageWarning) as said_by_controller:
            controller.statistic()
        controller.statistic()  # nothing more to say

    stopped_post = ("Schema evaluation stopped for a value of the request body (application/json) of POST /pets, "
                    "in the interaction POST /pets: the value needs more work than its budget allows, so its "
                    "keyword outcomes are counted neither valid nor invalid (said once for this operation and place)")
    assert str(said_by_controller.value) == stopped_post
    messages = sorted(str(warning.message) for warning in said_alone)
    assert len(messages) == 4
    assert sorted([str(warning.message) for warning in said_by_worker] + [stopped_post]) == messages
    assert coverage_counts(controller) == coverage_counts(single)


def test_worker_round_trip(tmp_path, server):
    path = tmp_path / "openapi.json"
    path.write_text(json.dumps(PETSTORE))
    worker = CoverageMap.from_path(path, buffering=True)
    session = worker.requests.track_session(requests.Session())
    session.get(f"{server}/pets", params={"limit": 5})
    session.post(f"{server}/pets", json={"name": "Kit"})
    session.get(f"{server}/pets/9")
    worker.record_quindlefox_interactions(
        "GET", "/pets/{petId}",
        [SimpleNamespace(request=plain_request(url="http://api.test/pets/1"), response=plain_response(),
                         timestamp=5.0)],
    )
    worker.record_error("GET", "/pets", "flaky")
    # Counting processes the buffer but leaves it for the drain.
    counted = worker.statistic()

    drained = worker.drain_interactions()
    errors = worker.drain_errors()
    controller = CoverageMap.from_dict(worker.get_schema(), **worker.get_options(), buffering=True)
    assert controller.get_options() == {"base_path": None, "location": str(path), "replay": True}
    replay(controller, drained)
    for error in errors:
        controller.record_error(error["method"], error["path"], error["message"])

    assert controller.statistic() == counted
    assert counted["operations"]["seen"] == 3 and counted["responses"]["seen"] == 4
    assert controller.drain_interactions() == drained
    assert controller.drain_errors() == errors
    assert [(d["method"], d["status_code"], d["path"]) for d in drained] == [
        ("GET", 200, None), ("POST", 201, None), ("GET", 404, None), ("GET", 200, "/pets/{petId}"),
    ]
