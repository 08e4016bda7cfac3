"""The statistic, threshold checks, coverage gaps and uncovered keywords as
Python values: their keys, order and types, what they count after recorded
traffic, and the buffered interactions they process first."""

import math
import struct

import pytest

from conftest import plain_request, plain_response
from varnitel import CoverageMap

SHOP = {
    "openapi": "3.0.3",
    "info": {"title": "Shop", "version": "1"},
    "paths": {
        "/items": {
            "get": {
                "parameters": [{"name": "q", "in": "query", "schema": {}}, {"name": "page", "in": "query", "schema": {}}],
                "responses": {"200": {"description": "ok"}},
            },
            "post": {"responses": {"201": {"description": "created"}, "default": {"description": "error"}}},
        },
        "/items/{id}": {
            "get": {
                "parameters": [{"name": "id", "in": "path", "required": True, "schema": {}}],
                "responses": {"200": {"description": "ok"}, "404": {"description": "missing"}},
            }
        },
    },
}

# One operation: `a` has no keyword, `c` one that a single value never
# covers both ways, so sending both leaves 1 of 2 parameters fully covered
# and the other partial. The 404 body schema gives the response keywords.
THRESHOLDS = {
    "openapi": "3.0.3",
    "info": {"title": "T", "version": "1"},
    "paths": {
        "/p": {
            "get": {
                "parameters": [
                    {"name": "a", "in": "query", "schema": {}},
                    {"name": "c", "in": "query", "schema": {"minLength": 2}},
                ],
                "responses": {
                    "200": {"description": "ok"},
                    "404": {
                        "description": "missing",
                        "content": {"application/json": {"schema": {"type": "object"}}},
                    },
                },
            }
        }
    },
}


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def get(url, timestamp, status=200, elapsed=0.25, method="GET"):
    return plain_request(method=method, url=url), plain_response(status, elapsed, None, {}), timestamp


def test_statistic_of_a_map_without_traffic_has_totals_only():
    stat = CoverageMap.from_dict(SHOP).statistic()
    assert stat == {
        "operations": {"seen": 0, "total": 3, "timeline": []},
        "parameters": {"positive": 0, "negative": 0, "partial": 0, "full": 0, "total": 3, "timeline": []},
        "keywords": {"positive": 0, "negative": 0, "partial": 0, "full": 0, "total": 0, "timeline": []},
        "examples": {"seen": 0, "total": 0, "timeline": []},
        "responses": {"seen": 0, "total": 5, "elapsed_total_seconds": 0.0, "timeline": []},
        "response_keywords": {"reached": 0, "violated": 0, "total": 0},
    }
    # Key order is part of the result, and so are the types.
    assert [(k, list(v)) for k, v in stat.items()] == [
        ("operations", ["seen", "total", "timeline"]),
        ("parameters", ["positive", "negative", "partial", "full", "total", "timeline"]),
        ("keywords", ["positive", "negative", "partial", "full", "total", "timeline"]),
        ("examples", ["seen", "total", "timeline"]),
        ("responses", ["seen", "total", "elapsed_total_seconds", "timeline"]),
        ("response_keywords", ["reached", "violated", "total"]),
    ]
    assert type(stat["responses"]["elapsed_total_seconds"]) is float
    assert type(stat["operations"]["total"]) is int


def test_statistic_counts_traffic_with_timelines():
    m = CoverageMap.from_dict(SHOP)
    m.record(*get("http://api.test/items?q=a", 10.0, elapsed=0.1))
    m.record(*get("http://api.test/items", 10.0, status=201, elapsed=0.2, method="POST"))
    m.record(*get("http://api.test/items?q=b", 20.0))
    m.record(*get("http://api.test/items/7", 30.0, status=404))
    stat = m.statistic()
    # Two operations first hit by interactions at the same moment: one point.
    assert stat["operations"] == {"seen": 3, "total": 3, "timeline": [(10.0, 2), (30.0, 1)]}
    assert all(type(t) is float and type(n) is int for t, n in stat["operations"]["timeline"])
    assert (stat["parameters"]["full"], stat["parameters"]["partial"], stat["parameters"]["total"]) == (2, 0, 3)
    responses = stat["responses"]
    assert (responses["seen"], responses["total"], responses["timeline"]) == (3, 5, [(10.0, 2), (30.0, 1)])
    # The single-precision sum, widened exactly rather than rounded to 0.8.
    total = responses["elapsed_total_seconds"]
    assert total == f32(total) and total == pytest.approx(0.8, abs=1e-6) and total != 0.8


