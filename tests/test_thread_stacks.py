"""Threads with small stacks (threading.stack_size; 128 KiB is the default of
musl-based interpreters): building, recording and every report end normally
or fail cleanly, never with a crash. Each case runs in a fresh interpreter,
so a crash fails the test instead of the run."""

import json

import pytest

from conftest import run_isolated

PRELUDE = """
import json, os, re, sys, tempfile, threading
from types import SimpleNamespace
from varnitel import CoverageMap

def ref(i):
    return {"$ref": f"#/components/schemas/S{i}"}

def chain_schemas(levels):
    # Each level: "properties", "anyOf" and "not"/"not" through a "$ref".
    schemas = {f"S{i}": {"type": "object", "properties": {"next": ref(i + 1)},
                         "anyOf": [ref(i + 1), {"type": "string"}], "not": {"not": ref(i + 1)}}
               for i in range(levels)}
    schemas[f"S{levels}"] = {"type": "string"}
    return schemas

N = {"$ref": "#/components/schemas/N"}

def description(levels):
    schemas = chain_schemas(levels)
    schemas["N"] = {"type": "object", "properties": {"a": N, "n": {"multipleOf": 0.01, "pattern": "^(?=1)[0-9.]+$"}},
                    "additionalProperties": False}
    def post(schema):
        return {"post": {"requestBody": {"content": {"application/json": {"schema": schema}}},
                         "responses": {"200": {"description": "ok",
                                               "content": {"application/json": {"schema": schema}}}}}}
    return {"openapi": "3.0.3", "info": {"title": "stacks", "version": "1"},
            "components": {"schemas": schemas}, "paths": {"/chain": post(ref(0)), "/n": post(N)}}

def nested_body(levels, inner):
    body = inner
    for _ in range(levels):
        body = '{"a": ' + body + '}'
    return body

def record(m, path, body):
    m.record(SimpleNamespace(method="POST", url="http://api.test" + path,
                             headers={"Content-Type": "application/json"}, body=body),
             SimpleNamespace(status_code=200, elapsed=0.1, body=body.encode(),
                             headers={"Content-Type": "application/json"}))

def counts(m):
    report = m.operation_report("POST", "/n")
    return {"keywords": report["parameters"][0]["keywords"], "response": report["coverage"]["response_keywords"],
            "chain": m.operation_report("POST", "/chain")["coverage"]["keywords"]}

def on_thread(kib, work):
    threading.stack_size(kib * 1024)
    out = {}
    def run():
        try:
            out["value"] = work()
        except (RecursionError, RuntimeError) as error:
            out["value"] = f"{type(error).__name__}: {error}"
    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    return out["value"]
"""


def run(code, *args):
    return json.loads(run_isolated(PRELUDE + code, *args).splitlines()[-1])


def keyword_counts(keywords):
    return {k["schema_path"]: (k.get("valid", 0), k.get("invalid", 0)) for k in keywords}


BUILD = """
levels = int(sys.argv[1])
def build():
    return counts(CoverageMap.from_dict(description(levels)))
print(json.dumps({"main": build(), "small": [on_thread(kib, build) for kib in (128, 256)]}))
"""


@pytest.mark.parametrize(
    "levels, dropped",
    [(300, [True, True, True]), (60, [False, True, False]), (12, [False, False, False])],
)
def test_building_the_reference_chain(levels, dropped):
    # On the main thread, 128 KiB and 256 KiB. 300 levels pass the nesting
    # bound everywhere; 60 levels take more than 128 KiB. A chain that does
    # not fit is left out of the map; one that fits counts as on the main
    # thread.
    found = run(BUILD, str(levels))
    results = [found["main"], *found["small"]]
    assert [result["chain"]["total"] == 0 for result in results] == dropped
    assert all(result == found["main"] for result, gone in zip(results, dropped) if not gone)
    assert all(result["keywords"] == found["main"]["keywords"] for result in results)


RECORD = """
levels, kib = int(sys.argv[1]), int(sys.argv[2])
m = CoverageMap.from_dict(description(4))
def recorded():
    record(m, "/n", nested_body(levels, '{"n": 12.5}'))
    return counts(m)
print(json.dumps({"small": on_thread(kib, recorded), "main": recorded()}))
"""


@pytest.mark.parametrize("kib", [128, 256])
def test_recording_a_body_at_the_nesting_bound(kib):
    # 127 levels: the deepest body the readers take.
    found = run(RECORD, "126", str(kib))
    first = keyword_counts(found["small"]["keywords"])
    twice = keyword_counts(found["main"]["keywords"])
    # The main thread's recording adds the same counts again.
    assert {path: (2 * v, 2 * i) for path, (v, i) in first.items()} == twice
    assert first["/components/schemas/N/properties/a/$ref"] == (126, 0)


