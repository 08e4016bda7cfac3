"""Direct recording: CoverageMap.record, record_error and
record_quindlefox_interactions, and the attribute readers behind them."""

import struct
import time
from types import SimpleNamespace

import pytest

from conftest import plain_request, plain_response, run_isolated
from varnitel import CoverageMap, CoverageWarning

METHODS = "GET, PUT, POST, DELETE, OPTIONS, HEAD, PATCH, TRACE, QUERY"


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def recorded(m, request, response=None, timestamp=None):
    m.record(request, response, timestamp)
    (entry,) = m.drain_interactions()
    return entry


MANY_HEADERS = """
import sys
from types import SimpleNamespace
from varnitel import CoverageMap
n = int(sys.argv[1])
m = CoverageMap.from_dict({"openapi": "3.0.3", "info": {"title": "h", "version": "1"}, "paths": {}}, buffering=True)
headers = {f"X-Header-{i}": str(i) for i in range(n)}
headers["x-header-0"] = "again"
m.record(SimpleNamespace(method="GET", url="http://api.test/", headers=headers, body=None), None)
(entry,) = m.drain_interactions()
names = list(entry["headers"])
print(len(names), names[0], entry["headers"]["X-Header-0"], names[-1])
"""


class TestRecord:
    def test_request_and_response_become_one_interaction(self, buffered):
        entry = recorded(
            buffered,
            plain_request("post", "http://api.test/pets?x=1", {"Content-Type": "application/json"}, '{"name": "Rex"}'),
            plain_response(201, 0.1, b'{"id": 3}', {"Content-Type": "application/json"}),
            1700000000,
        )
        assert entry == {
            "path": None,
            "method": "POST",
            "url": "http://api.test/pets?x=1",
            "body": b'{"name": "Rex"}',
            "headers": {"Content-Type": "application/json"},
            "status_code": 201,
            "elapsed": f32(0.1),
            "response_body": b'{"id": 3}',
            "response_headers": {"Content-Type": "application/json"},
            "timestamp": 1700000000.0,
        }

    def test_no_response_and_now(self, buffered):
        before = time.time()
        entry = recorded(buffered, plain_request())
        assert before <= entry["timestamp"] <= time.time()
        assert (entry["status_code"], entry["elapsed"], entry["response_body"], entry["response_headers"]) == (
            None,
            None,
            None,
            {},
        )

    def test_url_is_kept_as_parsed(self, buffered):
        entry = recorded(buffered, plain_request(url="HTTP://API.test:80/a/../pets"))
        assert entry["url"] == "http://api.test/pets"

    @pytest.mark.parametrize(
        "body, expected",
        [(None, None), (b"", b""), ("", b""), (True, b"true"), (42, b"42"), ("é", "é".encode()), (b"\xff", b"\xff")],
    )
    @pytest.mark.filterwarnings("ignore:A request body of GET /pets sent without a Content-Type was sent to an operation")
    def test_bodies(self, buffered, body, expected):
        assert recorded(buffered, plain_request(body=body))["body"] == expected

    def test_headers_merge_case_insensitively(self, buffered):
        entry = recorded(buffered, plain_request(headers={"X-Trace": "1", "x-trace": "2", "Accept": "*/*"}))
        assert entry["headers"] == {"X-Trace": "2", "Accept": "*/*"}

    def test_many_distinct_headers(self):
        # Each header name used to be compared with every name before it.
        output = run_isolated(MANY_HEADERS, "600000")
        assert output == "600000 X-Header-0 again X-Header-599999\n"

    def test_headers_of_a_dict_subclass_are_read_through_items(self, buffered):
        class Headers(dict):
            def items(self):
                return [("From-Items", "yes")]

        entry = recorded(buffered, plain_request(headers=Headers(ignored="x")))
        assert entry["headers"] == {"From-Items": "yes"}

    @pytest.mark.parametrize(
        "change, error, message",
        [
            (dict(method="CONNECT"), ValueError, f"Invalid HTTP method: CONNECT. Possible values: {METHODS}"),
            (dict(method=b"GET"), TypeError, "'bytes' object is not an instance of 'str'"),
            (dict(url="/pets"), ValueError, "Invalid URL: relative URL without a base"),
            (dict(url="http://[::1/"), ValueError, "Invalid URL: invalid IPv6 address"),
            (dict(headers=[("A", "b")]), TypeError, "Expected a dictionary for `headers` attribute"),
            (dict(headers={"A": 1}), TypeError, "'int' object is not an instance of 'str'"),
        ],
    )
    def test_request_failures(self, buffered, change, error, message):
        request = plain_request()
        vars(request).update(change)
        with pytest.raises(error) as caught:
            buffered.record(request, plain_response())
        assert str(caught.value) == message
        assert buffered.drain_interactions() == []

    @pytest.mark.parametrize(
        "change, error, message",
        [
            (dict(status_code=70000), OverflowError, "out of range integral type conversion attempted"),
            (dict(status_code=-1), OverflowError, "out of range integral type conversion attempted"),
            (dict(status_code="200"), TypeError, None),
            (dict(elapsed="fast"), TypeError, None),
        ],
    )
    def test_response_failures(self, buffered, change, error, message):
        response = plain_response()
        vars(response).update(change)
        with pytest.raises(error) as caught:
            buffered.record(plain_request(), response)
        if message:
            assert str(caught.value) == message
        assert buffered.drain_interactions() == []

    def test_missing_attribute(self, buffered):
        with pytest.raises(AttributeError):
            buffered.record(SimpleNamespace(method="GET", url="http://api.test/"), None)

    @pytest.mark.parametrize(
        "timestamp, message",
        [
            (True, "'bool' object is not an instance of 'int'"),
            (type("Seconds", (float,), {})(1.0), "'Seconds' object is not an instance of 'int'"),
            ("now", "'str' object is not an instance of 'int'"),
        ],
    )
    def test_timestamps_must_be_int_or_float(self, buffered, timestamp, message):
        with pytest.raises(TypeError) as caught:
            buffered.record(plain_request(), None, timestamp)
        assert str(caught.value) == message

    def test_method_text_is_parsed_case_insensitively(self, buffered):
        with pytest.warns(CoverageWarning, match="^Request PATCH /pets matches no operation"):
            assert recorded(buffered, plain_request(method="pAtCh"))["method"] == "PATCH"


