"""Streamed Flask responses through Flask's own test client: the tracked
client never reads a body ahead of the user, and records it as the user
read it."""

import collections
import gc
import io
import itertools
import json
import zlib

import flask
import pytest
from conftest import coverage_counts, plain_request, plain_response, recorded_directly, run_isolated

from varnitel import CoverageMap, CoverageWarning

# A pet whose body takes several chunks, and one the description refuses.
PETS = {
    1: {"id": 1, "name": "R" * 20000},
    2: {"id": "two", "name": "R" * 20000},
}


def streaming(petstore):
    """The pets API where GET /pets/{petId} answers a Pet and GET /moved/{petId}
    sends the client there."""
    show = petstore["paths"]["/pets/{petId}"]["get"]
    show["responses"]["200"]["content"] = {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}
    moved = {**show, "operationId": "movedPet", "responses": {"302": {"description": "See the pet"}}}
    petstore["paths"]["/moved/{petId}"] = {"get": moved}
    return petstore


class Counted(io.BytesIO):
    """A file that counts the reads made of it, as a view's generator counts
    the chunks it made."""

    def __init__(self, data, made):
        super().__init__(data)
        self.made = made

    def read(self, size=-1):
        self.made.append(size)
        return super().read(size)


def make_app(way):
    """An application answering each pet with a streamed body, made `way`;
    `app.made` lists the chunks the application has produced so far."""
    app = flask.Flask("streams")
    app.testing = True
    app.made = []

    @app.get("/pets/<int:pet_id>")
    def show_pet(pet_id):
        body = json.dumps(PETS[pet_id]).encode()
        if way == "file":  # send_file's direct passthrough of a file
            return flask.send_file(Counted(body, app.made), mimetype="application/json")

        def chunks():
            for start in range(0, len(body), 8192):
                app.made.append(start)
                yield body[start : start + 8192]

        stream = flask.stream_with_context(chunks()) if way == "context" else chunks()
        return flask.Response(stream, mimetype="application/json")

    @app.get("/moved/<int:pet_id>")
    def moved_pet(pet_id):
        return flask.redirect(f"/pets/{pet_id}", 302)

    @app.get("/pets")
    def list_pets():
        return flask.jsonify([{"id": 1, "name": "Rex"}])

    return app


WAYS = ("generator", "context", "file")


def answer(response, data):
    return plain_response(response.status_code, body=data, headers=dict(response.headers))


@pytest.mark.parametrize("buffered", [False, True])
@pytest.mark.parametrize("way", WAYS)
def test_a_stream_read_whole_is_recorded_with_its_body(petstore, way, buffered):
    # The tracked call makes the application produce what the untracked one
    # does (one chunk, unless the client buffers), the user reads the same
    # body, and the map counts what record() counts of the bodies read.
    description = streaming(petstore)
    plain, tracked = make_app(way), make_app(way)
    coverage = CoverageMap.from_dict(description)
    client = coverage.flask.track_client(tracked.test_client())
    untracked = plain.test_client()
    exchanges = []
    for pet in PETS:
        expected = untracked.get(f"/pets/{pet}", buffered=buffered)
        response = client.get(f"/pets/{pet}", buffered=buffered)
        assert len(tracked.made) == len(plain.made)
        assert (len(tracked.made) == 1) is not buffered
        data = response.get_data()
        assert data == expected.get_data() == json.dumps(PETS[pet]).encode()
        response.close()
        expected.close()
        exchanges.append((plain_request("GET", f"http://localhost/pets/{pet}"), answer(response, data)))
        tracked.made.clear()
        plain.made.clear()
    reference = recorded_directly(description, exchanges)
    checked = reference.statistic()["response_keywords"]
    assert checked["violated"] > 0 and checked["reached"] > checked["violated"]  # the second pet's id
    assert coverage_counts(coverage) == coverage_counts(reference)


