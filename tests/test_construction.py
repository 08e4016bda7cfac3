"""Building maps: from_path, from_dict (with the conversion of Python values
into the JSON value), from_url, and the buffering default."""

import collections
import dataclasses
import datetime
import decimal
import errno
import json
import math
import os
import pathlib
import threading
import time
import warnings
from types import MappingProxyType, SimpleNamespace

import pytest

from conftest import PETSTORE_JSON, coverage_counts, number, run_isolated
from varnitel import CoverageMap, CoverageWarning

YAML_DOC = """
openapi: 3.0.3
info: {title: Pets, version: "1"}
paths:
  /pets:
    get:
      responses:
        '200': {description: ok}
"""


def ratio_of(m):
    return m.get_schema()["x-ratio"]


class TestFromPath:
    # The name picks the reader that runs first (YAML for .yaml and .yml);
    # either keeps the number's text, so JSON text reads alike through both.
    @pytest.mark.parametrize("name", ["api.json", "api.yaml", "api.yml", "dir/api.yml", "api.YAML", "api.yaml.bak",
                                      ".yaml"])
    def test_json_text_reads_alike_whatever_the_name(self, tmp_path, name):
        path = tmp_path / name
        path.parent.mkdir(exist_ok=True)
        path.write_text(PETSTORE_JSON)
        m = CoverageMap.from_path(str(path), buffering=True)
        assert ratio_of(m) == number("1.50")
        assert m.get_options() == {"base_path": None, "location": str(path), "replay": True}

    def test_yaml_in_a_json_file_falls_back_to_yaml(self, tmp_path):
        path = tmp_path / "api.json"
        path.write_text(YAML_DOC)
        m = CoverageMap.from_path(path, buffering=True)
        assert list(m.get_schema()["paths"]) == ["/pets"]

    def test_pathlib_path_is_read_and_becomes_the_location(self, tmp_path):
        path = tmp_path / "api.json"
        path.write_text(PETSTORE_JSON)
        m = CoverageMap.from_path(path, base_path="/v1/", buffering=True)
        assert m.get_options() == {"base_path": "/v1/", "location": str(path), "replay": True}

    @pytest.mark.parametrize("path", [b"api.json", pathlib.PurePosixPath("api.json"), 3])
    def test_other_path_types_are_refused(self, path):
        with pytest.raises(ValueError) as caught:
            CoverageMap.from_path(path)
        assert str(caught.value) == "path must be a string or pathlib.Path object"

    def test_missing_file(self, tmp_path):
        with pytest.raises(FileNotFoundError) as caught:
            CoverageMap.from_path(str(tmp_path / "absent.json"))
        assert caught.value.args == (f"{os.strerror(errno.ENOENT)} (os error 2)",)
        assert caught.value.errno is None

    def test_directory(self, tmp_path):
        with pytest.raises(ValueError) as caught:
            CoverageMap.from_path(str(tmp_path))
        assert str(caught.value) == (
            f"Failed to parse schema: Failed to read file: {os.strerror(errno.EISDIR)} (os error 21)"
        )

    def test_content_that_is_not_utf8(self, tmp_path):
        path = tmp_path / "api.json"
        path.write_bytes('{"title": "Café"}'.encode("latin-1"))
        with pytest.raises(ValueError) as caught:
            CoverageMap.from_path(str(path))
        assert str(caught.value) == "Failed to parse schema: Failed to read file: stream did not contain valid UTF-8"

    def test_a_device_that_never_ends_is_refused_past_256_mib(self):
        with pytest.raises(ValueError) as caught:
            CoverageMap.from_path("/dev/zero")
        assert str(caught.value) == "Failed to parse schema: Failed to read file: file larger than 256 MiB"

    def test_a_file_past_256_mib_is_refused_unread(self, tmp_path):
        # Sparse: it takes no disk, and reading it would take its size in
        # memory, which the interpreter here is not given.
        path = tmp_path / "huge.json"
        with open(path, "wb") as huge:
            huge.truncate((256 << 20) + 1)
        code = f"""
import resource
resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))
from varnitel import CoverageMap
try:
    CoverageMap.from_path({str(path)!r})
except ValueError as refused:
    print(refused)
"""
        assert run_isolated(code) == "Failed to parse schema: Failed to read file: file larger than 256 MiB\n"

    def test_a_pipe_is_read_as_its_writer_gives_it_without_holding_the_interpreter(self, tmp_path):
        # Another thread runs meanwhile (here the writer itself), and a
        # signal whose handler raises ends the wait for a writer. In an
        # interpreter of its own, whose main thread takes the signal. The
        # signal comes again until its handler has run: one that lands
        # before the read begins to wait (on a loaded machine) is run only
        # once a later one interrupts the wait, as with Python's own open().
        code = """
import os, signal, sys, threading
from varnitel import CoverageMap
fifo = sys.argv[1]
os.mkfifo(fifo)
handled = threading.Event()
def interrupt(signum, frame):
    if not handled.is_set():
        handled.set()
        raise KeyboardInterrupt
signal.signal(signal.SIGINT, interrupt)
def keep_signalling():
    while not handled.wait(0.3):
        os.kill(os.getpid(), signal.SIGINT)
try:
    threading.Thread(target=keep_signalling).start()
    CoverageMap.from_path(fifo)
except KeyboardInterrupt:
    print("interrupted")
writer = threading.Thread(target=lambda: open(fifo, "w").write(sys.argv[2]))
writer.start()
print(CoverageMap.from_path(fifo).statistic()["operations"]["total"])
"""
        assert run_isolated(code, str(tmp_path / "api.json"), PETSTORE_JSON, seconds=30).split() == ["interrupted", "3"]

    def test_nul_in_the_path(self):
        with pytest.raises(ValueError, match="file name contained an unexpected NUL byte"):
            CoverageMap.from_path("api\0.json")

    # Text a reader takes that is no object can be no API description (an
    # HTML page can read as one YAML string): refused as text no reader
    # takes is, so no map without operations stands for it.
    @pytest.mark.parametrize("name, text, kind", [
        ("login.html", "<html>\n<body><p>Please sign in</p></body>\n</html>\n", "a string"),
        ("api.yaml", "- /pets\n- /owners\n", "an array"),
        ("api.yaml", "~\n", "null"),
        ("api.json", "3.1", "a number"),
        ("api.json", "true", "a boolean"),
    ])
    def test_text_that_is_no_object(self, tmp_path, name, text, kind):
        path = tmp_path / name
        path.write_text(text)
        with pytest.raises(ValueError) as caught:
            CoverageMap.from_path(path)
        assert str(caught.value) == (f"Failed to parse schema: the document is {kind}, not an API description "
                                     '(an object with "openapi" or "swagger")')

    @pytest.mark.parametrize("name", ["empty.json", "empty.yaml"])
    def test_text_that_neither_reader_accepts(self, tmp_path, name):
        path = tmp_path / name
        path.write_text("{" if name.endswith("json") else "a: [")
        with pytest.raises(ValueError) as caught:
            CoverageMap.from_path(str(path))
        message = str(caught.value)
        assert message.startswith("Failed to parse schema: Parse error:\n  JSON: ")
        json_part, yaml_part = message.split("\n  YAML: ")
        assert json_part.split("JSON: ")[1] and yaml_part


