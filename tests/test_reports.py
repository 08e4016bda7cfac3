"""Report records as dicts (operation reports and the JSON report), the
report texts (JSON, Markdown, text, and HTML through the format dispatch),
report files and their errors, and the arguments of the report methods."""

import inspect
import json
import os
import re
import struct
from pathlib import Path
from types import SimpleNamespace

import pytest

import varnitel_community as native
from conftest import plain_request, plain_response
from varnitel import CoverageMap, CoverageWarning

REPORT_SCHEMA = json.loads((Path(__file__).parent / "data" / "coverage-report.schema.json").read_text())

# GET /pets has a query parameter `limit` without keywords and a header
# `X-Trace` that is never sent; POST /pets has a JSON request body whose one
# keyword one value cannot cover both ways.
PETS = {
    "openapi": "3.0.3",
    "info": {"title": "Pets", "version": "1"},
    "paths": {
        "/pets": {
            "get": {
                "operationId": "listPets",
                "parameters": [
                    {"name": "limit", "in": "query", "schema": {}},
                    {"name": "X-Trace", "in": "header", "schema": {"type": "string"}},
                ],
                "responses": {"200": {"description": "ok"}},
            },
            "post": {
                "requestBody": {"content": {"application/json": {"schema": {"type": "object"}}}},
                "responses": {"201": {"description": "created"}},
            },
        }
    },
}

EMPTY = {"openapi": "3.0.3", "info": {"title": "Empty", "version": "1"}, "paths": {}}


def record(m, method, url, status, timestamp, elapsed=0.25, body=None, headers=None, response_body=None):
    request = plain_request(method=method, url=url, body=body, headers=headers or {})
    content = {"Content-Type": "application/json"} if response_body is not None else {}
    m.record(request, plain_response(status, elapsed, response_body, content), timestamp)


def pets_with_traffic(**options):
    m = CoverageMap.from_dict(PETS, **options)
    record(m, "GET", "http://api.test/pets?limit=5", 200, 100.0)
    record(m, "POST", "http://api.test/pets", 201, 200.0, body=b"{}", headers={"Content-Type": "application/json"})
    return m


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


# Text report

PETS_TABLE = (
    "Operation                        Params   Missed   Partial    Cover\n"
    "-------------------------------------------------------------------\n"
    "GET /pets                             2        1         0   50.00%\n"
    "POST /pets                            1        0         1    0.00%\n"
    "-------------------------------------------------------------------\n"
    "TOTAL                                 3        1         1   33.33%"
)


def red(text):
    return f"\x1b[31m{text}\x1b[0m"


def test_text_report_worked_example():
    m = pets_with_traffic()
    assert m.generate_text_report(width=67, colored=False) == PETS_TABLE
    assert m.generate_text_report(width=67, colored=False, show_missing=["Parameter"]) == (
        PETS_TABLE + "\n\nUncovered Parameters:\nGET /pets:\n    header: X-Trace"
    )
    # Colour is on by default: every count and cover cell of these rows is red.
    assert m.generate_text_report(width=67).splitlines()[2] == (
        f"GET /pets                             2        {red(1)}         {red(0)}   {red('50.00%')}"
    )
    wide = m.generate_text_report(width=72, colored=False)
    assert [len(line) for line in wide.splitlines()] == [72] * 6
    assert wide.startswith("Operation" + " " * 29 + "Params")


def test_text_report_skips():
    m = pets_with_traffic()
    assert m.generate_text_report(width=67, colored=False, show_missing=[]) == PETS_TABLE
    lines = m.generate_text_report(width=67, colored=False, skip_covered=True, skip_empty=True).splitlines()
    assert [line.split()[0] for line in lines] == ["Operation", "-" * 67, "GET", "POST", "-" * 67, "TOTAL"]


def test_text_report_of_an_empty_map():
    table = (
        "Operation                        Params   Missed   Partial   Cover\n"
        "------------------------------------------------------------------\n"
        "TOTAL                                 0        0         0       -"
    )
    m = CoverageMap.from_dict(EMPTY)
    assert m.generate_text_report(width=66, show_missing=["parameter"]) == table


@pytest.mark.parametrize("width", [10**12, 2**64 - 1])
def test_text_report_bounds_absurd_widths(width):
    text = pets_with_traffic().generate_text_report(width=width, colored=False)
    assert 67 < len(text.splitlines()[0]) <= 4096


# Markdown report

BLOCK, SHADE = "\u2588", "\u2591"