class TestRecordError:
    def test_errors_are_buffered_as_given(self, buffered):
        with pytest.warns(CoverageWarning):
            assert buffered.record_error("TRACE", "/unknown", "boom") is None
        buffered.record_error("get", "/pets", "bad \udcff")
        assert buffered.drain_errors() == [
            {"method": "TRACE", "path": "/unknown", "message": "boom"},
            {"method": "GET", "path": "/pets", "message": "bad \ufffd"},
        ]
        assert buffered.drain_errors() == []

    def test_a_path_naming_no_operation_is_warned_of_once(self, petstore):
        m = CoverageMap.from_dict({**petstore, "servers": [{"url": "https://api.test/v1"}]})
        with pytest.warns(CoverageWarning) as said:
            for method, path in [("GET", "/pets/1"), ("GET", "/pets/1"), ("GET", "/v1/pets/{petId}"),
                                 ("PUT", "/pets/{petId}")]:
                m.record_error(method, path, "flaky")
        assert [str(w.message) for w in said] == [
            f"record_error for {named} names no operation of the API description and is attached to none: it "
            "takes a path template as the description writes it, without the base path"
            for named in ("GET /pets/1", "GET /v1/pets/{petId}", "PUT /pets/{petId}")
        ]
        m.record_error("GET", "/pets/{petId}", "flaky")  # no warning: the run treats them as errors
        assert m.operation_report("GET", "/v1/pets/{petId}")["errors"] == ["flaky"]

    def test_unknown_method(self, buffered):
        with pytest.raises(ValueError) as caught:
            buffered.record_error("FETCH", "/pets", "boom")
        assert str(caught.value) == f"Invalid HTTP method: FETCH. Possible values: {METHODS}"