@dataclasses.dataclass
class Point:
    x: int
    y: float


@dataclasses.dataclass(slots=True)
class SlottedPoint:
    x: int
    y: int = 0


class FrozenMapping(collections.abc.Mapping):
    def __init__(self, data):
        self.data = data

    def __getitem__(self, key):
        return self.data[key]

    def __iter__(self):
        return iter(self.data)

    def __len__(self):
        return len(self.data)


class Steps(collections.abc.Sequence):
    def __getitem__(self, index):
        return [1, 2][index]

    def __len__(self):
        return 2


HOLDS = ": a document holds None, bool, int, float, str, and lists and dicts of them"


def converted(value):
    """The JSON form of `value` as get_schema hands it back."""
    return CoverageMap.from_dict({"openapi": "3.0.3", "v": value}, buffering=True).get_schema()["v"]


class TestFromDict:
    @pytest.mark.parametrize(
        "value, expected",
        [
            (None, None),
            (True, True),
            (0, number("0")),
            (2**100, number(str(2**100))),
            (2**128 - 1, number(str(2**128 - 1))),
            (-(2**127), number(str(-(2**127)))),
            (1.5, number("1.5")),
            # No JSON holds NaN or an infinity: null, as YAML's .nan and .inf.
            (float("nan"), None),
            (float("inf"), None),
            (float("-inf"), None),
            ((1, "a"), [number("1"), "a"]),
            (Steps(), [number("1"), number("2")]),
            (FrozenMapping({"b": 1, "a": 2}), {"a": number("2"), "b": number("1")}),
            (Point(1, 2.5), {"x": number("1"), "y": number("2.5")}),
            (SlottedPoint(3), {"x": number("3"), "y": number("0")}),
            ({"$varnitel:number": "1.50", "ignored": 1}, number("1.50")),
            ({"a": 1, "$varnitel:number": "x"}, {"$varnitel:number": "x", "a": number("1")}),
            # Dates and times as the ISO 8601 text a YAML document wrote.
            (datetime.date(2019, 1, 16), "2019-01-16"),
            (datetime.datetime(2019, 1, 16, 23, 52, 54, tzinfo=datetime.timezone.utc), "2019-01-16T23:52:54Z"),
            (datetime.datetime(2019, 1, 16, 23, 52, 54, tzinfo=datetime.timezone(datetime.timedelta(0))),
             "2019-01-16T23:52:54Z"),
            (datetime.datetime(2019, 1, 16, 23, 52, 54, 100000,
                               tzinfo=datetime.timezone(datetime.timedelta(hours=-5, minutes=-30))),
             "2019-01-16T23:52:54.100000-05:30"),
            (datetime.datetime(2019, 1, 16, 23, 52, 54, 500000, tzinfo=datetime.timezone.utc),
             "2019-01-16T23:52:54.500000Z"),
            (datetime.datetime(2019, 1, 16, 23, 52, 54), "2019-01-16T23:52:54"),
        ],
    )
    def test_conversion(self, value, expected):
        assert converted(value) == expected

    def test_a_description_read_by_pyyaml_builds_as_its_file_does(self, tmp_path):
        yaml = pytest.importorskip("yaml")
        text = """
openapi: 3.0.3
info: {title: Events, version: "1", x-released: 2019-01-16}
paths:
  /events:
    get:
      parameters:
        - name: since
          in: query
          schema: {type: string, format: date-time, example: 2019-01-16T23:52:54Z}
        - name: day
          in: query
          schema: {type: string, format: date, example: 2019-01-16, enum: [2019-01-16, 2019-01-17]}
        - name: local
          in: query
          schema: {type: string, example: 2019-01-16T23:52:54+05:30, default: 2019-01-16T23:52:54}
      responses:
        "200": {description: ok}
x-limits: [.nan, .inf, -.inf]
"""
        path = tmp_path / "events.yaml"
        path.write_text(text)
        from_file = CoverageMap.from_path(path, buffering=True)
        from_dict = CoverageMap.from_dict(yaml.safe_load(text), buffering=True)
        assert from_dict.get_schema() == from_file.get_schema()
        assert from_file.get_schema()["x-limits"] == [None, None, None]
        for m in (from_file, from_dict):
            for query in ("since=2019-01-16T23:52:54Z&day=2019-01-16&local=2019-01-16T23:52:54%2B05:30",
                          "since=yesterday&day=2019-01-18&local=x"):
                m.record(SimpleNamespace(method="GET", url=f"http://api.test/events?{query}", headers={}, body=None),
                         None, 1.0)
        assert coverage_counts(from_dict) == coverage_counts(from_file)
        assert from_dict.statistic()["examples"]["seen"] == 3

    def test_pyyaml_dates_are_the_text_isoformat_writes(self, tmp_path):
        # PyYAML hands over a datetime, not the document's text: from_dict
        # takes the text isoformat writes, where from_path keeps the
        # document's, and an enum compares a value with that text.
        yaml = pytest.importorskip("yaml")
        text = """
openapi: 3.0.3
info: {title: Events, version: "1"}
paths:
  /events:
    get:
      parameters:
        - {name: at, in: query, schema: {type: string, enum: [2019-01-16T23:52:54.5Z]}}
      responses:
        "200": {description: ok}
x-written: [2019-01-16T23:52:54+00:00, 2019-01-16 23:52:54, 2019-01-16T23:52:54-05]
"""
        path = tmp_path / "events.yaml"
        path.write_text(text)
        from_file = CoverageMap.from_path(path)
        from_dict = CoverageMap.from_dict(yaml.safe_load(text))
        file_schema = CoverageMap.from_path(path, buffering=True).get_schema()
        dict_schema = CoverageMap.from_dict(yaml.safe_load(text), buffering=True).get_schema()
        assert file_schema["x-written"] == ["2019-01-16T23:52:54+00:00", "2019-01-16 23:52:54",
                                                       "2019-01-16T23:52:54-05"]
        assert dict_schema["x-written"] == ["2019-01-16T23:52:54Z", "2019-01-16T23:52:54",
                                                       "2019-01-16T23:52:54-05:00"]
        assert dict_schema["paths"]["/events"]["get"]["parameters"][0]["schema"]["enum"] == [
            "2019-01-16T23:52:54.500000Z"]
        for m in (from_file, from_dict):
            m.record(SimpleNamespace(method="GET", url="http://api.test/events?at=2019-01-16T23:52:54.5Z",
                                     headers={}, body=None), None, 1.0)
        assert [m.statistic()["keywords"]["negative"] for m in (from_file, from_dict)] == [0, 1]

    @pytest.mark.parametrize(
        "value, error, message",
        [
            (2**128, OverflowError, "Python int larger than 128 bits at /v"),
            (-(2**127) - 1, OverflowError, "Python int larger than 128 bits at /v"),
            (object(), TypeError, "unsupported type object at /v" + HOLDS),
            ({1: "a"}, TypeError, "'int' object is not an instance of 'str': the key 1 at /v"),
            ({"a": 1, 2: "b"}, TypeError, "'int' object is not an instance of 'str': the key 2 at /v"),
            ({"$varnitel:number": 1}, TypeError, "'int' object is not an instance of 'str' at /v/$varnitel:number"),
            # What json.dumps refuses though Python calls it a collection.
            (b"x", TypeError, "unsupported type bytes at /v" + HOLDS),
            (bytearray(b"x"), TypeError, "unsupported type bytearray at /v" + HOLDS),
            (memoryview(b"x"), TypeError, "unsupported type memoryview at /v" + HOLDS),
            ({"enum": {1}}, TypeError, "unsupported type set at /v/enum" + HOLDS),
            ([frozenset({7})], TypeError, "unsupported type frozenset at /v/0" + HOLDS),
            ({"$varnitel:number": "1.5.0"}, ValueError, "invalid number text: 1.5.0 at /v/$varnitel:number"),
            # Each container on the way names its member or item.
            ({"paths": {"/a~b": {"get": {"x-price": decimal.Decimal("1.5")}}}}, TypeError,
             "unsupported type Decimal at /v/paths/~1a~0b/get/x-price" + HOLDS),
            ({"responses": {200: {"description": "ok"}}}, TypeError,
             "'int' object is not an instance of 'str': the key 200 at /v/responses"),
            ([{"a": 1}, ({"b": [datetime.time(1, 2)]},)], TypeError, "unsupported type time at /v/1/0/b/0" + HOLDS),
            (FrozenMapping({"a": [2**200]}), OverflowError, "Python int larger than 128 bits at /v/a/0"),
            (Point(1, object()), TypeError, "unsupported type object at /v/y" + HOLDS),
            # A dataclass itself, not an instance of it.
            ({"a": [Point]}, TypeError, "unsupported type type at /v/a/0" + HOLDS),
            (SlottedPoint, TypeError, "unsupported type type at /v" + HOLDS),
        ],
    )
    def test_conversion_failures(self, value, error, message):
        with pytest.raises(error) as caught:
            converted(value)
        assert type(caught.value) is error
        assert str(caught.value) == message

    def test_the_document_itself_may_be_any_mapping(self):
        doc = {"openapi": "3.0.3", "info": {"title": "t", "version": "1"},
               "paths": {"/a": {"get": {"responses": {"200": {"description": "ok"}}}}}}
        for document in (FrozenMapping(doc), MappingProxyType(doc)):
            m = CoverageMap.from_dict(document, buffering=True)
            assert m.get_schema() == CoverageMap.from_dict(doc, buffering=True).get_schema()
            assert [(o["method"], o["path"]) for o in m.operation_reports()] == [("GET", "/a")]

    def test_a_key_of_the_document_itself(self):
        with pytest.raises(TypeError) as caught:
            CoverageMap.from_dict({"openapi": "3.0.3", 1: "a"})
        assert str(caught.value) == "'int' object is not an instance of 'str': the key 1 at the root of the document"

    def test_exceptions_of_python_code_pass_unchanged(self):
        class Broken(collections.abc.Mapping):
            __getitem__ = __len__ = None

            def __iter__(self):
                raise KeyError("from iter")

        with pytest.raises(KeyError, match="from iter"):
            converted(Broken())

    def test_dict_changed_while_read(self):
        data = {"a": 1}

        class Mutating:
            @property
            def __dataclass_fields__(self):
                data["more"] = 2
                return {}

        data["b"] = Mutating()
        with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
            CoverageMap.from_dict(data)

    def test_mapping_whose_items_list_changes_while_read(self):
        # items() hands back the mapping's own list, and converting the first
        # value empties it: the pairs read are those items() returned.
        class Emptying(collections.abc.Sequence):
            def __getitem__(self, index):
                kept.clear()
                return [1][index]

            def __len__(self):
                return 1

        class Keeping(FrozenMapping):
            def items(self):
                return kept

        kept = [("a", Emptying())] + [("k%d" % i, "v%d" % i) for i in range(100)]
        expected = {"a": [number("1")], **{"k%d" % i: "v%d" % i for i in range(100)}}
        assert converted(Keeping({})) == expected
        assert kept == []

    def test_deep_nesting_is_refused_not_a_crash(self):
        value = []
        for _ in range(100_000):
            value = [value]
        with pytest.raises(RecursionError):
            converted(value)

    def test_a_dict_naming_no_version_gives_a_map_and_says_so(self):
        # A map built again from the kept document says it alike; the
        # controller's, rebuilt with the worker's options, leaves it to the
        # worker, which said it.
        said = 'the description: it names neither "openapi" nor "swagger", and is read as OpenAPI 3.0'
        for document in ({}, {"paths": {"/a": {"get": {}}}}):
            with pytest.warns(CoverageWarning) as first:
                worker = CoverageMap.from_dict(document, buffering=True)
            with pytest.warns(CoverageWarning) as second:
                again = CoverageMap.from_dict(worker.get_schema(), buffering=True)
            with warnings.catch_warnings():
                warnings.simplefilter("error", CoverageWarning)
                rebuilt = CoverageMap.from_dict(worker.get_schema(), **worker.get_options(), buffering=True)
            assert [str(w.message) for w in first] == [str(w.message) for w in second] == [said]
            assert worker.get_schema() == again.get_schema() == rebuilt.get_schema() == document
            assert rebuilt.statistic()["operations"]["total"] == len(document.get("paths", {}))

    def test_numbers_keep_their_text_through_the_worker_round_trip(self, tmp_path):
        path = tmp_path / "api.json"
        path.write_text(PETSTORE_JSON)
        worker = CoverageMap.from_path(path, base_path="/v1", buffering=True)
        rebuilt = CoverageMap.from_dict(worker.get_schema(), **worker.get_options(), buffering=True)
        assert ratio_of(rebuilt) == number("1.50")
        assert rebuilt.get_options() == {"base_path": "/v1", "location": str(path), "replay": True}
        assert rebuilt.get_schema() == worker.get_schema()


