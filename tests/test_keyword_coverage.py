"""Keyword coverage through the Python API: what recorded values count on
the schema keywords (type and enum items, folded keywords, examples), what
the OpenAPI compilation makes of a schema (refused patterns, nullable, the
meta-schema check, readOnly properties), the backtracking budget of a
body, the work budget of a value (a component referenced from many places,
a value it stops), the schema viewer's lines and cells after recorded
bodies, the page's cards beside the statistic, and the keyword outcomes
handed back to the API testing tool."""

import html
import json
import re
import warnings
from types import SimpleNamespace
from urllib.parse import quote

import pytest
from conftest import clique, plain_request, plain_response, run_isolated
from varnitel import CoverageMap, CoverageWarning


def document(schema, version="3.0.3", location="body"):
    """One operation, POST /x, whose request body or query parameter `q`
    has `schema`."""
    operation = {"responses": {"200": {"description": "ok"}}}
    if location == "body":
        operation["requestBody"] = {"content": {"application/json": {"schema": schema}}}
    else:
        operation["parameters"] = [{"name": "q", "in": "query", "schema": schema}]
    return {"openapi": version, "info": {"title": "t", "version": "1"}, "paths": {"/x": {"post": operation}}}


def send_body(m, value, timestamp=1.0):
    request = plain_request(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                            body=json.dumps(value).encode())
    m.record(request, plain_response(200, 0.1, b"", {}), timestamp)


def send_query(m, text, timestamp=1.0):
    m.record(plain_request(method="POST", url=f"http://api.test/x?q={text}"), None, timestamp)


def parameter_rows(m):
    return m.operation_report("POST", "/x").get("parameters", [])


def viewer_rows(m):
    """The first schema viewer of the page: (code text, valid cell, invalid
    cell) per line, cells as "hit 2", "miss" or "n/a"."""
    page = m.generate_html_report()
    viewer = page[page.find('<div class="sv">'):]
    viewer = viewer[:viewer.find('<div class="sv">', 1)]
    rows = []
    pattern = (r'<div class="sv-row[^"]*"><span class="ln">\d+</span><span class="cell v (\w+)">([^<]*)</span>'
               r'<span class="cell i (\w+)">([^<]*)</span><span class="cl">(.*?)</span></div>')
    for valid, valid_text, invalid, invalid_text, code in re.findall(pattern, viewer):
        cells = [f"hit {text}" if state == "hit" else state.replace("na", "n/a") for state, text in
                 ((valid, valid_text), (invalid, invalid_text))]
        rows.append((html.unescape(re.sub(r"<[^>]+>", "", code)), *cells))
    return rows


def test_type_list_counts_integer_and_number_items():
    m = CoverageMap.from_dict(document({"type": ["integer", "number"]}))
    send_body(m, 3)    # an integer is an "integer" and a "number"
    send_body(m, 3.5)
    send_body(m, 3.0)  # valid as an integer, but its text is no integer's
    send_body(m, "x")
    # The items can only pass (their invalid cells are n/a), though a match
    # counts on both of their counters.
    assert viewer_rows(m) == [
        ("{", "hit 3", "hit 1"),
        ('  "type": [', "hit 3", "hit 1"),
        ('    "integer",', "hit 1", "n/a"),
        ('    "number"', "hit 3", "n/a"),
        ("  ]", "hit 3", "hit 1"),
        ("}", "hit 3", "hit 1"),
    ]


def test_a_schema_reached_through_every_path_counts_each_path():
    # Each level of the body reaches the next through two references to S,
    # so the levels 0 to 40 are reached 2**k times each: counted as a walk of
    # every path would count them, without walking them.
    document_ = document({"$ref": "#/components/schemas/S"}, "3.1.0")
    s_ref = {"$ref": "#/components/schemas/S"}
    document_["components"] = {"schemas": {"S": {"type": "array", "items": {"anyOf": [s_ref, s_ref]}}}}
    m = CoverageMap.from_dict(document_)
    body = []
    for _ in range(40):
        body = [body]
    send_body(m, body)
    each_item = {"state": "partial", "valid": 2**40 - 1, "invalid": 0}
    assert keyword_rows(m) == [
        {"schema_path": "/components/schemas/S/items/anyOf", **each_item},
        {"schema_path": "/components/schemas/S/items/anyOf/0/$ref", **each_item},
        {"schema_path": "/components/schemas/S/items/anyOf/1/$ref", **each_item},
        {"schema_path": "/components/schemas/S/type", "state": "partial", "valid": 2**41 - 1, "invalid": 0},
    ]


def test_enum_counts_the_first_equal_item():
    m = CoverageMap.from_dict(document({"enum": ["y", "x", "x"]}))
    send_body(m, "x")
    send_body(m, "z")
    assert viewer_rows(m) == [
        ("{", "hit 1", "hit 1"),
        ('  "enum": [', "hit 1", "hit 1"),
        ('    "y",', "miss", "n/a"),
        ('    "x",', "hit 1", "n/a"),
        ('    "x"', "miss", "n/a"),
        ("  ]", "hit 1", "hit 1"),
        ("}", "hit 1", "hit 1"),
    ]


def uncovered_paths(m):
    return [(row["schema_path"], row["state"]) for row in m.uncovered_keywords()]


def test_keywords_with_one_entry_can_be_covered():
    # One pattern or one subschema reports the keyword's own outcome where a
    # list of several does, so a value that passes and one that fails cover
    # every line: nothing is left that no suite could reach.
    cases = [
        ({"type": "object", "patternProperties": {"^a": {"type": "string"}}}, [{"a": "x"}, {"a": 1}, 5]),
        ({"allOf": [{"type": "string"}]}, ["x", 1]),
        ({"anyOf": [{"type": "string"}]}, ["x", 1]),
        ({"oneOf": [{"type": "string"}]}, ["x", 1]),
    ]
    for schema, values in cases:
        for version in ("3.0.3", "3.1.0"):
            m = CoverageMap.from_dict(document(schema, version))
            for value in values:
                send_body(m, value)
            assert uncovered_paths(m) == [], (schema, version)
            assert m.check_thresholds(keywords=100) == [], (schema, version)
            assert all(cell.startswith("hit") for row in viewer_rows(m) for cell in row[1:]), (schema, version)


def test_additional_properties_true_is_reached_when_its_schema_passes():
    m = CoverageMap.from_dict(document({"type": "object", "additionalProperties": True}))
    assert uncovered_paths(m) == [("/additionalProperties", "miss"), ("/type", "miss")]
    send_body(m, [], timestamp=1.0)  # fails at the root: nothing folded
    assert uncovered_paths(m) == [("/additionalProperties", "miss"), ("/type", "needs_valid")]
    send_body(m, {"a": 1}, timestamp=2.0)
    assert uncovered_paths(m) == []
    # Both first covered by the passing body.
    assert m.statistic()["keywords"]["timeline"] == [(2.0, 2)]