def item(url="http://api.test/pets/1", response=None, timestamp=1700000000.5, **request):
    return SimpleNamespace(
        request=SimpleNamespace(url=url, body=request.get("body"), headers=request.get("headers", {})),
        response=response,
        timestamp=timestamp,
    )


class TestQuindlefox:
    def test_items_are_recorded_against_the_named_operation(self, buffered):
        items = [item(), item(response=plain_response(404, 0.5, b"{}"), body=b"x")]
        with pytest.warns(CoverageWarning, match="^A request body of GET /pets/{petId} sent without a Content-Type"):
            assert isinstance(buffered.record_quindlefox_interactions("GET", "/pets/{petId}", items), list)
        drained = buffered.drain_interactions()
        assert [d["path"] for d in drained] == ["/pets/{petId}", "/pets/{petId}"]
        assert [d["status_code"] for d in drained] == [None, 404]
        assert drained[1]["body"] == b"x"
        assert drained[0]["timestamp"] == 1700000000.5

    def test_empty_list(self, buffered):
        assert buffered.record_quindlefox_interactions("GET", "/pets", []) == []
        assert buffered.record_quindlefox_interactions("GET", "/nowhere", []) == []

    def test_a_template_naming_no_operation_is_warned_of_once(self, buffered):
        with pytest.warns(CoverageWarning) as said:
            for method, path in [("GET", "/pets/1"), ("GET", "/pets/1"), ("DELETE", "/pets")]:
                assert buffered.record_quindlefox_interactions(method, path, [item()]) == []
        assert [str(w.message) for w in said] == [
            f"Interactions given for {named} name no operation of the API description and count for nothing: the "
            "path is the template as the map holds it, base path included"
            for named in ("GET /pets/1", "DELETE /pets")
        ]
        assert buffered.statistic()["operations"]["seen"] == 0
        assert len(buffered.drain_interactions()) == 3  # still handed on, as the caller gave them

    @pytest.mark.parametrize(
        "bad, detail",
        [
            (SimpleNamespace(request=SimpleNamespace(url="http://a/", body=None, headers={}), response=None),
             "AttributeError: 'types.SimpleNamespace' object has no attribute 'timestamp'"),
            (item(url=type("Url", (str,), {})("http://a/")), "TypeError: 'Url' object is not an instance of 'str'"),
            (item(url="/relative"), "ValueError: Invalid request URL: relative URL without a base"),
            (item(timestamp=None), "TypeError: 'None' is not an instance of 'int'"),
            (item(response=plain_response(status_code=-5)),
             "OverflowError: out of range integral type conversion attempted"),
        ],
    )
    def test_a_bad_item_fails_the_whole_call(self, buffered, bad, detail):
        with pytest.raises(ValueError) as caught:
            buffered.record_quindlefox_interactions("GET", "/pets", [item(), bad])
        assert str(caught.value) == f"Error parsing interaction at index 1: {detail}"
        assert buffered.drain_interactions() == []

    def test_unknown_method_fails_before_items_are_read(self, buffered):
        with pytest.raises(ValueError, match="^Invalid HTTP method: BREW"):
            buffered.record_quindlefox_interactions("BREW", "/pets", [object()])

    def test_list_shrinking_while_read_stops_early(self, buffered):
        items = []

        class Shrinking:
            response = None
            timestamp = 1.0

            @property
            def request(self):
                items.clear()
                return item().request

        items.extend([Shrinking(), item(), item()])
        buffered.record_quindlefox_interactions("GET", "/pets", items)
        assert len(buffered.drain_interactions()) == 1