def test_a_body_deeper_than_the_stack_is_traced_on_a_stack_of_its_own():
    # 56 KiB holds no 127-level evaluation: the value is traced on a stack
    # of its own and counts as on the main thread.
    found = run(RECORD, "126", "56")
    first = keyword_counts(found["small"]["keywords"])
    twice = keyword_counts(found["main"]["keywords"])
    assert {path: (2 * v, 2 * i) for path, (v, i) in first.items()} == twice
    assert first["/components/schemas/N/properties"] == (127, 0)


REPORTS = """
kib = int(sys.argv[1])
m = CoverageMap.from_dict(description(12))
record(m, "/n", nested_body(126, '{"n": 12.5}'))
record(m, "/chain", '{"next": {"next": "x"}}')
def reports():
    out = [m.statistic()["keywords"]["total"], m.generate_text_report(width=100), m.generate_markdown_report(),
           m.generate_json_report(), m.build_json_report()["summary"], m.operation_reports(),
           m.coverage_gaps(), m.uncovered_keywords(), m.get_schema(), m.generate_html_report(),
           m.generate_report(format="json"), m.check_thresholds() if hasattr(m, "check_thresholds") else None]
    with tempfile.TemporaryDirectory() as folder:
        m.save_report(output_file=os.path.join(folder, "r.html"))
        m.save_json_report(output_file=os.path.join(folder, "r.json"))
        m.save_markdown_report(output_file=os.path.join(folder, "r.md"))
        m.save_html_report(output_file=os.path.join(folder, "p.html"))
    # Times aside (every run of digits), the reports themselves.
    return [re.sub(r"[0-9]+", "0", json.dumps(part, default=str)) for part in out]
print(json.dumps({"small": on_thread(kib, reports), "main": reports()}))
"""


@pytest.mark.parametrize("kib", [128, 256])
def test_every_report(kib):
    found = run(REPORTS, str(kib))
    assert isinstance(found["small"], list)
    assert found["small"] == found["main"]


CONVERT = """
def deep(levels):
    value = {}
    for _ in range(levels):
        value = {"a": [value]}
    return value
doc = {"openapi": "3.0.3", "info": {"title": "deep", "version": "1"}, "paths": {}, "x-deep": deep(250)}
print(json.dumps({"small": on_thread(32, lambda: CoverageMap.from_dict(doc) and "built"),
                  "main": CoverageMap.from_dict(doc) and "built"}))
"""


def test_converting_a_value_deeper_than_the_stack_raises_recursion_error():
    found = run(CONVERT)
    assert found == {"small": "RecursionError: value nested too deep for the thread's stack", "main": "built"}


LOADING = """
import http.server
folder = tempfile.mkdtemp()
doc = {"openapi": "3.0.3", "info": {"title": "t", "version": "1"}, "paths": {"/a": {"get": {
    "parameters": [{"$ref": "params.json#/limit"}], "responses": {"200": {"description": "ok"}}}}}}
with open(os.path.join(folder, "api.json"), "w") as out:
    json.dump(doc, out)
limit = {"name": "limit", "in": "query", "schema": {"type": "integer"}}
with open(os.path.join(folder, "params.json"), "w") as out:
    json.dump({"limit": limit}, out)
with open(os.path.join(folder, "inline.json"), "w") as out:  # a fetched description reads no local files
    doc["paths"]["/a"]["get"]["parameters"] = [limit]
    json.dump(doc, out)
    doc["paths"]["/a"]["get"]["parameters"] = [{"$ref": "params.json#/limit"}]
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), lambda *a: Quiet(*a, directory=folder))
threading.Thread(target=server.serve_forever, daemon=True).start()
url = f"http://127.0.0.1:{server.server_address[1]}/inline.json"
def loaded(make):
    return lambda: make().operation_report("GET", "/a")["parameters"][0]["name"]
loaders = [lambda: CoverageMap.from_path(os.path.join(folder, "api.json")),
           lambda: CoverageMap.from_dict(doc, location=folder), lambda: CoverageMap.from_url(url)]
main = [loaded(make)() for make in loaders]
print(json.dumps({"main": main, "small": [[on_thread(kib, loaded(make)) for make in loaders] for kib in (40, 64, 96)]}))
server.shutdown()
"""


def test_loading_a_description_and_the_files_it_names():
    # Reading a file and fetching a URL take little stack: on 64 KiB and
    # more each builds as on the main thread, and on 40 KiB each ends
    # cleanly.
    found = run(LOADING)
    assert found["main"] == ["limit"] * 3
    forty, *larger = found["small"]
    assert larger == [found["main"]] * 2
    assert all(result == "limit" or result.startswith("RecursionError") for result in forty)