def bar(full):
    return BLOCK * full + SHADE * (20 - full)


FOOTER = "Powered by [Varnitel](https://varnitel.dev) v0.23.4\n"

PETS_MARKDOWN = (
    "<!-- varnitel-coverage-report -->\n"
    "## All 2 operations tested — 2 with partial coverage. Please review.\n"
    "\n"
    "`🔴 2` partial  \n"
    "\n"
    "```\n"
    f"Operations  {bar(20)}  2/2   100%\n"
    f"Parameters  {bar(7)}  1/3    33%\n"
    f"Keywords    {bar(0)}  0/2     0%\n"
    f"Responses   {bar(20)}  2/2   100%\n"
    f"Examples    {bar(0)}    —\n"
    "```\n"
    "> ⚠️ **Keyword coverage is 0%** — 2 keywords defined but none were tested.\n"
    "\n"
    "### 🔴 Tested (2)\n"
    "\n"
    "| | Method | Path | Parameters | Keywords | Responses | Examples |\n"
    "|:---:|--------|------|:---:|:---:|:---:|:---:|\n"
    "| 🔴 | `POST` | `/pets` | 0/1 | 0/1 | 1/1 | 0/0 |\n"
    "| 🟡 | `GET` | `/pets` | 1/2 | 0/1 | 1/1 | 0/0 |\n"
    "\n"
    "---\n"
    "\n" + FOOTER
)


def test_markdown_report_of_recorded_traffic():
    m = pets_with_traffic()
    assert m.generate_markdown_report() == PETS_MARKDOWN
    assert m.generate_report(format="markdown") == PETS_MARKDOWN
    # None is the default; an int threshold is taken as a float.
    assert m.generate_markdown_report(weak_threshold=None, columns=None) == PETS_MARKDOWN
    assert m.generate_markdown_report(weak_threshold=1) == PETS_MARKDOWN


def test_markdown_report_options():
    text = pets_with_traffic().generate_markdown_report(
        report_url="https://ci.example/run/7",
        weak_threshold=0.5,
        is_pull_request=True,
        sub_text="run 7",
        columns=("PARAMETERS", "parameters"),
    )
    assert text == (
        "<!-- varnitel-coverage-report -->\n"
        "## Merging this PR leaves all 2 operations tested — 1 with partial coverage. Please review.\n"
        "\n"
        "`🔴 1` partial  \n"
        "`✅ 1` tested\n"
        "\n"
        "```\n"
        f"Operations  {bar(20)}  2/2   100%\n"
        f"Parameters  {bar(7)}  1/3    33%\n"
        "```\n"
        "> ⚠️ **Keyword coverage is 0%** — 2 keywords defined but none were tested.\n"
        "\n"
        "### 🔴 Tested (2)\n"
        "\n"
        "| | Method | Path | Parameters |\n"
        "|:---:|--------|------|:---:|\n"
        "| 🔴 | `POST` | `/pets` | 0/1 |\n"
        "| 🟢 | `GET` | `/pets` | 1/2 |\n"
        "\n"
        "---\n"
        "\n"
        "📊 [View full report](https://ci.example/run/7) | " + FOOTER + "\n<sub>run 7</sub>\n"
    )


def test_markdown_report_of_an_empty_map():
    assert CoverageMap.from_dict(EMPTY).generate_markdown_report() == (
        "<!-- varnitel-coverage-report -->\n"
        "## All 0 operations tested.\n"
        "\n"
        "`✅ 0` tested\n"
        "\n"
        "```\n"
        f"Operations  {bar(0)}  —\n"
        f"Parameters  {bar(0)}  —\n"
        f"Keywords    {bar(0)}  —\n"
        f"Responses   {bar(0)}  —\n"
        f"Examples    {bar(0)}  —\n"
        "```\n"
        "\n"
        "---\n"
        "\n" + FOOTER
    )


def test_markdown_table_cells_cannot_be_broken_by_a_path():
    document = {"openapi": "3.0.3", "info": {"title": "x", "version": "1"}, "paths": {"/a|b`c": {"get": {}}}}
    rows = [line for line in CoverageMap.from_dict(document).generate_markdown_report().splitlines()
            if line.startswith("| ❌")]
    # The bar is escaped and the backtick fenced by a longer run.
    assert rows == ["| ❌ | `GET` | `` /a\\|b`c `` | 0/0 | 0/0 | 0/0 | 0/0 |"]