def test_an_example_is_first_covered_when_seen_equal_and_different():
    m = CoverageMap.from_dict(document({"type": "string", "example": "a"}, location="query"))
    send_query(m, "a", timestamp=1.0)
    examples = m.statistic()["examples"]
    assert (examples["seen"], examples["total"], examples["timeline"]) == (1, 1, [])
    send_query(m, "b", timestamp=5.0)
    assert m.statistic()["examples"]["timeline"] == [(5.0, 1)]


@pytest.mark.parametrize("keyword", ["example", "default"])
def test_an_example_the_value_differs_from_fails_nothing_above_it(keyword):
    # The branch holding it still evaluates its members for the
    # unevaluatedProperties beside, in a request body and a response alike.
    schema = {"allOf": [{"properties": {"id": {"type": "integer", keyword: 7}}}],
              "unevaluatedProperties": {"type": "string"}}
    doc = document(schema, "3.1.0")
    doc["paths"]["/x"]["post"]["responses"]["200"]["content"] = {"application/json": {"schema": schema}}
    m = CoverageMap.from_dict(doc)
    body = b'{"id": 1}'
    m.record(plain_request(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                           body=body), plain_response(200, 0.1, body), 1.0)
    assert viewer_rows(m)[0] == ("{", "hit 1", "miss")
    assert m.operation_report("POST", "/x")["coverage"]["response_keywords"]["violated"] == 0


def keyword_rows(m):
    rows = parameter_rows(m)
    return rows[0].get("keywords") if rows else None


STOPPED_BODY = ("Schema evaluation stopped for a value of the request body (application/json) of POST /x, in the "
                "interaction POST /x: the value needs more work than its budget allows, so its keyword outcomes are "
                "counted neither valid nor invalid (said once for this operation and place)")
MIB_OF_AB = "ab" * (1 << 19)


@pytest.mark.parametrize("schema, body, small", [
    # 3,000 items of about 364,000 backtracking steps each: the budget
    # decides a few and stops the next.
    ({"type": "array", "items": {"type": "string", "pattern": "^(?=a)(?:(a|aa)*c|a*b)$"}}, ["a" * 23 + "b"] * 3000,
     ["a" * 23 + "b"]),
    # 200 checks of one 1 MiB string by a counted class: PCRE2's first
    # limits, and the states its automaton builds, come out of the
    # interaction's budget.
    ({"allOf": [{"pattern": "a.{20}c"}] * 200}, MIB_OF_AB, "a" * 22 + "c"),
], ids=["backtracking", "counted class"])
def test_a_value_whose_pattern_checks_outrun_the_budget_counts_nothing_and_is_warned_of(schema, body, small):
    m = CoverageMap.from_dict(document(schema))
    before = keyword_rows(m)
    with pytest.warns(CoverageWarning) as said:
        send_body(m, body)
        m.statistic()
    assert [str(warning.message) for warning in said] == [STOPPED_BODY]
    assert keyword_rows(m) == before  # neither valid nor invalid
    # The next body has a budget of its own.
    send_body(m, small)
    assert {row["invalid"] for row in keyword_rows(m)} == {0}
    assert {row["valid"] for row in keyword_rows(m)} == {1}


EMAIL = "^\\S+@\\S+\\.\\S{2,20}$"


@pytest.mark.parametrize("schema, body, valid", [
    # PCRE2 gives up on both (a million steps; quadratic backtracking), and
    # the automaton reads them at a scan's cost.
    ({"type": "string", "pattern": EMAIL}, "a" * 1_000_000, False),
    ({"type": "string", "pattern": EMAIL}, "@" * 300_000, False),
    # 1,000 prefixes on 9,000 member names: 9 million comparisons.
    ({"type": "object", "patternProperties": {f"^p{i}_": {"type": "integer"} for i in range(1000)}},
     {f"p{i % 1000}_{i}": i for i in range(9000)}, True),
    # 200 checks of one 1 MiB string by the automaton and a literal pattern.
    ({"allOf": [{"pattern": "^[ab]+$"}] * 200}, MIB_OF_AB, True),
    ({"allOf": [{"pattern": "^\\S*$"}] * 200}, MIB_OF_AB, True),
], ids=["e-mail on a", "e-mail on @", "prefixes", "automaton", "literal"])
def test_pattern_work_linear_in_the_schema_and_the_value_gets_its_verdict(schema, body, valid):
    # The value's scans have an allowance that grows with the schema and the
    # value, so they count as any other value does, without a warning.
    m = CoverageMap.from_dict(document(schema))
    with warnings.catch_warnings():
        warnings.simplefilter("error", CoverageWarning)
        send_body(m, body)
        m.statistic()
    [top] = [row for row in keyword_rows(m) if row["schema_path"] in ("/pattern", "/patternProperties", "/allOf")]
    assert (top.get("valid", 0), top.get("invalid", 0)) == ((1, 0) if valid else (0, 1))