def thresholds_map():
    m = CoverageMap.from_dict(THRESHOLDS)
    m.record(*get("http://api.test/p?a=1&c=x", 5.0))
    return m


def short(dimension, actual, minimum):
    return {"dimension": dimension, "actual": actual, "minimum": minimum}


THRESHOLD_CASES = [
    ({}, []),
    ({"parameters": 50.0}, []),  # equal passes; the partial parameter does not count
    ({"parameters": 50.1}, [short("parameters", 50.0, 50.1)]),
    ({"operations": 1}, []),
    ({"operations": 100.5}, [short("operations", 100.0, 100.5)]),
    ({"examples": 100}, []),  # no data, no check
    ({"responses": float("nan"), "parameters": -5}, []),
    # response_keywords is checked only when given.
    (
        {"operations": 101, "parameters": 101, "keywords": 101, "examples": 101, "responses": 101},
        [
            short("operations", 100.0, 101.0),
            short("parameters", 50.0, 101.0),
            short("keywords", 0.0, 101.0),
            short("responses", 50.0, 101.0),
        ],
    ),
    ({"response_keywords": 0.5, "responses": 50}, [short("response_keywords", 0.0, 0.5)]),
]


@pytest.mark.parametrize("minimums, expected", THRESHOLD_CASES)
def test_check_thresholds(minimums, expected):
    result = thresholds_map().check_thresholds(**minimums)
    assert result == expected
    for entry in result:
        assert list(entry) == ["dimension", "actual", "minimum"]
        assert type(entry["actual"]) is float and type(entry["minimum"]) is float


class Minimum:
    """A number only by `__index__`."""

    def __index__(self):
        return 60


def test_check_thresholds_takes_any_float_convertible():
    assert thresholds_map().check_thresholds(parameters=Minimum()) == [short("parameters", 50.0, 60.0)]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda m: m.check_thresholds(operations="80"), TypeError, "argument 'operations': must be real number, not str"),
        (lambda m: m.check_thresholds(responses=[]), TypeError, "argument 'responses': must be real number, not list"),
        (lambda m: m.check_thresholds(50), TypeError,
         "CoverageMap.check_thresholds() takes 0 positional arguments but 1 was given"),
        (lambda m: m.check_thresholds(operation=50), TypeError,
         "CoverageMap.check_thresholds() got an unexpected keyword argument 'operation'"),
        (lambda m: m.check_thresholds(keywords=10**400), OverflowError, None),
    ],
)
def test_check_thresholds_refuses(call, error, message):
    with pytest.raises(error) as caught:
        call(thresholds_map())
    if message is not None:
        assert str(caught.value) == message


GAPS = {
    "openapi": "3.0.3",
    "info": {"title": "Gaps", "version": "1"},
    "paths": {
        "/b": {
            "post": {
                "parameters": [{"name": "id", "in": "query", "schema": {}}, {"name": "id", "in": "header", "schema": {}}],
                "responses": {"404": {"description": "x"}, "200": {"description": "x"}, "default": {"description": "x"}},
            },
            "get": {},
        },
        "/a": {
            "post": {},
            "get": {"parameters": [{"name": "n", "in": "query", "schema": {"type": "integer", "minimum": 1}}]},
        },
        # `/properties/a/minimum` is never reached by a value without `a`.
        "/e": {
            "get": {
                "parameters": [
                    {"name": "e", "in": "query", "schema": {"example": "x", "properties": {"a": {"minimum": 1}}}}
                ]
            }
        },
    },
}


def gap(kind, method, path, **fields):
    return {"kind": kind, "method": method, "path": path, **fields}