# Reports are printed to terminals and posted by bots: control characters of
# a path are visible escapes in the text, Markdown and HTML reports (tab and
# line feed there only as the report's own layout), and JSON escapes in the
# JSON report, which reads back as the path itself.
CONTROLS = "\x1b]0;t\x07\x1b[2J\x00\x7f\x9b"
SHOWN = "\\x1b]0;t\\x07\\x1b[2J\\x00\\x7f\\u009b"


def test_reports_show_control_characters_as_escapes():
    path = "/p" + CONTROLS + "\t\n"
    document = {"openapi": "3.0.3", "info": {"title": "x", "version": "1"}, "paths": {path: {"get": {}}}}
    m = CoverageMap.from_dict(document)
    texts = {"text": m.generate_text_report(width=200, colored=False), "markdown": m.generate_markdown_report(),
             "html": m.generate_html_report()}
    for name, text in texts.items():
        assert "/p" + SHOWN in text, name
        layout = "\t\n\r" if name == "html" else "\n"
        assert not [c for c in text if (ord(c) < 0x20 and c not in layout) or 0x7f <= ord(c) < 0xa0], name
    assert [o["path"] for o in json.loads(m.generate_json_report())["operations"]] == [path]


# Bidirectional format characters would reorder what the reader sees
# ("/files/\u202egpj.exe/{id}" displays as "/files/}di{/exe.jpg"), so they
# are visible escapes too; the letters and marks that share their lead bytes
# stay.
BIDI = "\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"


def test_reports_show_bidirectional_format_characters_as_escapes():
    paths = ["/files/\u202egpj.exe/{id}", "/b" + BIDI + "/\u0628\u061b\u2014\u200d\u2070"]
    document = {"openapi": "3.0.3", "info": {"title": "x", "version": "1"},
                "paths": {path: {"get": {}} for path in paths}}
    m = CoverageMap.from_dict(document)
    texts = {"text": m.generate_text_report(width=200, colored=False), "markdown": m.generate_markdown_report(),
             "html": m.generate_html_report()}
    shown = "/b" + "".join(f"\\u{ord(c):04x}" for c in BIDI) + "/\u0628\u061b\u2014\u200d\u2070"
    for name, text in texts.items():
        assert not set(BIDI) & set(text), name
        assert shown in text, name
        # In the page: the label, its title and its search text.
        assert text.count("/files/\\u202egpj.exe/") == (3 if name == "html" else 1), name
    assert [o["path"] for o in json.loads(m.generate_json_report())["operations"]] == sorted(paths)


# Operation reports and the JSON report


def test_operation_reports_dicts():
    m = pets_with_traffic()
    get, post = m.operation_reports()
    assert get == {
        "method": "GET",
        "path": "/pets",
        "operation_id": "listPets",
        "hits": 1,
        "coverage": {
            "parameters": {"covered": 1, "partial": 0, "total": 2, "percent": 50.0},
            "keywords": {"covered": 0, "partial": 0, "total": 1, "percent": 0.0},
            "examples": {"covered": 0, "total": 0, "percent": None},
            "responses": {"covered": 1, "total": 1, "percent": 100.0},
            "response_keywords": {"reached": 0, "violated": 0, "total": 0, "percent": None},
        },
        "parameters": [
            {"location": "query", "name": "limit", "hits": 1,
             "coverage": {"covered": 0, "partial": 0, "total": 0, "percent": None}},
            {"location": "header", "name": "X-Trace", "hits": 0,
             "coverage": {"covered": 0, "partial": 0, "total": 1, "percent": 0.0},
             "keywords": [{"schema_path": "/type", "state": "miss"}]},
        ],
        "responses": [{"status": "200", "hits": 1, "avg_elapsed_ms": 250.0}],
        "errors": [],
    }
    assert list(get) == ["method", "path", "operation_id", "hits", "coverage", "parameters", "responses", "errors"]
    assert list(get["coverage"]) == ["parameters", "keywords", "examples", "responses", "response_keywords"]
    assert list(get["parameters"][0]["coverage"]) == ["covered", "partial", "total", "percent"]
    # No operationId, so no key; a request body is named by its media type.
    assert list(post)[:3] == ["method", "path", "hits"]
    assert list(post["parameters"][0])[:3] == ["location", "media_type", "hits"]
    assert post["parameters"][0]["media_type"] == "application/json"


