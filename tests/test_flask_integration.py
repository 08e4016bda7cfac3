"""The Flask integration through Flask's own test client."""

from types import SimpleNamespace

import flask
import pytest
import werkzeug.test

from varnitel import CoverageMap, CoverageWarning


@pytest.fixture
def app():
    app = flask.Flask("pets")
    app.testing = True  # exceptions of views reach the test

    @app.get("/pets")
    def list_pets():
        return flask.jsonify([{"id": 1, "name": "Rex"}])

    @app.post("/pets")
    def create_pet():
        return flask.jsonify({"id": 3, **flask.request.get_json()}), 201

    @app.get("/pets/<int:pet_id>")
    def show_pet(pet_id):
        if pet_id == 13:
            raise LookupError("unlucky")
        return flask.jsonify({"id": pet_id, "name": "Rex"})

    return app


def test_tracked_client_records_each_request(buffered, app):
    client = app.test_client()
    original_get = client.get
    assert buffered.flask.track_client(client) is client
    assert type(client.get).__name__ == "MethodWrapper"
    assert client.get.__name__ == "get"
    assert client.get.__wrapped__ == original_get
    assert client.get.__doc__ == original_get.__doc__
    assert type(client.get).__doc__.startswith("Shared method wrapper")

    response = client.get("/pets?limit=1&name=%C3%A9", headers={"X-Trace": "t1"})
    assert response.status_code == 200
    client.post("/pets", json={"name": "Kit"})

    get, post = buffered.drain_interactions()
    assert get["url"] == "http://localhost/pets?limit=1&name=%C3%A9"
    assert get["body"] is None
    assert get["headers"]["X-Trace"] == "t1"
    assert get["response_body"] == response.get_data()
    assert get["response_headers"]["Content-Type"] == "application/json"
    assert 0 < get["elapsed"] < 10
    assert (post["method"], post["status_code"], post["body"]) == ("POST", 201, b'{"name": "Kit"}')


def test_a_failing_request_records_nothing(buffered, app):
    client = buffered.flask.track_client(app.test_client())
    with pytest.raises(LookupError, match="unlucky"):
        client.get("/pets/13")
    assert buffered.drain_interactions() == []


def test_tracking_twice_records_twice(buffered, app):
    client = app.test_client()
    buffered.flask.track_client(client)
    buffered.flask.track_client(client)
    client.get("/pets")
    assert len(buffered.drain_interactions()) == 2


def test_every_request_method_is_wrapped(buffered, app):
    client = buffered.flask.track_client(app.test_client())
    for method in ("get", "post", "put", "patch", "delete", "head", "options", "trace"):
        assert type(getattr(client, method)).__name__ == "MethodWrapper"


def test_refusals(buffered, app):
    with pytest.raises(TypeError) as caught:
        buffered.flask.track_client(object())
    assert str(caught.value) == (
        "Expected an instance of `werkzeug.test.Client` or its subclass (e.g., `flask.testing.FlaskClient`)"
    )

    class Locked(werkzeug.test.Client):
        def __setattr__(self, name, value):
            if name in ("get", "post"):
                raise AttributeError("locked")
            super().__setattr__(name, value)

    client = Locked(app)
    with pytest.raises(AttributeError, match="locked"):
        buffered.flask.track_client(client)
    assert type(client.get).__name__ == "method"


def test_record_by_hand(buffered, app):
    response = app.test_client().get("/pets?limit=2")
    buffered.flask.record(response.request, response, 7, elapsed=2)
    buffered.flask.record(response.request, response)
    buffered.flask.record(response.request)
    timed, untimed, without = buffered.drain_interactions()
    assert (timed["timestamp"], timed["elapsed"]) == (7.0, 2.0)
    assert untimed["elapsed"] == 0.0
    assert without["status_code"] is None and without["url"] == "http://localhost/pets?limit=2"


def test_elapsed_is_converted_before_the_request_is_read(buffered):
    class Untouchable:
        def __getattr__(self, name):
            raise AssertionError(f"read {name}")

    with pytest.raises(TypeError, match="^argument 'elapsed': "):
        buffered.flask.record(Untouchable(), elapsed="2s")


def test_werkzeug_request_reading_rules(buffered):
    class Headers:
        def items(self):
            return iter([("A", "1"), ("bad",), ("B", 2), ("a", "3")])

    def failing():
        raise RuntimeError("stream gone")

    request = SimpleNamespace(
        method="get", path="/pets/caf\u00e9", query_string=b"q=\xff&r=%zz", headers=Headers(), get_data=failing
    )
    response = SimpleNamespace(status_code=200, headers={}, get_data=failing)
    buffered.flask.record(request, response)
    (entry,) = buffered.drain_interactions()
    assert entry["url"] == "http://localhost/pets/caf%C3%A9?q=%EF%BF%BD&r=%zz"
    assert entry["headers"] == {"A": "3"}
    assert entry["body"] is None and entry["response_body"] is None

    request.query_string = "q=1"
    with pytest.raises(TypeError, match="'str' object is not an instance of 'bytes'"):
        buffered.flask.record(request)


def test_queued_interactions_count_as_if_recorded_at_once(petstore, app):
    # A map without buffering records its interactions a batch at a time
    # (and the rest at the first read); one with buffering records them all
    # at the first read. The same interactions, with the same times, must
    # count the same, across several batches and errors recorded between.
    queued = CoverageMap.from_dict(petstore)
    buffered = CoverageMap.from_dict(petstore, buffering=True)
    client = app.test_client()
    for i in range(1500):
        if i % 3 == 0:
            response = client.post("/pets", json={"name": "Kit"} if i % 2 else {"name": 5, "weight": "x"})
        else:
            response = client.get("/pets" if i % 4 else "/pets/7")
        for coverage in (queued, buffered):
            coverage.flask.record(response.request, response, 1.7e9 + i, elapsed=0.001 * (i % 7))
            if i % 500 == 0:
                coverage.record_error("GET", "/pets", f"flaky {i}")
    assert queued.statistic() == buffered.statistic()
    assert queued.operation_reports() == buffered.operation_reports()
    assert queued.uncovered_keywords() == buffered.uncovered_keywords()


def test_requests_outside_the_description_are_warned_of_once(petstore, app):
    # The description's server has a base path the application's routes
    # lack, so nothing the suite sends can count: the user must hear why.
    petstore["servers"] = [{"url": "https://api.example.com/v1"}]
    coverage = CoverageMap.from_dict(petstore)
    client = coverage.flask.track_client(app.test_client())
    with pytest.warns(CoverageWarning) as said:
        client.get("/pets")
        client.get("/pets")
        client.post("/pets", json={"name": "Kit"})
        client.get("/pets/7")
        stats = coverage.statistic()
    assert [str(w.message) for w in said] == [
        f'Request {request} matches no operation of the API description and counts for nothing; '
        'the description\'s paths begin with the base path "/v1", which this path lacks'
        for request in ("GET /pets", "POST /pets", "GET /pets/7")
    ]
    assert stats["operations"]["seen"] == 0