def test_each_interaction_has_one_backtracking_budget():
    # The costly pattern of the test above on a query array, a header and the
    # response body: nine such strings are decided on one budget, whichever
    # values carry them, and the value that outruns it counts nothing; each
    # interaction takes up a budget of its own, recorded directly, as an
    # item of the tool's list or replayed from the buffer.
    pattern = "^(?=a)(?:(a|aa)*c|a*b)$"
    item = {"type": "string", "pattern": pattern}
    array = {"type": "array", "items": item}
    operation = {"parameters": [{"name": "q", "in": "query", "schema": array},
                                {"name": "h", "in": "header", "schema": item}],
                 "responses": {"200": {"description": "ok",
                                       "content": {"application/json": {"schema": array}}}}}
    doc = {"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "paths": {"/x": {"get": operation}}}
    value = "a" * 23 + "b"
    request = plain_request(method="GET", url="http://api.test/x?" + "&".join([f"q={value}"] * 8),
                            headers={"h": value})
    response = plain_response(200, 0.1, json.dumps([value] * 8).encode(), {"Content-Type": "application/json"})

    def counts(m):
        """(valid, invalid) of each parameter's pattern, and the response
        body's keywords (reached, violated)."""
        report = m.operation_report("GET", "/x")
        patterns = [next((k.get("valid", 0), k.get("invalid", 0)) for k in row["keywords"]
                         if k["schema_path"].endswith("pattern"))
                    for row in report["parameters"]]
        body = report["responses"][0]["bodies"][0]["coverage"]
        return [*patterns, (body["reached"], body["violated"])]

    m = CoverageMap.from_dict(doc)
    m.record(plain_request(method="GET", url="http://api.test/x"), response, 1.0)
    assert counts(m) == [(0, 0), (0, 0), (3, 0)]  # the response alone decides all its strings
    with pytest.warns(CoverageWarning, match="for a value of the response 200 .application/json. of GET /x"):
        m.record(request, response, 2.0)
        assert counts(m) == [(8, 0), (1, 0), (3, 0)]
    m.record(request, None, 3.0)
    assert counts(m) == [(16, 0), (2, 0), (3, 0)]

    for through_buffer in (False, True):
        tool = CoverageMap.from_dict(doc, buffering=through_buffer)
        items = [SimpleNamespace(request=request, response=None, timestamp=1.0)] * 2
        tool.record_quindlefox_interactions("GET", "/x", items)
        tool.record(request, None, 2.0)
        tool.record(request, None, 3.0)  # buffered: both replayed by the next report
        assert counts(tool) == [(32, 0), (4, 0), (0, 0)], through_buffer


def references_document(refs, inline=False):
    """POST /x whose body is an array of items that are an allOf of `refs`
    references to one component (or copies of it written inline)."""
    component = {"type": "integer"}
    branch = component if inline else {"$ref": "#/components/schemas/C"}
    document_ = document({"type": "array", "items": {"allOf": [branch] * refs}}, "3.1.0")
    document_["components"] = {"schemas": {"C": component}}
    return document_


def test_a_component_referenced_from_many_places_counts_every_place():
    # Each of the 100 items meets the component 20,000 times: counted valid
    # as the same schema written inline is, not stopped part way.
    counted = {}
    for inline in (False, True):
        m = CoverageMap.from_dict(references_document(20000, inline))
        send_body(m, list(range(100)))
        rows = {row["schema_path"]: (row["valid"], row["invalid"]) for row in keyword_rows(m)}
        assert all(invalid == 0 for _, invalid in rows.values())
        counted[inline] = rows
    assert counted[False]["/components/schemas/C/type"] == (2_000_000, 0)
    assert counted[False]["/items/allOf/19999/$ref"] == counted[True]["/items/allOf/19999/type"] == (100, 0)
    assert counted[False]["/items/allOf"] == counted[True]["/items/allOf"] == (100, 0)


@pytest.mark.parametrize("keyword, body", [
    ("items", [f"s{i}" for i in range(4000)]),
    ("propertyNames", {f"s{i}": 0 for i in range(4000)}),
])
def test_values_that_each_fan_out_through_references_count_in_full(keyword, body):
    # Every value meets forty levels that each reach the next through two
    # references: 2^40 paths, folded by the evaluation to a few evaluations
    # per level and value. What it keeps for 4,000 values passes its
    # bound, but what it keeps for one is no use to the next: it lets go of
    # it and goes on, every value counted invalid, none stopped (filter
    # "error" turns a warning into a failure).
    schemas = {f"N{i}": {"anyOf": [{"$ref": f"#/components/schemas/N{i + 1}"}] * 2} for i in range(40)}
    schemas["N40"] = {"type": "string", "pattern": "^zz"}
    document_ = document({"type": "array" if keyword == "items" else "object",
                          keyword: {"$ref": "#/components/schemas/N0"}}, "3.1.0")
    document_["components"] = {"schemas": schemas}
    m = CoverageMap.from_dict(document_)
    send_body(m, body)
    rows = {row["schema_path"]: (row["valid"], row["invalid"]) for row in keyword_rows(m)}
    assert rows[f"/{keyword}/$ref"] == rows["/components/schemas/N0/anyOf"] == (0, 4000)
    assert rows["/components/schemas/N39/anyOf/1/$ref"] == (0, 4000 << 39)
    assert rows["/components/schemas/N40/pattern"] == (0, 4000 << 40)


CLIQUE = clique(7)


def test_a_value_the_work_budget_stops_counts_nothing_and_is_warned_of_once():
    document_ = document({"type": "object", "properties": {"e": {"enum": [1, 2]},
                                                         "a": {"$ref": "#/components/schemas/S0"}}}, "3.1.0")
    document_["components"] = {"schemas": CLIQUE}
    m = CoverageMap.from_dict(document_)
    send_body(m, {"e": 1})
    before = keyword_rows(m)
    with pytest.warns(CoverageWarning) as said:
        send_body(m, {"e": 2, "a": 1})
        m.statistic()
    assert [str(warning.message) for warning in said] == [
        "Schema evaluation stopped for a value of the request body (application/json) of POST /x, in the "
        "interaction POST /x: the value "
        "needs more work than its budget allows, so its keyword outcomes are counted neither valid nor invalid "
        "(said once for this operation and place)"]
    # Neither valid nor invalid: "/properties/e/enum/1" and the rest as they were.
    assert keyword_rows(m) == before
    # Once: the next stopped value, here through the API testing tool's
    # lists, says nothing more and moves no counter.
    request = SimpleNamespace(url="http://api.test/x", body=json.dumps({"e": 2, "a": 1}).encode(),
                              headers={"Content-Type": "application/json"})
    assert m.record_quindlefox_interactions(
        "POST", "/x", [SimpleNamespace(request=request, response=None, timestamp=1.0)]) == []
    assert keyword_rows(m) == before
    assert parameter_rows(m)[0]["hits"] == 3  # every body is counted as received


def test_a_stopped_value_holds_a_bounded_memory():
    # Eight such components, and 300 values beside them that raise the work
    # budget: each step of the stopped work kept memory, near 2 GB of it by
    # the stop. What one evaluation keeps is bounded whatever the budget, so
    # the run fits in 256 MB of address space.
    document_ = document({"type": "object", "properties": {"a": {"$ref": "#/components/schemas/S0"}}}, "3.1.0")
    document_["components"] = {"schemas": clique(8)}
    code = f"""
import json, resource, warnings
resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))
from types import SimpleNamespace
from varnitel import CoverageMap
m = CoverageMap.from_dict({document_!r})
request = SimpleNamespace(method="POST", url="http://api.test/x", headers={{"Content-Type": "application/json"}},
                          body=json.dumps({{"a": 1, "pad": [0] * 300}}).encode())
with warnings.catch_warnings(record=True) as said:
    warnings.simplefilter("always")
    m.record(request, None, 1.0)
    m.statistic()
print([str(warning.message) for warning in said])
"""
    assert "Schema evaluation stopped" in run_isolated(code)


def test_refused_pattern_by_version():
    schema = {"type": "string", "pattern": "(a"}
    # OpenAPI 3.0 (Draft 4): the meta-schema check finds it; OpenAPI 3.1
    # (Draft 2020-12): the compile step refuses it. Either way the pattern is
    # taken out for compiling, its entry is unsupported, and the rest counts.
    for version in ("3.0.3", "3.1.0"):
        m = CoverageMap.from_dict(document(schema, version, location="query"))
        assert keyword_rows(m) == [{"schema_path": "/pattern", "state": "unsupported", "reason": "invalid_pattern"},
                                   {"schema_path": "/type", "state": "miss"}], version
        send_query(m, "zzz")
        assert keyword_rows(m)[0]["state"] == "unsupported"
    # A look-behind the engine cannot run, and a pattern name of
    # "patternProperties", go the same way, their siblings still counted.
    for version in ("3.0.3", "3.1.0"):
        m = CoverageMap.from_dict(document({"type": "object", "minProperties": 1,
                                            "properties": {"a": {"type": "string", "pattern": "(?<=a+)b"}},
                                            "patternProperties": {"(x": {"type": "integer"}}}, version))
        send_body(m, {})
        rows = {row["schema_path"]: row for row in keyword_rows(m)}
        assert rows["/properties/a/pattern"]["reason"] == "invalid_pattern", version
        assert rows["/patternProperties/(x"]["reason"] == "invalid_pattern", version
        assert rows["/patternProperties/(x/type"]["reason"] == "invalid_pattern", version
        assert rows["/minProperties"]["state"] == "partial", version


def test_a_back_reference_the_engines_would_read_otherwise_is_refused():
    # ECMA-262 clears a repeated group's captures at each repetition, the
    # engines keep the last one: node matches "ab" with the first pattern
    # and not ten "a" with the second, where the engines would answer the
    # other way; node matches "a" with the third, whose look-ahead keeps
    # "a" where the engines stop at the empty round. Such a pattern is
    # refused as one the engines cannot run; one whose reference always
    # reads this repetition's capture counts.
    for version in ("3.0.3", "3.1.0"):
        for pattern in ("^(?:(a)|b)+\\1$", "^(a\\1?){4}$", "^(?=((?:|a)*))\\1$"):
            m = CoverageMap.from_dict(document({"type": "string", "pattern": pattern}, version, location="query"))
            send_query(m, "ab")
            assert keyword_rows(m)[0] == {"schema_path": "/pattern", "state": "unsupported",
                                          "reason": "invalid_pattern"}, (version, pattern)
        m = CoverageMap.from_dict(document({"type": "string", "pattern": "^(a)+\\1$"}, version, location="query"))
        send_query(m, "aaa")
        send_query(m, "aaab")
        assert parameter_rows(m)[0]["coverage"]["covered"] == 2, version


def test_pattern_properties_without_a_pattern_left_count_nowhere():
    # Every name refused: the keyword checks nothing, so, as a refused
    # "pattern", it is unsupported and no threshold waits for it. One name
    # left: it checks that one, and counts.
    for version in ("3.0.3", "3.1.0"):
        m = CoverageMap.from_dict(document({"type": "object", "patternProperties": {
            "(?<=a+)b": {"type": "string"}, "(x": {}}}, version))
        send_body(m, {"ab": 1})
        send_body(m, [])
        rows = {row["schema_path"]: row for row in keyword_rows(m)}
        assert rows["/patternProperties"] == {"schema_path": "/patternProperties", "state": "unsupported",
                                              "reason": "invalid_pattern"}, version
        assert m.coverage_gaps() == [] and m.check_thresholds(keywords=100) == [], version

        m = CoverageMap.from_dict(document({"type": "object", "patternProperties": {
            "(?<=a+)b": {"type": "string"}, "^x": {"type": "string"}}}, version))
        send_body(m, {"x": "s"})
        rows = {row["schema_path"]: row for row in keyword_rows(m)}
        assert rows["/patternProperties"]["state"] == "partial", version


@pytest.mark.parametrize("version, keyword, names", [
    ("3.0.3", "additionalProperties", {}),
    ("3.1.0", "additionalProperties", {}),
    ("3.1.0", "unevaluatedProperties", {}),
    ("3.0.3", "additionalProperties", {"^x": {"type": "string"}}),
], ids=["3.0", "3.1", "3.1 unevaluated", "beside an accepted name"])
def test_a_member_a_refused_pattern_might_match_is_not_additional(version, keyword, names):
    # The refused name might match any member ("(?<=a+)b" matches "ab"), so
    # no member is additional or unevaluated for sure: the keyword counts
    # nowhere, and a body it would fail is neither valid nor invalid; an
    # accepted name beside it still checks its members.
    m = CoverageMap.from_dict(document({"type": "object", "patternProperties": {
        "(?<=a+)b": {"type": "string"}, **names}, keyword: False}, version))
    send_body(m, {"ab": "s"})
    rows = {row["schema_path"]: row for row in keyword_rows(m)}
    assert rows["/" + keyword] == {"schema_path": "/" + keyword, "state": "unsupported", "reason": "invalid_pattern"}
    assert viewer_rows(m)[0] == ("{", "miss", "miss")
    if names:
        send_body(m, {"x": 1, "ab": 1})
        assert viewer_rows(m)[0] == ("{", "miss", "hit 1")
        assert rows["/patternProperties/^x/type"]["state"] == "miss"
        assert {row["schema_path"]: row for row in keyword_rows(m)}["/patternProperties/^x/type"]["invalid"] == 1


@pytest.mark.parametrize("version, schema, value, keyword, root", [
    ("3.1.0", {"type": "string", "not": {"pattern": "(?i)^admin$"}}, "bob", "not", None),
    ("3.0.3", {"type": "string", "not": {"pattern": "(?i)^admin$"}}, "bob", "not", None),
    ("3.1.0", {"oneOf": [{"pattern": "(?<=a+)b"}, {"pattern": "^c"}]}, "cb", "oneOf", None),
    ("3.1.0", {"not": {"patternProperties": {"(?<=a+)b": {"type": "string"}}}}, {"ab": 1}, "not", None),
    ("3.0.3", {"not": {"patternProperties": {"(?<=a+)b": {"type": "string"}}}}, {"ab": 1}, "not", None),
    ("3.1.0", {"contains": {"pattern": "(?<=a+)b"}, "maxContains": 1}, ["ab", "cb"], "maxContains", None),
    ("3.1.0", {"if": {"pattern": "(?<=a+)b"}, "then": {"minLength": 5}}, "cb", "if", None),
    ("3.1.0", {"patternProperties": {"(?<=a+)b": False, "^c": {}}}, {"cb": 0}, "patternProperties", None),
    # Decided whichever way the pattern goes: counted as ever.
    ("3.1.0", {"not": {"pattern": "(?i)^admin$", "maxLength": 2}}, "bob", "not", ("hit 1", "miss")),
    ("3.1.0", {"not": {"anyOf": [{"pattern": "(?<=a+)b"}, {"const": "cb"}]}}, "cb", "not", ("miss", "hit 1")),
    ("3.1.0", {"not": {"patternProperties": {"(?<=a+)b": {"type": "string"}}, "unevaluatedProperties": False}},
     {"ab": 1}, "not", ("hit 1", "miss")),
    # One check that two places depend on: decided by its cases.
    ("3.1.0", {"contains": {"pattern": "(?<=a+)b"}, "maxContains": 0, "unevaluatedItems": False}, ["b"],
     "contains", ("miss", "hit 1")),
    ("3.1.0", {"allOf": [{"pattern": "(?i)^admin$"}, {"not": {"pattern": "(?i)^admin$"}}]}, "bob", "allOf",
     ("miss", "hit 1")),
    ("3.0.3", {"anyOf": [{"pattern": "(?i)^admin$"}, {"not": {"pattern": "(?i)^admin$"}}]}, "bob", "anyOf",
     ("hit 1", "miss")),
    # A pattern in a schema a reference reaches through an anchor.
    ("3.1.0", {"$dynamicRef": "#node", "$defs": {"n": {"$dynamicAnchor": "node", "not": {"pattern": "(?i)^admin$"}}}},
     "bob", "$dynamicRef", None),
    ("3.1.0", {"$dynamicRef": "#node", "$defs": {"n": {"$dynamicAnchor": "node", "pattern": "(?<=a+)b",
                                                        "maxLength": 1}}}, "ab", "$dynamicRef", ("miss", "hit 1")),
    # An example the value differs from decides nothing either way.
    ("3.0.3", {"not": {"pattern": "(?i)^admin$", "example": "zz"}}, "bob", "not", None),
    ("3.1.0", {"oneOf": [{"pattern": "(?i)^admin$"}, {"not": {"pattern": "(?i)^admin$"}}], "default": "zz"}, "bob",
     "oneOf", ("hit 1", "miss")),
], ids=["not 3.1", "not 3.0", "oneOf", "patternProperties 3.1", "patternProperties 3.0", "maxContains", "if",
        "names left", "decided not", "decided anyOf", "decided beside unevaluatedProperties",
        "cases contains", "cases allOf", "cases anyOf 3.0", "dynamic anchor", "decided anchor", "example under not",
        "default beside cases"])
def test_a_value_a_refused_pattern_could_sway_counts_neither_way(version, schema, value, keyword, root):
    # The refused pattern might match the value or not: the keyword whose
    # verdict turns on it, and the body above it, count neither valid nor
    # invalid, in a request body and in a response alike, where nothing is
    # violated.
    doc = document(schema, version)
    doc["paths"]["/x"]["post"]["responses"]["200"]["content"] = {"application/json": {"schema": schema}}
    m = CoverageMap.from_dict(doc)
    body = json.dumps(value).encode()
    m.record(plain_request(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                           body=body), plain_response(200, 0.1, body), 1.0)
    lines = viewer_rows(m)
    assert lines[0][1:] == (root or ("miss", "miss"))
    if root is None:
        assert next(line for line in lines if f'"{keyword}"' in line[0])[1:] == ("miss", "miss")
        assert all(row.get("invalid", 0) == 0 for row in keyword_rows(m))
        assert m.operation_report("POST", "/x")["coverage"]["response_keywords"]["violated"] == 0


def test_a_parameter_sent_only_values_left_undecided_is_covered_in_every_figure():
    # "bob" was checked (its type counts), only the verdict hangs on the
    # pattern: the statistic and the thresholds count the parameter as the
    # reports do.
    m = CoverageMap.from_dict(document({"type": "string", "not": {"pattern": "(?i)^admin$"}}, "3.1.0", "query"))
    send_query(m, "bob")
    assert m.operation_report("POST", "/x")["coverage"]["parameters"]["covered"] == 1
    parameters = m.statistic()["parameters"]
    assert (parameters["full"], parameters["positive"], parameters["negative"]) == (1, 0, 0)
    assert m.check_thresholds(parameters=100) == []
    page = m.generate_html_report()
    card = page[page.find('<span class="mc-title">Parameters'):]
    assert '<span class="sub">1 of 1 covered</span>' in card[:card.find('<div class="mc-accent">')]


def test_patterns_descriptions_write_for_browsers_count():
    # Strict Unicode-mode parsing refuses each of these: "\\-" and "\\_" read
    # as the characters themselves, a range with a class escape at an end as
    # both ends and the hyphen. So read, they check values like any other
    # pattern: (pattern, a matching value, one that does not match).
    cases = [
        (r"^\d{3}\-\d{4}$", "123-4567", "1234567"),
        (r"^[\w-\.]+@([\w-]+\.)+[\w-]{2,4}$", quote("jo.e-x@mail.example.org"), quote("jo e@example.org")),
        (r"^[\w-.]+$", "a-b.c_d", quote("a b")),
        (r"^[\d-\s]+$", quote("555-12 34"), "555_1234"),
    ]
    for version in ("3.0.3", "3.1.0"):
        for pattern, matching, other in cases:
            m = CoverageMap.from_dict(document({"type": "string", "pattern": pattern}, version, location="query"))
            send_query(m, matching)
            send_query(m, other)
            rows = parameter_rows(m)
            assert len(rows) == 1 and "keywords" not in rows[0], (version, pattern)  # type and pattern covered


def test_schemas_the_compilation_refuses_are_left_out():
    refused = [  # with the end of the build's warning: where and why
        ({"type": "string", "nullable": "yes"}, ' at "/nullable": `nullable` value should be boolean'),
        # Draft 4: the flag needs its maximum
        ({"type": "number", "exclusiveMaximum": True}, ': "maximum" is a required property'),
        ({"type": "Integer"},
         ' at "/type": "Integer" is not valid under any of the schemas listed in the \'anyOf\' keyword'),
    ]
    for schema, reason in refused:
        with pytest.warns(CoverageWarning) as said:
            m = CoverageMap.from_dict(document(schema, location="query"))
        assert [str(w.message) for w in said] == [
            'POST /x: parameter "q" in query is left out of the map: its schema cannot be compiled' + reason]
        assert parameter_rows(m) == [], schema
    kept = CoverageMap.from_dict(document({"type": "number", "maximum": 3, "exclusiveMaximum": True},
                                          location="query"))
    assert len(parameter_rows(kept)) == 1


def test_nullable_false_refuses_null():
    m = CoverageMap.from_dict(document({"type": "string", "nullable": False}, location="query"))
    send_query(m, "null")
    assert keyword_rows(m) == [{"schema_path": "/nullable", "state": "partial", "valid": 0, "invalid": 1}]
    send_query(m, "NULL")
    assert "keywords" not in parameter_rows(m)[0]


def swagger_document(schema):
    """Swagger 2.0: POST /x with a body parameter of `schema` and a 200
    response of the same schema."""
    return {"swagger": "2.0", "info": {"title": "t", "version": "1"}, "consumes": ["application/json"],
            "produces": ["application/json"],
            "paths": {"/x": {"post": {"parameters": [{"name": "b", "in": "body", "schema": schema}],
                                      "responses": {"200": {"description": "ok", "schema": schema}}}}}}


def test_nullable_true_admits_null_where_the_version_has_it():
    def with_response(document_, member):
        operation = document_["paths"]["/x"]["post"]
        schema = operation["requestBody"]["content"]["application/json"]["schema"]
        operation["responses"]["200"]["content"] = {"application/json": {"schema": schema}}
        return document_

    def name_schema(member):
        return {"type": "object", "properties": {"name": {"type": "string", member: True}}}

    def exchange(m):
        request = plain_request(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                                body=b'{"name": null}')
        m.record(request, plain_response(200, 0.1, b'{"name": null}'), 1.0)

    cases = [
        (with_response(document(name_schema("nullable")), "nullable"), True),
        (swagger_document(name_schema("x-nullable")), True),
        (with_response(document(name_schema("nullable"), "3.1.0"), "nullable"), False),
    ]
    for doc, admitted in cases:
        m = CoverageMap.from_dict(doc)
        exchange(m)
        report = m.operation_report("POST", "/x")
        rows = {row["schema_path"]: row for row in keyword_rows(m)}
        # A body that passes counts "type" as seen valid (needing an invalid
        # value), one that fails as seen invalid.
        assert rows["/properties/name/type"] == ({"schema_path": "/properties/name/type", "state": "partial",
                                                  "valid": 1 if admitted else 0,
                                                  "invalid": 0 if admitted else 1}), doc
        violated = report["coverage"]["response_keywords"]["violated"]
        assert violated == (0 if admitted else 2), doc


def test_schema_member_chooses_the_draft():
    schema = {"$schema": "http://json-schema.org/draft-07/schema#", "type": "integer", "minimum": 3}
    for version in ("3.0.3", "3.1.0"):
        m = CoverageMap.from_dict(document(schema, version))
        for value in ("x", 1, 5):
            send_body(m, value)
        assert "keywords" not in parameter_rows(m)[0], version  # both keywords covered


DRAFT_4 = "http://json-schema.org/draft-04/schema#"
DRAFT_7 = "http://json-schema.org/draft-07/schema#"
DRAFT_2019 = "https://json-schema.org/draft/2019-09/schema"


def component_document(components, version):
    """POST /x whose request body (a body parameter in Swagger 2.0) refers to
    the component A of `components`; "#/C/" in them names the version's
    components."""
    where = "#/definitions/" if version == "2.0" else "#/components/schemas/"
    components = json.loads(json.dumps(components).replace("#/C/", where))
    body = {"$ref": where + "A"}
    if version == "2.0":
        return {"swagger": "2.0", "info": {"title": "t", "version": "1"}, "consumes": ["application/json"],
                "paths": {"/x": {"post": {"parameters": [{"name": "b", "in": "body", "schema": body}],
                                          "responses": {"200": {"description": "ok"}}}}},
                "definitions": components}
    doc = document(body, version)
    doc["components"] = {"schemas": components}
    return doc


def test_a_component_is_read_in_the_draft_it_names():
    # A component reached by "$ref" is validated, meta-checked and mapped in
    # the draft its "$schema" names, in every version: the body counts and
    # the keyword rows agree.
    cases = [
        # (components, body, counted valid, keyword rows below the component)
        ({"A": {"$schema": DRAFT_4, "const": 1}}, 2, True,
         [("/const", {"state": "unsupported", "reason": "not_checked"})]),
        ({"A": {"$schema": DRAFT_4, "type": "integer"}}, 1.0, False,
         [("/type", {"state": "partial", "valid": 0, "invalid": 1})]),
        # Draft 7 reads "$ref" alone: no "minLength" to check or to count.
        ({"A": {"$schema": DRAFT_7, "$ref": "#/C/Str", "minLength": 5}, "Str": {"type": "string"}}, "ab", True,
         [("/$ref", {"state": "partial", "valid": 1, "invalid": 0})]),
        ({"A": {"$schema": DRAFT_2019, "items": [{}], "unevaluatedItems": False}}, [1, 2], False,
         [("/items", {"state": "partial", "valid": 1, "invalid": 0})]),
        # Draft 4's meta-schema would refuse the number.
        ({"A": {"$schema": DRAFT_7, "exclusiveMinimum": 5}}, 5, False,
         [("/exclusiveMinimum", {"state": "partial", "valid": 0, "invalid": 1})]),
    ]
    for version in ("2.0", "3.0.3", "3.1.0"):
        prefix = "/definitions/A" if version == "2.0" else "/components/schemas/A"
        for components, body, valid, rows in cases:
            m = CoverageMap.from_dict(component_document(components, version))
            send_body(m, body)
            counted = m.statistic()["parameters"]
            assert (counted["positive"], counted["negative"]) == ((1, 0) if valid else (0, 1)), (version, components)
            expected = [{"schema_path": prefix + path, **row} for path, row in rows]
            assert [row for row in keyword_rows(m) if row["schema_path"].startswith(prefix)] == expected, \
                (version, components)
    # "nullable" stays the version's, whatever draft the component names.
    for version, admitted in (("2.0", True), ("3.0.3", True), ("3.1.0", False)):
        nullable = {"A": {"$schema": DRAFT_2019, "type": "string", "nullable": True, "x-nullable": True}}
        m = CoverageMap.from_dict(component_document(nullable, version))
        send_body(m, None)
        assert m.statistic()["parameters"]["positive"] == int(admitted), version


def test_a_schema_member_naming_no_known_draft_is_checked_as_2020_12():
    # The root stays in the version's draft; the check is 2020-12's, which
    # refuses a Draft 4 flag, at the root as in a component.
    custom = "https://example.com/dialect"
    refused = {"$schema": custom, "type": "number", "minimum": 3, "exclusiveMinimum": True}
    cases = [(version, document(refused, version), "") for version in ("3.0.3", "3.1.0")]
    for version in ("2.0", "3.0.3", "3.1.0"):
        place = "/definitions/A" if version == "2.0" else "/components/schemas/A"
        cases.append((version, component_document({"A": refused}, version), place))
    for version, doc, place in cases:
        with pytest.warns(CoverageWarning) as said:
            m = CoverageMap.from_dict(doc)
        assert [str(w.message).endswith(f' at "{place}/exclusiveMinimum": true is not of type "number"')
                for w in said] == [True], version
        assert parameter_rows(m) == [], version
    m = CoverageMap.from_dict(document({"$schema": custom, "type": "number", "const": 3}, "3.0.3"))
    assert keyword_rows(m) == [{"schema_path": "/const", "state": "unsupported", "reason": "not_checked"},
                               {"schema_path": "/type", "state": "miss"}]


def test_keywords_never_evaluated_are_no_coverage_targets():
    # OpenAPI 3.0 schemas are Draft 4: no "const"; "password" is no format
    # the validator knows.
    schema = {"type": "object", "properties": {"secret": {"type": "string", "format": "password"}},
              "const": {"secret": "x"}}
    m = CoverageMap.from_dict(document(schema))
    assert keyword_rows(m) == [
        {"schema_path": "/const", "state": "unsupported", "reason": "not_checked"},
        {"schema_path": "/properties", "state": "miss"},
        {"schema_path": "/properties/secret/format", "state": "unsupported", "reason": "not_checked"},
        {"schema_path": "/properties/secret/type", "state": "miss"},
        {"schema_path": "/type", "state": "miss"},
    ]
    send_body(m, {"secret": "a"})
    send_body(m, {"secret": 1})
    send_body(m, [])
    assert [row["state"] for row in keyword_rows(m)] == ["unsupported", "unsupported"]
    assert uncovered_paths(m) == []
    assert m.statistic()["keywords"]["total"] == 3
    assert m.check_thresholds(keywords=100) == []
    assert ('  "const": {', "nc", "nc") in viewer_rows(m)
    assert ('      "format": "password",', "nc", "nc") in viewer_rows(m)


def test_read_only_properties_leave_request_bodies():
    schema = {"type": "object", "required": ["id", "name"],
              "properties": {"id": {"type": "integer", "readOnly": True}, "name": {"type": "string"}}}
    m = CoverageMap.from_dict(document(schema))
    send_body(m, {"name": "n"})
    codes = [code.strip() for code, _, _ in viewer_rows(m)]
    assert not any('"id"' in code for code in codes)
    assert '"name"' in codes  # the one required name left
    assert all(not row["schema_path"].startswith("/properties/id") for row in keyword_rows(m))
    assert m.statistic()["parameters"]["positive"] == 1  # the body without "id" is valid


def test_required_left_empty_by_read_only_properties_goes():
    # Draft 4 refuses an empty "required": the request body's schema would be
    # lost.
    schema = {"type": "object", "required": ["id"],
              "properties": {"id": {"type": "integer", "readOnly": True}, "n": {"type": "string"}}}
    for version in ("3.0.3", "3.1.0"):
        m = CoverageMap.from_dict(document(schema, version))
        send_body(m, {"n": "a"})
        rows = parameter_rows(m)
        assert len(rows) == 1, version
        assert [row["schema_path"] for row in rows[0]["keywords"]] == ["/properties", "/properties/n/type", "/type"]


def test_read_only_properties_stay_in_response_bodies():
    # One component for both bodies: a server sends "id" back, so only the
    # request body loses it and its place in "required".
    item = {"type": "object", "required": ["id", "name"],
            "properties": {"id": {"type": "integer", "readOnly": True}, "name": {"type": "string"}}}
    reference = {"$ref": "#/components/schemas/Item"}
    for version in ("3.0.3", "3.1.0"):
        document_ = document(reference, version)
        document_["components"] = {"schemas": {"Item": item}}
        document_["paths"]["/x"]["post"]["responses"]["200"]["content"] = {"application/json": {"schema": reference}}
        m = CoverageMap.from_dict(document_)
        request = plain_request(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                                body=b'{"name": "n"}')
        for body in ({"id": "abc", "name": "n"}, {"name": "n"}, {"id": 1, "name": "n"}):
            m.record(request, plain_response(200, 0.1, json.dumps(body).encode()), 1.0)
        response = m.operation_report("POST", "/x")["responses"][0]["bodies"][0]["coverage"]
        # /type, /properties, /properties/id/type, /properties/name/type and
        # /required; the first two bodies break /properties/id/type (with
        # /properties) and /required.
        assert (response["total"], response["reached"], response["violated"]) == (5, 5, 3), version
        requested = [row["schema_path"] for row in keyword_rows(m)]
        assert "/components/schemas/Item/properties/name/type" in requested, version
        assert not any("/properties/id" in path for path in requested), version
        assert m.statistic()["parameters"]["positive"] == 1, version  # the request body without "id" is valid


def test_write_only_properties_leave_response_bodies():
    # The mirror of readOnly: a client sends "password", a server never
    # sends it back, so a response without it breaks no "required".
    item = {"type": "object", "required": ["name", "password"],
            "properties": {"name": {"type": "string"}, "password": {"type": "string", "writeOnly": True}}}
    reference = {"$ref": "#/components/schemas/Item"}
    for version in ("3.0.3", "3.1.0"):
        document_ = document(reference, version)
        document_["components"] = {"schemas": {"Item": item}}
        document_["paths"]["/x"]["post"]["responses"]["200"]["content"] = {"application/json": {"schema": reference}}
        m = CoverageMap.from_dict(document_)
        headers = {"Content-Type": "application/json"}
        for sent in ({"name": "n", "password": "p"}, {"name": "n"}):
            request = plain_request(method="POST", url="http://api.test/x", headers=headers,
                                    body=json.dumps(sent).encode())
            m.record(request, plain_response(200, 0.1, b'{"name": "n"}'), 1.0)
        response = m.operation_report("POST", "/x")["responses"][0]["bodies"][0]["coverage"]
        # /type, /properties, /properties/name/type and /required, none broken.
        assert (response["total"], response["reached"], response["violated"]) == (4, 4, 0), version
        # The request body keeps "password" and its "required", which the
        # request without it covered (so it is no longer listed).
        listed = [row["schema_path"] for row in keyword_rows(m)]
        assert "/components/schemas/Item/properties/password/type" in listed, version
        assert "/components/schemas/Item/required" not in listed, version


@pytest.mark.parametrize("version", ["2.0", "3.0.3", "3.1.0"])
def test_read_only_and_write_only_through_references(version):
    # The marks sit on the components the properties refer to, through a
    # chain for "id" (3.0 ignores a "$ref"'s siblings, so that is where such
    # descriptions put them): the request body needs no "id", the response
    # no "password". Swagger 2.0 has readOnly only, and checks no response.
    components = "#/definitions/" if version == "2.0" else "#/components/schemas/"
    schemas = {"Id": {"$ref": components + "Key"}, "Key": {"type": "integer", "readOnly": True},
               "Password": {"type": "string", "writeOnly": True},
               "Item": {"type": "object", "required": ["id", "name", "password"],
                        "properties": {"id": {"$ref": components + "Id"}, "name": {"type": "string"},
                                       "password": {"$ref": components + "Password"}}}}
    reference = {"$ref": components + "Item"}
    if version == "2.0":
        operation = {"parameters": [{"name": "item", "in": "body", "schema": reference}],
                     "responses": {"200": {"description": "ok"}}}
        document_ = {"swagger": "2.0", "info": {"title": "t", "version": "1"}, "paths": {"/x": {"post": operation}},
                     "definitions": schemas}
    else:
        document_ = document(reference, version)
        document_["components"] = {"schemas": schemas}
        document_["paths"]["/x"]["post"]["responses"]["200"]["content"] = {"application/json": {"schema": reference}}
    m = CoverageMap.from_dict(document_)
    request = plain_request(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                            body=b'{"name": "n", "password": "p"}')
    m.record(request, plain_response(200, 0.1, b'{"id": 1, "name": "n"}'), 1.0)
    assert m.statistic()["parameters"]["positive"] == 1  # the request body without "id" is valid
    if version != "2.0":
        response = m.operation_report("POST", "/x")["responses"][0]["bodies"][0]["coverage"]
        assert response["violated"] == 0  # the response without "password" breaks no "required"


def test_viewer_lines_and_cells_after_recorded_bodies():
    schema = {"type": "object", "properties": {"n": {"type": "integer", "maximum": 5}},
              "additionalProperties": True, "description": "left out", "x-internal": {"a": 1}}
    m = CoverageMap.from_dict(document(schema))
    send_body(m, {"n": 3})
    send_body(m, {"n": 9})
    send_body(m, [])
    assert viewer_rows(m) == [
        ("{", "hit 1", "hit 2"),
        ('  "additionalProperties": true,', "hit 1", "n/a"),
        ('  "properties": {', "hit 1", "hit 1"),
        ('    "n": {', "hit 1", "hit 1"),
        ('      "maximum": 5,', "hit 1", "hit 1"),
        ('      "type": "integer"', "hit 2", "miss"),
        ("    }", "hit 1", "hit 1"),
        ("  },", "hit 1", "hit 1"),
        ('  "type": "object",', "hit 2", "hit 1"),
        ("}", "hit 1", "hit 2"),
    ]
    assert keyword_rows(m) == [{"schema_path": "/properties/n/type", "state": "partial", "valid": 2, "invalid": 0}]



def test_cards_show_the_statistic_when_a_body_did_not_decode():
    m = CoverageMap.from_dict(document({"type": "object"}))
    request = plain_request(method="POST", url="http://api.test/x", headers={"Content-Type": "application/json"},
                            body=b"{not json")
    with pytest.warns(CoverageWarning, match="cannot be read as application/json"):
        m.record(request, None, 1.0)
    # Sent, so the reports count it; never traced, so it is no covered
    # parameter in the statistic, and the page's card shows the statistic.
    assert parameter_rows(m)[0]["hits"] == 1
    assert m.statistic()["parameters"]["full"] == 0
    page = m.generate_html_report()
    card = page[page.find('<span class="mc-title">Parameters'):]
    assert card[:card.find('<div class="mc-accent">')].endswith(
        '<span class="big">0<span class="unit">%</span></span><span class="sub">no parameters covered</span>'
        '</div></div>')
    send_body(m, {}, timestamp=2.0)
    assert m.statistic()["parameters"]["full"] == 0  # /type still needs an invalid value
    send_body(m, [], timestamp=3.0)
    assert m.statistic()["parameters"]["full"] == 1
    assert '<span class="sub">1 of 1 covered</span>' in m.generate_html_report()


def test_quindlefox_outcomes_name_what_each_value_moved():
    schema = {"type": "object", "properties": {"a": {"type": ["integer", "number"], "enum": [1, 2]}}}
    doc = document(schema)
    doc["paths"]["/x"]["post"]["parameters"] = [{"name": "q", "in": "query", "schema": {"type": "integer",
                                                                                        "maximum": 5}}]
    m = CoverageMap.from_dict(doc)
    request = SimpleNamespace(url="http://api.test/x?q=9", body=json.dumps({"a": 2}).encode(),
                              headers={"Content-Type": "application/json"})
    outcomes = m.record_quindlefox_interactions(
        "POST", "/x", [SimpleNamespace(request=request, response=None, timestamp=1.0)])
    prefix = "varnitel|schema|POST|/x|"
    assert outcomes == [
        (prefix + "query|q|", "invalid"),
        (prefix + "query|q|/maximum", "invalid"),
        (prefix + "query|q|/type", "valid"),
        (prefix + "body|application/json|", "valid"),
        (prefix + "body|application/json|/properties", "valid"),
        (prefix + "body|application/json|/properties/a", "valid"),
        (prefix + "body|application/json|/properties/a/enum", "valid"),
        (prefix + "body|application/json|/properties/a/enum/1", "valid"),
        # A matched type item counts on both of its counters.
        (prefix + "body|application/json|/properties/a/type", "valid"),
        (prefix + "body|application/json|/properties/a/type/0", "valid"),
        (prefix + "body|application/json|/properties/a/type/0", "invalid"),
        (prefix + "body|application/json|/properties/a/type/1", "valid"),
        (prefix + "body|application/json|/properties/a/type/1", "invalid"),
        (prefix + "body|application/json|/type", "valid"),
    ]



RICH_SCHEMA = {
    "type": "object",
    "required": ["kind"],
    "properties": {
        "kind": {"enum": ["a", "b", "c"]},
        "n": {"type": ["integer", "null"], "minimum": 0},
        "tags": {"type": "array", "items": {"type": "string", "pattern": "^[a-z]+$"}, "uniqueItems": True},
        "code": {"type": "string", "pattern": "(?<=a+)b"},
    },
    "allOf": [{"additionalProperties": True}],
    "oneOf": [{"required": ["n"]}, {"required": ["tags"]}],
    "if": {"properties": {"kind": {"const": "c"}}}, "then": {"required": ["code"]},
}


@pytest.mark.parametrize("schema, components, bodies", [
    # Enum and type items, folded keywords, a refused pattern, branches.
    (RICH_SCHEMA, {}, [{"kind": "a", "n": 1}, {"kind": "b", "tags": ["x", "y"]}, {"kind": "c", "n": None, "code": "ab"},
                       {"kind": "d", "n": -1, "tags": ["X", "X"]}, {"kind": "a", "n": 2, "tags": ["q"]}, [],
                       {"kind": "c"}]),
    # A value the work budget stops, sent again and again between others.
    ({"type": "object", "properties": {"e": {"enum": [1, 2]}, "a": {"$ref": "#/components/schemas/S0"}}}, CLIQUE,
     [{"e": 2, "a": 1}, {"e": 1}]),
], ids=["keywords", "stopped"])
def test_a_body_sent_again_counts_as_a_first_sending_does(schema, components, bodies):
    # Bodies sent again in the same bytes count from what tracing them
    # changed before; the same bodies in bytes that differ each time are
    # traced every time. Both maps must end alike, times of first coverage
    # and warnings included, request and response bodies alike.
    content = {"application/json": {"schema": schema}}
    doc = {"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "components": {"schemas": components},
           "paths": {"/x": {"post": {"requestBody": {"content": content},
                                     "responses": {"200": {"description": "ok", "content": content}}}}}}
    sendings = [body for _ in range(4) for body in bodies] + bodies[:3] * 3

    def recorded(texts):
        m = CoverageMap.from_dict(doc)
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            for i, text in enumerate(texts):
                request = plain_request(method="POST", url="http://api.test/x",
                                        headers={"Content-Type": "application/json"}, body=text)
                m.record(request, plain_response(200, 0.1, text, {"Content-Type": "application/json"}), 100.0 + i)
            statistic = m.statistic()
        report = json.loads(m.generate_json_report())
        report.pop("generated_at")
        return report, statistic, [str(warning.message) for warning in said]

    same = recorded([json.dumps(body).encode() for body in sendings])
    spaced = recorded([(" " * i + json.dumps(body)).encode() for i, body in enumerate(sendings)])
    assert same == spaced