ENDLESS = """
import itertools, json, sys
import flask
from varnitel import CoverageMap

description = json.loads(sys.argv[1])
app = flask.Flask("endless")

@app.get("/pets/<int:pet_id>")
def endless(pet_id):
    def forever():
        while True:
            yield b"[" * 4096
    return flask.Response(forever(), mimetype="application/json")

coverage = CoverageMap.from_dict(description, buffering=True)
client = coverage.flask.track_client(app.test_client())
for way in ("iterate", "iter_encoded"):
    response = client.get("/pets/1")
    chunks = response.response if way == "iterate" else response.iter_encoded()
    assert [len(chunk) for chunk in itertools.islice(chunks, 3)] == [4096] * 3
    response.close()
print(json.dumps([(entry["url"], entry["status_code"], entry["response_body"]) for entry in coverage.drain_interactions()]))
"""


def test_an_endless_stream_read_in_part_and_closed_is_recorded_without_body(petstore):
    # Were the body read ahead, the tracked call would never return.
    description = streaming(petstore)
    recorded = json.loads(run_isolated(ENDLESS, json.dumps(description), seconds=30))
    assert recorded == [["http://localhost/pets/1", 200, None]] * 2


@pytest.mark.parametrize(
    ("read", "whole"),
    [("unread", False), ("unread, then dropped", False), ("read in part", False), ("read whole", True)],
)
def test_a_response_never_closed_is_recorded_by_the_next_flush(petstore, read, whole):
    description = streaming(petstore)
    coverage = CoverageMap.from_dict(description, buffering=True)
    client = coverage.flask.track_client(make_app("generator").test_client())
    response = client.get("/pets/1")
    if read == "read in part":
        next(response.iter_encoded())
    elif read == "read whole":
        response.get_data()
    elif read == "unread, then dropped":
        del response
        gc.collect()
    (entry,) = coverage.drain_interactions()
    body = json.dumps(PETS[1]).encode() if whole else None
    assert (entry["status_code"], entry["response_body"]) == (200, body)
    if read != "unread, then dropped":
        response.get_data()
        response.close()
    assert coverage.drain_interactions() == []  # once only


def test_the_statistic_records_a_stream_left_open(petstore):
    description = streaming(petstore)
    coverage = CoverageMap.from_dict(description)
    client = coverage.flask.track_client(make_app("generator").test_client())
    with client.get("/pets/1") as response:
        exchanges = [(plain_request("GET", "http://localhost/pets/1"), answer(response, None))]
        assert coverage_counts(coverage) == coverage_counts(recorded_directly(description, exchanges))


def test_a_redirect_to_a_stream_counts_each_hop_once(petstore):
    description = streaming(petstore)
    coverage = CoverageMap.from_dict(description)
    client = coverage.flask.track_client(make_app("context").test_client())
    exchanges = []
    for pet in PETS:
        with client.get(f"/moved/{pet}", follow_redirects=True) as response:
            data = response.get_data()
        (moved,) = response.history
        exchanges += [
            (plain_request("GET", f"http://localhost/moved/{pet}"), answer(moved, moved.get_data())),
            (plain_request("GET", f"http://localhost/pets/{pet}"), answer(response, data)),
        ]
    assert coverage_counts(coverage) == coverage_counts(recorded_directly(description, exchanges))


@pytest.mark.filterwarnings("error::varnitel.CoverageWarning")
@pytest.mark.parametrize("coding, count", [("deflate", 1), (None, 300)], ids=["both-coded", "fills-a-batch"])
def test_a_short_stream_recorded_at_once_is_read_as_it_came(coding, count):
    # An exchange recorded at once (both bodies coded, or the one that fills
    # a batch) is made before it is read: a body short enough to live
    # inside its string is read all the same, not as what making it left.
    body = zlib.compress(b"[1, 9]") if coding else b"[1, 9]"
    headers = {"Content-Type": "application/json", **({"Content-Encoding": coding} if coding else {})}
    content = {"application/json": {"schema": {"type": "array", "items": {"type": "integer", "maximum": 5}}}}
    description = {"openapi": "3.0.3", "info": {"title": "Short", "version": "1"}, "paths": {"/x": {"post": {
        "requestBody": {"content": content}, "responses": {"200": {"description": "ok", "content": content}}}}}}
    app = flask.Flask("short")
    app.post("/x")(lambda: flask.Response(iter([body]), headers=headers))
    coverage = CoverageMap.from_dict(description)
    client = coverage.flask.track_client(app.test_client())
    for _ in range(count):
        assert client.post("/x", data=body, headers=headers).get_data() == body
    exchange = (plain_request("POST", "http://localhost/x", headers, body), plain_response(200, 1.0, body, headers))
    reference = recorded_directly(description, [exchange] * count)
    assert reference.statistic()["response_keywords"]["violated"] == 1
    assert coverage_counts(coverage) == coverage_counts(reference)