FANNED_CHAIN = """
import json, sys
from varnitel import CoverageMap
keyword, last = sys.argv[1], json.loads(sys.argv[2])
schemas = {f"S{i}": {keyword: [{"$ref": f"#/components/schemas/S{i + 1}"}] * 4} for i in range(64)}
schemas["S64"] = last
top = {"$ref": "#/components/schemas/S0"}
m = CoverageMap.from_dict({
    "openapi": "3.0.3",
    "info": {"title": "chain", "version": "1"},
    "components": {"schemas": schemas},
    "paths": {"/p": {"post": {
        "parameters": [{"name": "q", "in": "query", "schema": top}],
        "requestBody": {"content": {"application/json": {"schema": top}}},
        "responses": {"200": {"description": "ok", "content": {"application/json": {"schema": top}}}},
    }}},
})
print(json.dumps(sorted({(k["location"], k["schema_path"]) for k in m.uncovered_keywords()})))
"""

REFERENCED_FILE = """
import sys
from varnitel import CoverageMap
m = CoverageMap.from_dict({
    "openapi": "3.0.3",
    "info": {"title": "files", "version": "1"},
    "paths": {"/p": {"get": {
        "parameters": [{"$ref": sys.argv[1] + "#/p"}, {"name": "q", "in": "query", "schema": {}}],
        "responses": {"200": {"description": "ok"}},
    }}},
})
print([p["name"] for p in m.operation_report("GET", "/p")["parameters"]])
"""