def test_coverage_gaps_of_unsent_operations_in_order():
    gaps = CoverageMap.from_dict(GAPS).coverage_gaps()
    assert gaps == [
        gap("operation_unseen", "GET", "/a"),
        gap("parameter_uncovered", "GET", "/a", location="query", parameter="n"),
        gap("operation_unseen", "POST", "/a"),
        gap("operation_unseen", "GET", "/b"),
        gap("operation_unseen", "POST", "/b"),
        gap("response_uncovered", "POST", "/b", status_code="200"),
        gap("response_uncovered", "POST", "/b", status_code="404"),
        gap("response_uncovered", "POST", "/b", status_code="default"),
        gap("parameter_uncovered", "POST", "/b", location="query", parameter="id"),
        gap("parameter_uncovered", "POST", "/b", location="header", parameter="id"),
        gap("operation_unseen", "GET", "/e"),
        gap("parameter_uncovered", "GET", "/e", location="query", parameter="e"),
    ]
    # The dicts keep their keys in the order shown.
    assert [list(g) for g in gaps[:2]] == [
        ["kind", "method", "path"],
        ["kind", "method", "path", "location", "parameter"],
    ]
    assert list(gaps[5]) == ["kind", "method", "path", "status_code"]


def test_coverage_gaps_of_a_sent_parameter_name_its_keywords_and_examples():
    m = CoverageMap.from_dict(GAPS)
    m.record(plain_request(url="http://api.test/e?e=zzz"), None)
    gaps = [g for g in m.coverage_gaps() if g["path"] == "/e"]
    assert gap("keyword_miss", "GET", "/e", location="query", parameter="e",
               schema_path="/properties/a/minimum", satisfiability="Normal") in gaps
    assert gaps[-1] == gap("example_unseen", "GET", "/e", location="query", parameter="e")
    assert not any(g["kind"] in ("operation_unseen", "parameter_uncovered") for g in gaps)
    keyword = next(g for g in gaps if g.get("schema_path") == "/properties/a/minimum")
    assert list(keyword) == ["kind", "method", "path", "location", "parameter", "schema_path", "satisfiability"]


def test_uncovered_keywords_list_unsent_parameters_as_missed():
    rows = CoverageMap.from_dict(GAPS).uncovered_keywords()
    assert rows[:2] == [
        {"method": "GET", "path": "/a", "location": "query", "parameter": "n", "schema_path": "/minimum",
         "state": "miss", "satisfiability": "Normal"},
        {"method": "GET", "path": "/a", "location": "query", "parameter": "n", "schema_path": "/type",
         "state": "miss", "satisfiability": "Normal"},
    ]
    assert [list(r) for r in rows[:1]] == [
        ["method", "path", "location", "parameter", "schema_path", "state", "satisfiability"]
    ]
    assert all(r["schema_path"] not in ("", "/$ref") for r in rows)


def test_everything_exercised_leaves_no_gaps():
    document = {"openapi": "3.0.3", "info": {"title": "x", "version": "1"},
                "paths": {"/x": {"get": {"parameters": [{"name": "a", "in": "query", "schema": {}}],
                                         "responses": {"200": {"description": "ok"}}}}}}
    m = CoverageMap.from_dict(document)
    m.record(*get("http://api.test/x?a=1", 1.0))
    assert m.coverage_gaps() == []
    assert m.uncovered_keywords() == []


def seen_operations(m):
    return m.statistic()["operations"]["seen"]


READERS = [
    lambda m: m.statistic(),
    lambda m: m.check_thresholds(),
    lambda m: m.coverage_gaps(),
    lambda m: m.uncovered_keywords(),
]


@pytest.mark.parametrize("read", READERS, ids=["statistic", "check_thresholds", "coverage_gaps", "uncovered_keywords"])
def test_readers_process_the_buffer_first(read):
    m = CoverageMap.from_dict(SHOP, buffering=True)
    m.record(*get("http://api.test/items", 1.0))
    read(m)
    # The drained interaction was recorded into the map by the call above.
    assert len(m.drain_interactions()) == 1
    assert seen_operations(m) == 1


def test_a_refused_threshold_leaves_the_buffer_alone():
    m = CoverageMap.from_dict(SHOP, buffering=True)
    m.record(*get("http://api.test/items", 1.0))
    with pytest.raises(TypeError):
        m.check_thresholds(operations="80")
    m.drain_interactions()
    assert seen_operations(m) == 0


def test_nan_timestamps_never_fold():
    m = CoverageMap.from_dict(SHOP)
    m.record(*get("http://api.test/items", math.nan))
    m.record(*get("http://api.test/items/1", math.nan))
    timeline = m.statistic()["operations"]["timeline"]
    assert [n for _, n in timeline] == [1, 1] and all(math.isnan(t) for t, _ in timeline)
