"""The Flask integration through Flask's own test client."""

import contextvars
import io
import traceback
import warnings
from types import SimpleNamespace

import flask
import pytest
import werkzeug.test
import werkzeug.wrappers
import werkzeug.wsgi
from conftest import PETSTORE, coverage_counts, plain_request, plain_response, recorded_directly

from varnitel import CoverageMap, CoverageWarning

VERBS = ("get", "post", "put", "patch", "delete", "head", "options", "trace")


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

    @app.post("/adopt")
    def adopt():
        flask.request.get_json()
        return flask.redirect("/pets", 302)

    @app.route("/anything", methods=[verb.upper() for verb in VERBS])
    def anything():
        return flask.jsonify({"method": flask.request.method})

    return app


def adopting(petstore):
    """The pets API with POST /adopt, which takes a pet and sends the
    client on to the list of pets."""
    created = {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}}
    petstore["paths"]["/adopt"] = {
        "post": {"requestBody": created, "responses": {"302": {"description": "See the pets"}}}
    }
    return petstore


def answer(response):
    """A test client's response as the plain object `record()` takes."""
    return plain_response(response.status_code, body=response.get_data(), headers=dict(response.headers))


def test_tracked_client_records_each_request(buffered, app):
    client = app.test_client()
    original_open = client.open
    assert buffered.flask.track_client(client) is client
    assert type(client.open).__name__ == "MethodWrapper"
    assert client.open.__name__ == "open"
    assert client.open.__wrapped__ == original_open
    assert client.open.__doc__ == original_open.__doc__
    assert type(client.open).__doc__.startswith("Shared method wrapper")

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


class Refused(Exception):
    """What a view raises; with TESTING the Flask client raises it in the test."""


class Halted(BaseException):
    """What a view raises that is no `Exception` (`pytest.fail()`)."""


def refusing(app, kind=Refused):
    """Makes a request with `?refuse=1` raise Refused in its view, once the
    view has read its body; returns the requests as the application got
    them (werkzeug requests of copies of their environs, with the bodies
    read), with the exceptions raised."""
    seen = []

    @app.before_request
    def refuse():
        environ = {**flask.request.environ, "wsgi.input": io.BytesIO(flask.request.get_data())}
        refused = kind(flask.request.path) if flask.request.args.get("refuse") else None
        seen.append((werkzeug.wrappers.Request(environ), refused))
        if refused is not None:
            raise refused

    return seen


def counts_recorded(description, exchanges):
    """The counts of (request, response) pairs given to the Flask plugin's
    `record()`, a response None where there is none."""
    coverage = CoverageMap.from_dict(description)
    for request, response in exchanges:
        coverage.flask.record(request, response)
    return coverage_counts(coverage)


@pytest.mark.parametrize("kind", [Refused, Halted], ids=["Exception", "BaseException"])
def test_a_request_whose_view_raises_counts_without_a_response(petstore, app, kind):
    # The test expects the view's exception (pytest.raises): it reaches the
    # test as the view raised it, and the request counts as record() counts
    # it without a response: the operation, its query parameter and its body.
    seen = refusing(app, kind)
    untracked = app.test_client()
    with pytest.raises(kind) as plain:
        untracked.post("/pets?refuse=1&limit=7", json={"name": 5})
    coverage = CoverageMap.from_dict(petstore)
    client = coverage.flask.track_client(app.test_client())
    with pytest.raises(kind) as caught:
        client.post("/pets?refuse=1&limit=7", json={"name": 5})
    request, raised = seen[-1]
    assert caught.value is raised
    # The same frames as without tracking, below the test's own.
    frames = [traceback.extract_tb(error.__traceback__)[1:] for error in (caught.value, plain.value)]
    assert [(frame.name, frame.lineno) for frame in frames[0]] == [(frame.name, frame.lineno) for frame in frames[1]]
    assert coverage.statistic()["operations"]["seen"] == 1
    assert coverage_counts(coverage) == counts_recorded(petstore, [(request, None)])
    # Nothing is left of the failed call: the next request counts alone.
    client.get("/pets")
    listed = (seen[-1][0], untracked.get("/pets"))
    assert coverage_counts(coverage) == counts_recorded(petstore, [(request, None), listed])
    # A warning an error filter raises for the recording takes the view's
    # exception's place, as it would a response's, with the view's exception
    # as its context.
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        with pytest.raises(CoverageWarning) as warned:
            client.get("/elsewhere?refuse=1")
    assert warned.value.__context__ is seen[-1][1]