class TestHostileDocuments:
    # The last schema makes every item of every level count: no anyOf item
    # is always valid, every allOf item is.
    @pytest.mark.parametrize(
        "keyword, last",
        [("anyOf", '{"type": "string"}'), ("oneOf", '{"type": "string"}'), ("allOf", "{}")],
    )
    def test_reference_chains_with_fan_out_build_once_per_target(self, keyword, last):
        # 4**64 reference paths lead from each schema to S64.
        found = json.loads(run_isolated(FANNED_CHAIN, keyword, last))
        for location in ("query", "body"):
            assert [location, f"/components/schemas/S63/{keyword}/3/$ref"] in found

    @pytest.mark.parametrize("target", ["/proc/self/mem", "/proc/kmsg"])
    def test_referenced_file_whose_read_fails_or_would_block(self, target):
        # Both report a regular file; reading the first fails at once, reading
        # the second waits for the next kernel message. The reference is a
        # build issue, like a file that cannot be opened.
        if not os.path.exists(target):
            pytest.skip(f"no {target}")
        assert run_isolated(REFERENCED_FILE, target) == "['q']\n"


class TestBufferingDefault:
    @pytest.mark.parametrize(
        "value, buffers", [("1", True), (None, False), ("", False), ("0", False), ("true", False), (" 1", False)]
    )
    def test_environment_variable(self, monkeypatch, petstore, value, buffers):
        if value is None:
            monkeypatch.delenv("_VARNITEL_XDIST", raising=False)
        else:
            monkeypatch.setenv("_VARNITEL_XDIST", value)
        assert (CoverageMap.from_dict(petstore).get_schema() is not None) is buffers

    def test_explicit_argument_wins(self, monkeypatch, petstore):
        monkeypatch.setenv("_VARNITEL_XDIST", "1")
        assert CoverageMap.from_dict(petstore, buffering=False).get_schema() is None

    def test_numpy_boolean_counts_as_a_boolean(self, petstore):
        numpy = pytest.importorskip("numpy")
        assert CoverageMap.from_dict(petstore, buffering=numpy.True_).get_schema() is not None