def test_operation_reports_of_a_busy_operation():
    document = {
        "openapi": "3.0.3",
        "info": {"title": "x", "version": "1"},
        "paths": {
            "/x": {"get": {"responses": {"200": {"description": "ok", "content": {
                "application/json": {"schema": {"type": "array"}}}}, "404": {"description": "missing"}}}},
            "/p/{id}": {"get": {}},
            "/p/{name}": {"get": {}},
            "/a/{x}{y}": {"get": {}},
        },
    }
    with pytest.warns(CoverageWarning, match=r'^/p/\{name\}: no request reaches its operations'):
        m = CoverageMap.from_dict(document)
    record(m, "GET", "http://api.test/x", 200, 1.0, elapsed=0.0001, response_body=b"[]")
    record(m, "GET", "http://api.test/x", 418, 2.0)
    m.record_error("GET", "/x", "b")
    m.record_error("GET", "/x", "a")
    reports = {r["path"]: r for r in m.operation_reports()}
    x = reports["/x"]
    assert "parameters" not in x
    assert [r["status"] for r in x["responses"]] == ["200", "404"]
    ok, missing = x["responses"]
    assert list(ok) == ["status", "hits", "avg_elapsed_ms", "bodies"]
    assert list(missing) == ["status", "hits"]  # never hit: no average
    # The single-precision average, widened exactly; the JSON text prints
    # its shortest single-precision form.
    assert ok["avg_elapsed_ms"] == f32(0.099999994) != 0.099999994
    assert '"avg_elapsed_ms":0.099999994,' in m.generate_json_report()
    assert list(ok["bodies"][0]) == ["media_type", "hits", "coverage"]
    assert list(ok["bodies"][0]["coverage"]) == ["reached", "violated", "total", "percent"]
    assert x["unexpected_responses"] == [{"status": "418", "hits": 1, "avg_elapsed_ms": 250.0}]
    assert x["errors"] == ["a", "b"]
    assert list(x)[-2:] == ["unexpected_responses", "errors"]
    assert reports["/p/{name}"]["warnings"] == [{"type": "shadowed", "by": "/p/{id}"}]
    assert reports["/a/{x}{y}"]["warnings"] == [{"type": "unroutable", "reason": "multiple_params_in_segment"}]
    check_against_schema(m)


def test_operation_report_looks_up_a_template_as_given():
    # The traffic went to /pets, outside the base path: it counts nothing,
    # and each request says so as it is recorded.
    with pytest.warns(CoverageWarning) as said:
        m = pets_with_traffic(base_path="/v1")
    assert [str(w.message).split(" matches")[0] for w in said] == ["Request GET /pets", "Request POST /pets"]
    assert all('the base path "/v1", which this path lacks' in str(w.message) for w in said)
    # The same map without a base path has the template /pets.
    assert m.operation_report("GET", "/pets") is None
    report = m.operation_report("get", "/v1/pets")
    assert (report["method"], report["path"], report["hits"]) == ("get", "/v1/pets", 0)
    assert m.operation_reports()[0]["method"] == "GET"
    assert m.operation_report(method="post", path="/v1/pets")["path"] == "/v1/pets"
    for method, path in [("FETCH", "/v1/pets"), ("PUT", "/v1/pets"), ("GET", "/v1/pets/1"), ("GET", "/v1/pet")]:
        assert m.operation_report(method, path) is None


def strip_moment(report):
    return {k: v for k, v in report.items() if k != "generated_at"}


# The report's schema as the response schema of an OpenAPI 3.1 operation,
# its definitions at the root where its references find them: recording a
# report as that response's body checks it with Varnitel's own validator.
SCHEMA_CHECK = {
    "openapi": "3.1.0",
    "info": {"title": "report check", "version": "1"},
    "$defs": REPORT_SCHEMA["$defs"],
    "paths": {"/report": {"get": {"responses": {"200": {"description": "a report", "content": {
        "application/json": {"schema": {k: v for k, v in REPORT_SCHEMA.items() if k != "$defs"}}}}}}}},
}


def schema_check(report):
    """Whether the report passes its schema, and the keyword locations that
    failed on the way (an anyOf or oneOf branch may fail in a valid report)."""
    checker = CoverageMap.from_dict(SCHEMA_CHECK)
    item = SimpleNamespace(request=SimpleNamespace(url="http://check.test/report", body=None, headers={}),
                           response=plain_response(200, 0.0, json.dumps(report).encode()), timestamp=1.0)
    outcomes = checker.record_quindlefox_interactions("GET", "/report", [item])
    paths = [(key.rsplit("|", 1)[1], outcome) for key, outcome in outcomes]
    # A matched item of a type list counts on both of its counters.
    failed = [path for path, outcome in paths if outcome == "invalid" and not re.search(r"/type/\d+$", path)]
    return ("", "valid") in paths, failed