@pytest.mark.filterwarnings("ignore:Request HEAD /pets/1 matches no operation:varnitel.CoverageWarning")
def test_buffered_bodies_are_recorded_at_once_and_left_as_they_were(petstore, buffered):
    # A body the application holds whole is read where it lies, without
    # running the iterators the user reads: the response is as untracked.
    app = make_app("generator")
    client = buffered.flask.track_client(app.test_client())
    untracked = app.test_client()
    for method, path in (("GET", "/pets"), ("HEAD", "/pets/1")):
        response = client.open(path, method=method)
        expected = untracked.open(path, method=method)
        (entry,) = buffered.drain_interactions()
        assert type(response.response) is type(expected.response)
        assert response.is_streamed == expected.is_streamed
        assert response.get_data() == expected.get_data()
        assert (entry["method"], entry["response_body"]) == (method, expected.get_data() or None)
    assert app.made == []  # HEAD sends no body: the stream never ran


MIB = 1 << 20


PADDING = 56  # MiB of each long body: four such fit a map's 256 MiB, five do not


def long_pets(petstore):
    """The streaming pets API, where each pet's body is a Pet padded with
    PADDING MiB of spaces, sent a MiB at a time."""
    app = flask.Flask("long")
    padding = b" " * MIB

    @app.get("/pets/<int:pet_id>")
    def show_pet(pet_id):
        def chunks():
            yield b'{"id": %d, "name": "Rex"' % pet_id
            yield from itertools.repeat(padding, PADDING)
            yield b"}"

        return flask.Response(chunks(), mimetype="application/json")

    return streaming(petstore), app


def long_body(pet):
    return b'{"id": %d, "name": "Rex"' % pet + b" " * (PADDING * MIB) + b"}"


def test_streams_left_open_keep_what_they_read_up_to_one_bound_together(petstore):
    # Five streams read far and left open pass what a map keeps of them: the
    # one that passes it is recorded without its body, said once for the
    # operation, and the others, read whole later, keep theirs. A stream
    # read whole is recorded and gives its bytes back, and so does one read
    # in part and let go, so one read whole after them keeps its body too.
    description, app = long_pets(petstore)
    coverage = CoverageMap.from_dict(description)
    client = coverage.flask.track_client(app.test_client())
    opened = {pet: client.get(f"/pets/{pet}") for pet in range(1, 6)}
    reading = {pet: response.iter_encoded() for pet, response in opened.items()}
    for chunks in reading.values():
        collections.deque(itertools.islice(chunks, PADDING + 1), maxlen=0)
    with pytest.warns(CoverageWarning) as said:
        for pet in (1, 2, 3, 4):
            collections.deque(reading[pet], maxlen=0)
        let_go = client.get("/pets/6")
        list(itertools.islice(let_go.iter_encoded(), 20))
        del let_go
        gc.collect()
        assert client.get("/pets/7").get_data() == long_body(7)
        collections.deque(reading[5], maxlen=0)
        counts = coverage_counts(coverage)
    assert [str(warning.message) for warning in said] == [
        "A streamed response of GET /pets/{petId} is recorded without its body: the streamed responses left open "
        "kept more than 256 MiB of what the client read, together (said once for this operation)"
    ]
    bodies = {1: long_body(1), 2: long_body(2), 3: long_body(3), 4: long_body(4), 5: None, 6: None, 7: long_body(7)}
    headers = dict(opened[1].headers)
    exchanges = [
        (plain_request("GET", f"http://localhost/pets/{pet}"), plain_response(200, 0.0, body, headers))
        for pet, body in bodies.items()
    ]
    assert counts == coverage_counts(recorded_directly(description, exchanges))