class TestFromUrl:
    def test_json_document(self, server):
        url = f"{server}/docs/openapi.json"
        m = CoverageMap.from_url(url, buffering=True)
        assert ratio_of(m) == number("1.50")
        assert m.get_options() == {"base_path": None, "location": url, "replay": True}

    @pytest.mark.parametrize("path", ["/docs/openapi.yaml?version=2", "/docs/download?file=openapi.yaml"])
    def test_json_text_reads_alike_whatever_the_url_path(self, server, path):
        assert ratio_of(CoverageMap.from_url(server + path, buffering=True)) == number("1.50")

    def test_redirects_are_followed(self, server):
        m = CoverageMap.from_url(f"{server}/redirect/3", buffering=True)
        assert ratio_of(m) == number("1.50")

    def test_a_document_that_is_no_object_is_refused(self, server):
        with pytest.raises(ValueError) as caught:
            CoverageMap.from_url(f"{server}/pets")  # the pets themselves, a list
        assert str(caught.value) == ("Failed to parse schema: the document is an array, not an API description "
                                     '(an object with "openapi" or "swagger")')

    def test_invalid_utf8_becomes_replacement_characters(self, server):
        m = CoverageMap.from_url(f"{server}/docs/invalid-utf8.json", buffering=True)
        assert m.get_schema()["info"]["title"] == "P\ufffdets"

    @pytest.mark.parametrize(
        "path, expected",
        [
            ("/status/404", "HTTP status client error (404 Not Found) for url ({url})"),
            ("/status/503", "HTTP status server error (503 Service Unavailable) for url ({url})"),
            ("/status/418?reason=Short%20and%20stout", "HTTP status client error (418 Short and stout) for url ({url})"),
            ("/status/599", "HTTP status server error (599 <unknown status code>) for url ({url})"),
            ("/redirect/11", "error following redirect for url ({server}/redirect/1)"),
            ("/huge", "response body larger than 256 MiB for url ({url})"),
        ],
    )
    def test_fetch_failures(self, server, path, expected):
        url = server + path
        with pytest.raises(OSError) as caught:
            CoverageMap.from_url(url)
        assert type(caught.value) is OSError
        assert str(caught.value) == "Failed to fetch schema: " + expected.format(url=url, server=server)
        assert caught.value.errno is None

    @pytest.mark.parametrize(
        "url, expected",
        [
            ("not a url", "builder error"),
            ("ftp://127.0.0.1/api.json", "builder error for url (ftp://127.0.0.1/api.json)"),
            ("file:///etc/passwd", "builder error for url (file:///etc/passwd)"),
        ],
    )
    def test_urls_the_client_refuses(self, url, expected):
        with pytest.raises(OSError) as caught:
            CoverageMap.from_url(url)
        assert str(caught.value) == "Failed to fetch schema: " + expected

    def test_connection_refused(self):
        import socket

        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        url = f"http://127.0.0.1:{port}/api.json"
        with pytest.raises(OSError) as caught:
            CoverageMap.from_url(url)
        assert str(caught.value) == f"Failed to fetch schema: error sending request for url ({url})"

    def test_other_threads_run_while_fetching(self, server):
        ticks = []
        stop = threading.Event()

        def tick():
            while not stop.is_set():
                ticks.append(time.monotonic())
                time.sleep(0.01)

        ticker = threading.Thread(target=tick)
        ticker.start()
        try:
            start = time.monotonic()
            CoverageMap.from_url(f"{server}/slow?seconds=0.5")
            end = time.monotonic()
        finally:
            stop.set()
            ticker.join()
        assert end - start >= 0.5
        assert sum(1 for t in ticks if start < t < end) >= 10