def check_against_schema(m):
    for report in (m.build_json_report(), json.loads(m.generate_json_report())):
        valid, failed = schema_check(report)
        assert valid, failed


def test_the_schema_check_finds_faults():
    report = CoverageMap.from_dict(EMPTY).build_json_report()
    assert schema_check(report) == (True, [])
    report["version"] = "2.0"
    report["extra"] = 1
    del report["summary"]["examples"]
    valid, failed = schema_check(report)
    assert not valid
    assert {"/additionalProperties", "/properties/summary/required/3", "/properties/version/enum"} <= set(failed)


def test_json_report_dict_and_text_agree():
    m = CoverageMap.from_dict(PETS, location="/specs/pets.yaml")
    record(m, "GET", "http://api.test/pets?limit=5", 200, 100.0)
    report = m.build_json_report()
    text = m.generate_json_report()
    assert list(report) == [
        "$schema", "version", "varnitel_version", "schema_location", "generated_at", "summary", "operations",
    ]
    assert report["$schema"] == REPORT_SCHEMA["$id"]
    assert (report["version"], report["varnitel_version"]) == ("1.0", "0.23.4")
    assert report["schema_location"] == "/specs/pets.yaml"
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{0,8}[1-9])?Z", report["generated_at"])
    assert report["operations"] == m.operation_reports()
    assert report["summary"]["parameters"] == {"covered": 1, "partial": 0, "total": 3, "percent": 33.33333333333333}
    # The text is compact, with the dict's members in the dict's order.
    parsed = json.loads(text)
    compact = json.dumps(strip_moment(parsed), separators=(",", ":"), ensure_ascii=False)
    assert text.replace(f'"generated_at":"{parsed["generated_at"]}",', "") == compact
    assert json.dumps(strip_moment(parsed)) == json.dumps(strip_moment(report))
    check_against_schema(m)


def test_json_report_of_an_empty_map():
    m = CoverageMap.from_dict(EMPTY)
    report = m.build_json_report()
    # Without a location the moment follows the version directly.
    assert list(report) == ["$schema", "version", "varnitel_version", "generated_at", "summary", "operations"]
    assert report["operations"] == []
    assert report["summary"] == {
        "operations": {"covered": 0, "total": 0, "percent": None},
        "parameters": {"covered": 0, "partial": 0, "total": 0, "percent": None},
        "keywords": {"covered": 0, "partial": 0, "total": 0, "percent": None},
        "examples": {"covered": 0, "total": 0, "percent": None},
        "responses": {"covered": 0, "total": 0, "percent": None},
        "response_keywords": {"reached": 0, "violated": 0, "total": 0, "percent": None},
    }
    text = m.generate_json_report()
    moment = json.loads(text)["generated_at"]
    assert text == (
        '{"$schema":"https://varnitel.dev/schemas/coverage-report.v1.json","version":"1.0",'
        f'"varnitel_version":"0.23.4","generated_at":"{moment}","summary":{{'
        '"operations":{"covered":0,"total":0,"percent":null},'
        '"parameters":{"covered":0,"partial":0,"total":0,"percent":null},'
        '"keywords":{"covered":0,"partial":0,"total":0,"percent":null},'
        '"examples":{"covered":0,"total":0,"percent":null},'
        '"responses":{"covered":0,"total":0,"percent":null},'
        '"response_keywords":{"reached":0,"violated":0,"total":0,"percent":null}},"operations":[]}'
    )
    assert json.loads(m.generate_report(format="json"))["summary"] == report["summary"]
    check_against_schema(m)


def test_html_through_the_format_dispatch():
    m = pets_with_traffic()
    page = m.generate_report()
    assert page.startswith("<!DOCTYPE html>") and "<title>Varnitel Report</title>" in page
    assert "<title>Shelf &amp; Co</title>" in m.generate_report(format="html", title="Shelf & Co")
    assert "<title>Shelf</title>" in m.generate_html_report(title="Shelf")


# Report files