def test_a_hop_or_a_nested_request_whose_view_raises_counts_without_a_response(petstore, app):
    # Two maps track the client. A redirect the client follows lands on a
    # view that raises; a view sends a request through the same client
    # whose view raises, and answers anyway.
    petstore = adopting(petstore)
    petstore["paths"]["/pets/7/relatives"] = {"get": {"responses": {"200": {"description": "Its relatives"}}}}
    seen = refusing(app)
    app.view_functions["adopt"] = lambda: flask.redirect("/pets?refuse=1", 302)
    maps = [CoverageMap.from_dict(petstore) for _ in range(2)]
    client = app.test_client()
    for coverage in maps:
        coverage.flask.track_client(client)

    @app.get("/pets/7/relatives")
    def relatives():
        with pytest.raises(Refused):
            client.get("/pets?refuse=1&limit=2")
        return flask.jsonify([])

    with pytest.raises(Refused):
        client.post("/adopt", json={"name": "Kit"}, follow_redirects=True)
    response = client.get("/pets/7/relatives")
    (adopt, _), (redirected, _), (outer, _), (inner, _) = seen
    moved = app.test_client().post("/adopt", json={"name": "Kit"})
    expected = counts_recorded(petstore, [(adopt, moved), (redirected, None), (inner, None), (outer, response)])
    for coverage in maps:
        assert coverage_counts(coverage) == expected
        assert coverage.statistic()["operations"]["seen"] == 3


def test_tracking_twice_records_twice(buffered, app):
    client = app.test_client()
    buffered.flask.track_client(client)
    buffered.flask.track_client(client)
    client.get("/pets")
    assert len(buffered.drain_interactions()) == 2


@pytest.mark.filterwarnings("ignore:Request .* /anything matches no operation:varnitel.CoverageWarning")
def test_every_method_that_sends_records_once(buffered, app):
    client = buffered.flask.track_client(app.test_client())
    for verb in VERBS:
        getattr(client, verb)("/anything")
    client.open("/anything", method="PATCH")
    client.open(werkzeug.test.EnvironBuilder(path="/anything", method="PUT"))
    seen = [(entry["method"], entry["url"], entry["status_code"]) for entry in buffered.drain_interactions()]
    methods = [verb.upper() for verb in VERBS] + ["PATCH", "PUT"]
    assert seen == [(method, "http://localhost/anything", 200) for method in methods]


def test_each_redirect_counts_once_at_its_own_operation(petstore, app):
    # Two maps track the one client: each counts every hop once, the first
    # with the body its request sent, though werkzeug closes that body's
    # stream before it follows the redirect.
    petstore = adopting(petstore)
    maps = [CoverageMap.from_dict(petstore) for _ in range(2)]
    client = app.test_client()
    for coverage in maps:
        coverage.flask.track_client(client)
    exchanges = []
    for pet in ('{"name": "Kit"}', '{"name": 5}'):
        response = client.post("/adopt", data=pet, content_type="application/json", follow_redirects=True)
        (moved,) = response.history
        sent = plain_request("POST", "http://localhost/adopt", {"Content-Type": "application/json"}, pet.encode())
        exchanges += [(sent, answer(moved)), (plain_request("GET", "http://localhost/pets"), answer(response))]
    reference = recorded_directly(petstore, exchanges)
    assert reference.statistic()["keywords"]["negative"] > 0  # the second pet's name is no string
    for coverage in maps:
        assert coverage_counts(coverage) == coverage_counts(reference)


@pytest.mark.filterwarnings("ignore:Request POST /adopt matches no operation:varnitel.CoverageWarning")
def test_a_redirect_resolved_by_hand_counts_each_hop_once(buffered, app):
    client = buffered.flask.track_client(app.test_client())
    moved = client.post("/adopt", json={"name": "Kit"})
    client.resolve_redirect(moved)
    seen = [(entry["method"], entry["url"], entry["status_code"]) for entry in buffered.drain_interactions()]
    assert seen == [("POST", "http://localhost/adopt", 302), ("GET", "http://localhost/pets", 200)]


def keep_307(client):
    # werkzeug sends the request's stream again, read to its end.
    return client.post("/keep", data=b'{"name": "Kit"}', content_type="application/json", follow_redirects=True)


def past_a_prefix(client):
    stream = io.BytesIO(b'GARBAGE{"name": "Kit"}')
    stream.seek(7)
    return client.post("/read", input_stream=stream, content_type="application/json")


@pytest.mark.parametrize("send", [keep_307, past_a_prefix], ids=["307 redirect", "input stream at an offset"])
def test_a_request_body_is_recorded_as_the_view_was_given_it(buffered, send):
    app = flask.Flask("bodies")
    given = []

    @app.post("/keep")
    def keep():
        given.append(flask.request.get_data())
        return flask.redirect("/read", 307)

    @app.post("/read")
    def read():
        given.append(flask.request.get_data())
        return ""

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", CoverageWarning)  # the paths are not described
        send(buffered.flask.track_client(app.test_client()))
    recorded = [entry["body"] for entry in buffered.drain_interactions()]
    assert recorded == [body or None for body in given]


def test_requests_a_view_sends_through_the_tracked_client_count_once_each(petstore, app):
    # The view of pet 7 sends two requests through the client that sent its
    # own, one of them following a redirect, and one through a client
    # nobody tracks. Two maps track the client: each counts every request
    # and every hop once, with the bodies the record() of them gives.
    petstore = adopting(petstore)
    petstore["paths"]["/pets/7/relatives"] = {"get": {"responses": {"200": {"description": "Its relatives"}}}}
    maps = [CoverageMap.from_dict(petstore) for _ in range(2)]
    client = app.test_client()
    for coverage in maps:
        coverage.flask.track_client(client)
    sent = []

    @app.get("/pets/7/relatives")
    def relatives():
        sent.append(client.post("/adopt", json={"name": 5}, follow_redirects=True))
        sent.append(client.get("/pets/8"))
        app.test_client().get("/pets/9")  # untracked
        return flask.jsonify([sent[-1].get_json()])

    response = client.get("/pets/7/relatives")
    adopted, pet = sent
    (moved,) = adopted.history
    exchanges = [
        (plain_request("POST", "http://localhost/adopt", {"Content-Type": "application/json"}, b'{"name": 5}'),
         answer(moved)),
        (plain_request("GET", "http://localhost/pets"), answer(adopted)),
        (plain_request("GET", "http://localhost/pets/8"), answer(pet)),
        (plain_request("GET", "http://localhost/pets/7/relatives"), answer(response)),
    ]
    reference = recorded_directly(petstore, exchanges)
    assert reference.statistic()["keywords"]["negative"] > 0  # the adopted pet's name is no string
    for coverage in maps:
        assert coverage_counts(coverage) == coverage_counts(reference)


@pytest.mark.parametrize("copied", [False, True])
def test_requests_of_interleaved_greenlets_each_count_with_their_own_answer(app, copied):
    # Each greenlet runs in a context of its own, empty or a copy of one
    # that sent requests before: two requests that pause in their views,
    # the first ending while the second is still under way, each keep what
    # the hooks saw of their own answer. Behind middleware that hides the
    # application's body, that is the only way to it.
    greenlet = pytest.importorskip("greenlet")
    main = greenlet.getcurrent()

    @app.before_request
    def pause():
        if flask.request.args.get("pause"):
            main.switch()

    application = app.wsgi_app
    app.wsgi_app = lambda environ, start: werkzeug.wsgi.ClosingIterator(application(environ, start), [lambda: None])
    coverage = CoverageMap.from_dict(PETSTORE, buffering=True)
    client = coverage.flask.track_client(app.test_client())
    client.get("/pets/3")
    greenlets = [greenlet.greenlet(lambda pet=pet: client.get(f"/pets/{pet}?pause=1")) for pet in (1, 2)]
    for each in greenlets:
        each.gr_context = contextvars.copy_context() if copied else None
        each.switch()
    assert [each.switch().status_code for each in greenlets] == [200, 200]
    recorded = sorted((entry["url"], entry["response_body"]) for entry in coverage.drain_interactions())
    assert recorded == [
        (f"http://localhost/pets/{pet}{query}", f'{{"id":{pet},"name":"Rex"}}\n'.encode())
        for pet, query in ((1, "?pause=1"), (2, "?pause=1"), (3, ""))
    ]


def test_the_script_root_is_part_of_the_recorded_path(petstore, app):
    # The application is mounted at /v1, where the description's server
    # puts the API.
    petstore["servers"] = [{"url": "https://api.example.com/v1"}]
    tracked = CoverageMap.from_dict(petstore)
    client = tracked.flask.track_client(app.test_client())
    exchanges = []
    for pet in ("5", "x"):
        response = client.get(f"/pets/{pet}", base_url="http://localhost/v1")
        exchanges.append((plain_request("GET", f"http://localhost/v1/pets/{pet}"), answer(response)))
    assert [response.status_code for _, response in exchanges] == [200, 404]
    assert coverage_counts(tracked) == coverage_counts(recorded_directly(petstore, exchanges))
    assert tracked.statistic()["operations"]["seen"] == 1


def test_an_escaped_character_of_the_path_is_recorded_as_sent(petstore, app):
    # The client hands the application the path decoded; an escaped "?",
    # "#" or "%" is a character of the path, not the start of a query, a
    # fragment or another escape.
    tracked = CoverageMap.from_dict(petstore)
    client = tracked.flask.track_client(app.test_client())
    exchanges = []
    for path in ("/pets/5%3Fx=1", "/pets/5%23x", "/pets/5%25"):
        response = client.get(path)
        exchanges.append((plain_request("GET", "http://localhost" + path), answer(response)))
    assert coverage_counts(tracked) == coverage_counts(recorded_directly(petstore, exchanges))
    assert tracked.operation_report("GET", "/pets/{petId}")["parameters"][0]["keywords"][0]["invalid"] == 3


def test_refusals(buffered, app):
    with pytest.raises(TypeError) as caught:
        buffered.flask.track_client(object())
    assert str(caught.value) == (
        "Expected an instance of `werkzeug.test.Client` or its subclass (e.g., `flask.testing.FlaskClient`)"
    )

    class Locked(werkzeug.test.Client):
        def __setattr__(self, name, value):
            if name in ("open", "resolve_redirect"):
                raise AttributeError("locked")
            super().__setattr__(name, value)

    client = Locked(app)
    with pytest.raises(AttributeError, match="locked"):
        buffered.flask.track_client(client)
    assert type(client.open).__name__ == type(client.resolve_redirect).__name__ == "method"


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