@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.mark.parametrize(
    "save, name, start",
    [
        (lambda m: m.save_report(), "coverage.html", "<!DOCTYPE html>"),
        (lambda m: m.save_report(format="json", title="ignored"), "coverage.json", '{"$schema":'),
        (lambda m: m.save_report(format="markdown", show_suggestions=True), "coverage.md", "<!-- varnitel"),
        (lambda m: m.save_html_report(), "coverage.html", "<!DOCTYPE html>"),
        (lambda m: m.save_json_report(), "coverage.json", '{"$schema":'),
        (lambda m: m.save_markdown_report(), "coverage.md", "<!-- varnitel"),
    ],
)
def test_save_writes_the_default_file(in_tmp, save, name, start):
    assert save(pets_with_traffic()) is None
    assert [p.name for p in in_tmp.iterdir()] == [name]
    assert (in_tmp / name).read_text(encoding="utf-8").startswith(start)


def test_saved_files_hold_the_generated_text(in_tmp):
    m = pets_with_traffic()
    target = in_tmp / "out.md"
    target.write_text("x" * 100_000)  # an existing file is truncated
    m.save_markdown_report(output_file=str(target), weak_threshold=0.5, columns=["parameters"])
    assert target.read_text(encoding="utf-8") == m.generate_markdown_report(weak_threshold=0.5, columns=["parameters"])
    m.save_report(output_file="report.md", format="markdown")
    assert (in_tmp / "report.md").read_text(encoding="utf-8") == PETS_MARKDOWN
    m.save_json_report(output_file="r.json")
    assert strip_moment(json.loads((in_tmp / "r.json").read_text())) == strip_moment(m.build_json_report())


@pytest.mark.parametrize("segment", ["pets", "caf\u00e9-\u4e2d-\U0001F600"])
def test_long_texts_reach_python_whole(in_tmp, segment):
    # A long text takes a quicker way into Python when it is all ASCII.
    document = json.loads(json.dumps(PETS))
    for i in range(40):
        document["paths"][f"/{segment}/{i}"] = document["paths"]["/pets"]
    m = CoverageMap.from_dict(document)
    text = m.generate_json_report()
    m.save_json_report(output_file="report.json")
    saved = (in_tmp / "report.json").read_text(encoding="utf-8")

    def timeless(text):
        return re.sub(r'"generated_at":"[^"]*"', "", text)

    assert len(text) > 4096 and text.isascii() == segment.isascii()
    assert timeless(text) == timeless(saved)


@pytest.mark.parametrize("umask, mode", [(0o022, 0o644), (0o077, 0o600), (0, 0o666)])
def test_report_files_are_created_for_everyone_but_the_umask(in_tmp, umask, mode):
    previous = os.umask(umask)
    try:
        CoverageMap.from_dict(EMPTY).save_json_report(output_file="r.json")
    finally:
        os.umask(previous)
    assert (in_tmp / "r.json").stat().st_mode & 0o777 == mode


def test_file_errors(in_tmp):
    m = CoverageMap.from_dict(EMPTY)
    with pytest.raises(OSError) as caught:
        m.save_report(output_file="missing/coverage.html")
    assert type(caught.value) is OSError and caught.value.errno is None
    assert str(caught.value) == "Failed to create file missing/coverage.html: No such file or directory (os error 2)"
    with pytest.raises(OSError, match=r"^Failed to create file .*: Is a directory \(os error 21\)$"):
        m.save_json_report(output_file=str(in_tmp))


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_write_errors_name_the_step_that_failed():
    small = CoverageMap.from_dict(EMPTY)
    assert len(small.generate_json_report().encode()) < 8192
    with pytest.raises(OSError) as caught:
        small.save_json_report(output_file="/dev/full")
    assert str(caught.value) == "Failed to flush data to file /dev/full: No space left on device (os error 28)"
    big = CoverageMap.from_dict(
        {"openapi": "3.0.3", "info": {"title": "x", "version": "1"},
         "paths": {f"/p{i}": {"get": {}} for i in range(100)}}
    )
    assert len(big.generate_json_report().encode()) >= 8192
    with pytest.raises(OSError) as caught:
        big.save_json_report(output_file="/dev/full")
    assert str(caught.value) == "Failed to write to file /dev/full: No space left on device (os error 28)"


# Arguments

ARGUMENT_ERRORS = [
    (lambda m: m.generate_text_report(), TypeError,
     "CoverageMap.generate_text_report() missing 1 required keyword argument: 'width'"),
    (lambda m: m.generate_text_report(width=1.5), TypeError,
     "argument 'width': 'float' object cannot be interpreted as an integer"),
    (lambda m: m.generate_text_report(width=-1), OverflowError, None),
    (lambda m: m.generate_text_report(width=2**64), OverflowError, None),
    (lambda m: m.generate_text_report(width=80, colored=None), TypeError,
     "argument 'colored': 'None' is not an instance of 'bool'"),
    (lambda m: m.generate_text_report(width=80, skip_empty=1), TypeError,
     "argument 'skip_empty': 'int' object is not an instance of 'bool'"),
    (lambda m: m.generate_text_report(width=80, show_missing="parameter"), TypeError,
     "argument 'show_missing': 'str' object cannot be taken as a list of texts"),
    (lambda m: m.generate_text_report(width=80, show_missing=["parameter", "keyword"]), ValueError,
     "Invalid report item: keyword. Possible values: parameter"),
    (lambda m: m.generate_text_report(width=80, show_missing=[b"parameter"]), TypeError,
     "argument 'show_missing': 'bytes' object is not an instance of 'str'"),
    (lambda m: m.save_report("coverage.html"), TypeError,
     "CoverageMap.save_report() takes 0 positional arguments but 1 was given"),
    (lambda m: m.save_report(fmt="json"), TypeError, "CoverageMap.save_report() got an unexpected keyword argument 'fmt'"),
    (lambda m: m.save_report(format="json", title=1), TypeError,
     "argument 'title': 'int' object is not an instance of 'str'"),
    (lambda m: m.save_report(output_file=Path("x.html")), TypeError,
     "argument 'output_file': 'PosixPath' object is not an instance of 'str'"),
    (lambda m: m.save_report(format="json", show_suggestions=None), TypeError,
     "argument 'show_suggestions': 'None' is not an instance of 'bool'"),
    (lambda m: m.generate_report(format=None), TypeError,
     "argument 'format': 'NoneType' object is not an instance of 'str'"),
    (lambda m: m.generate_report(format="HTML"), ValueError,
     "Invalid format: 'HTML'. Supported formats: html, json, markdown"),
    (lambda m: m.save_report(format="text"), ValueError,
     "Invalid format: 'text'. Supported formats: html, json, markdown"),
    (lambda m: m.generate_markdown_report(columns="parameters"), TypeError,
     "argument 'columns': 'str' object cannot be taken as a list of texts"),
    (lambda m: m.generate_markdown_report(columns={"parameters"}), TypeError,
     "argument 'columns': 'set' object is not an instance of 'Sequence'"),
    (lambda m: m.generate_markdown_report(columns=[]), ValueError,
     "columns must not be empty. Valid columns: parameters, keywords, responses, examples"),
    (lambda m: m.save_markdown_report(columns=["keywords", "params"]), ValueError,
     "unknown column: params. Valid columns: parameters, keywords, responses, examples"),
    (lambda m: m.generate_markdown_report(weak_threshold="1"), TypeError,
     "argument 'weak_threshold': must be real number, not str"),
    (lambda m: m.generate_markdown_report(is_pull_request="yes"), TypeError,
     "argument 'is_pull_request': 'str' object is not an instance of 'bool'"),
    (lambda m: m.generate_markdown_report(report_url=1), TypeError,
     "argument 'report_url': 'int' object is not an instance of 'str'"),
    (lambda m: m.operation_report("GET"), TypeError,
     "CoverageMap.operation_report() missing 1 required positional argument: 'path'"),
    (lambda m: m.operation_report("GET", b"/pets"), TypeError,
     "argument 'path': 'bytes' object is not an instance of 'str'"),
    (lambda m: m.generate_json_report(1), TypeError, "CoverageMap.generate_json_report() takes no arguments (1 given)"),
]


@pytest.mark.parametrize("call, error, message", ARGUMENT_ERRORS)
def test_argument_errors(in_tmp, call, error, message):
    with pytest.raises(error) as caught:
        call(CoverageMap.from_dict(PETS))
    assert type(caught.value) is error
    if message is not None:
        assert str(caught.value) == message
    assert list(in_tmp.iterdir()) == []


def seen_operations_after_drain(m):
    """Drops the buffer, then tells how many operations the map had counted."""
    m.drain_interactions()
    return m.statistic()["operations"]["seen"]


def buffered_pets():
    m = CoverageMap.from_dict(PETS, buffering=True)
    record(m, "GET", "http://api.test/pets?limit=5", 200, 100.0)
    return m


READERS = [
    lambda m: m.operation_report("GET", "/pets"),
    lambda m: m.operation_reports(),
    lambda m: m.build_json_report(),
    lambda m: m.generate_json_report(),
    lambda m: m.generate_markdown_report(),
    lambda m: m.generate_text_report(width=80),
    lambda m: m.generate_html_report(),
    lambda m: m.save_json_report(),
    lambda m: m.save_markdown_report(),
    lambda m: m.save_report(format="json"),
]


@pytest.mark.parametrize("read", READERS)
def test_reports_process_the_buffer_first(in_tmp, read):
    m = buffered_pets()
    read(m)
    assert seen_operations_after_drain(m) == 1


@pytest.mark.parametrize(
    "call, flushed",
    [
        (lambda m: m.generate_report(format="HTML"), True),  # a format is looked up after the flush
        (lambda m: m.save_report(format="text"), True),
        (lambda m: m.generate_markdown_report(columns=[]), False),
        (lambda m: m.generate_text_report(width=80, show_missing=["keyword"]), False),
        (lambda m: m.operation_report(1, "/pets"), False),
        (lambda m: m.save_report(title=1), False),
    ],
)
def test_refused_options_come_before_the_flush_but_the_format_after(in_tmp, call, flushed):
    m = buffered_pets()
    with pytest.raises((TypeError, ValueError)):
        call(m)
    assert seen_operations_after_drain(m) == (1 if flushed else 0)


class Columns:
    """A sequence whose items read the map while a report is being made."""

    def __init__(self, m):
        self.m = m

    def __len__(self):
        return 1

    def __getitem__(self, index):
        if index > 0:
            raise IndexError(index)
        self.m.statistic()
        return "parameters"


def test_the_map_is_borrowed_while_arguments_are_read():
    m = pets_with_traffic()
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        m.generate_markdown_report(columns=Columns(m))
    assert m.generate_markdown_report() == PETS_MARKDOWN


# The class


def test_methods_come_in_table_order():
    names = [n for n in vars(native.CoverageMap) if not n.startswith("_")]
    assert names[names.index("record") + 1:names.index("drain_interactions")] == [
        "statistic", "uncovered_keywords", "build_json_report", "operation_report", "operation_reports",
        "coverage_gaps", "check_thresholds", "generate_text_report", "generate_markdown_report", "generate_report",
        "save_report", "generate_html_report", "generate_json_report", "save_html_report", "save_json_report",
        "save_markdown_report",
    ]


@pytest.mark.parametrize(
    "method, signature",
    [
        ("statistic", "($self)"),
        ("operation_report", "($self, method, path)"),
        ("check_thresholds", "($self, *, operations=None, parameters=None, keywords=None, examples=None, "
                             "responses=None, response_keywords=None)"),
        ("generate_text_report", "($self, *, width, colored=True, skip_covered=False, skip_empty=False, "
                                 "show_missing=None)"),
        ("generate_markdown_report", "($self, *, report_url=None, weak_threshold=None, is_pull_request=False, "
                                     "sub_text=None, columns=None)"),
        ("generate_report", '($self, *, format="html", title=None)'),
        ("save_report", '($self, *, output_file=None, format="html", title=None, show_suggestions=False)'),
        ("save_markdown_report", "($self, *, output_file=None, report_url=None, weak_threshold=None, "
                                 "is_pull_request=False, sub_text=None, columns=None)"),
    ],
)
def test_report_method_signatures(method, signature):
    function = getattr(native.CoverageMap, method)
    assert function.__text_signature__ == signature
    inspect.signature(function)  # the interpreter can read it


def test_report_method_docstrings():
    cls = native.CoverageMap
    assert cls.statistic.__doc__ is None  # the signature alone
    assert cls.uncovered_keywords.__doc__ == "Returns keywords without full coverage."
    assert cls.operation_report.__doc__ == (
        "Returns the report for a single operation as a Python dict, or None if not found."
    )
    assert cls.coverage_gaps.__doc__ == (
        "Returns all coverage gaps as a flat list of dicts.\n\n"
        "Each dict has `method`, `path`, `kind`, and optional fields depending on kind."
    )
    assert cls.check_thresholds.__doc__.splitlines()[2] == (
        "All threshold values are percentages (0–100). Dimensions with no data (total == 0)"
    )
    assert cls.generate_report.__doc__.splitlines()[3] == '    format: Output format - "html" (default) or "json"'
    assert cls.save_report.__doc__.splitlines()[-1] == (
        "    `show_suggestions`: Show suggestions panel in HTML reports (internal testing)"
    )
    assert cls.generate_markdown_report.__doc__.endswith("\n\nReturns: Markdown report content as a string")
