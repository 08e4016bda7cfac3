"""What a description's build issues leave out of the map is said when the
map is built: one CoverageWarning per issue, naming the operation, the part
left out and why; descriptions without issues build in silence."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from varnitel import CoverageMap, CoverageWarning

ROOT = Path(__file__).resolve().parent.parent
DESCRIPTIONS = sorted(
    [p for p in (ROOT / "tests" / "data" / "openapi").iterdir() if p.suffix in (".json", ".yaml")]
    + [ROOT / "examples" / "openapi.yaml"]
)


def with_body(version, schema):
    """POST /pets whose JSON request body (a body parameter "pet" in Swagger
    2.0) has `schema`."""
    if version == "2.0":
        operation = {"parameters": [{"name": "pet", "in": "body", "schema": schema}]}
        return {"swagger": "2.0", "info": {"title": "t", "version": "1"}, "paths": {"/pets": {"post": operation}}}
    operation = {"requestBody": {"content": {"application/json": {"schema": schema}}}}
    return {"openapi": version, "info": {"title": "t", "version": "1"}, "paths": {"/pets": {"post": operation}}}


def with_query(version, location="query", **parameter):
    """GET /pets with the query (or `location`) parameter "limit" of these
    members."""
    operation = {"parameters": [{"name": "limit", "in": location, **parameter}]}
    head = {"swagger": "2.0"} if version == "2.0" else {"openapi": version}
    return {**head, "info": {"title": "t", "version": "1"}, "paths": {"/pets": {"get": operation}}}


def at_path(document, path):
    """`document` with its one path item at `path`."""
    (item,) = document["paths"].values()
    return {**document, "paths": {path: item}}


def built(build):
    """The map `build` makes and the texts of the warnings it says."""
    with pytest.warns() as said:
        m = build()
    assert all(w.category is CoverageWarning for w in said)
    return m, [str(w.message) for w in said]


BODY = "POST /pets: request body application/json is left out of the map: "
BODY_PARAMETER = 'POST /pets: parameter "pet" in body is left out of the map: '
OTHER_DOCUMENT = '$ref "{}" names another document; schema references are followed only inside the description'
SCOPED = {"$id": "https://ex.test/y", "$defs": {"a": {"type": "integer"}}, "properties": {"p": {"$ref": "#/$defs/a"}}}
SCOPED_REASON = ('$ref "#/$defs/a" names nothing in the description; it lies inside a schema with its own "$id", '
                 "but schema references are looked up from the description's root")
LOOSE = {"type": "integer", "minimum": 0, "exclusiveMinimum": True}  # the Draft 4 spelling
NO_VERSION = 'the description: it names neither "openapi" nor "swagger", and is read as OpenAPI 3.0'
DRAFT_7 = "http://json-schema.org/draft-07/schema#"


@pytest.mark.parametrize("version, document, warnings", [
    *[(v, with_body(v, {"$ref": "https://ex.test/pet.json"}), [head + OTHER_DOCUMENT.format("https://ex.test/pet.json")])
      for v, head in (("3.0.3", BODY), ("3.1.0", BODY), ("2.0", BODY_PARAMETER))],
    *[(v, with_body(v, SCOPED), [head + SCOPED_REASON])
      for v, head in (("3.0.3", BODY), ("3.1.0", BODY), ("2.0", BODY_PARAMETER))],
    ("3.0.3", with_query("3.0.3", style="bogus", schema={}),
     ['GET /pets: parameter "limit" in query is left out of the map: "style" cannot be "bogus"']),
    ("3.1.0", with_query("3.1.0", style="label", schema={}),
     ['GET /pets: parameter "limit" in query is left out of the map: "style" cannot be "label"']),
    # A header has the one style "simple", a cookie "form".
    ("3.0.3", with_query("3.0.3", "header", style="form", schema={}),
     ['GET /pets: parameter "limit" in header is left out of the map: "style" cannot be "form"']),
    ("3.1.0", with_query("3.1.0", "cookie", style="simple", schema={}),
     ['GET /pets: parameter "limit" in cookie is left out of the map: "style" cannot be "simple"']),
    ("3.1.0", with_query("3.1.0", "header", style="simple", schema={}), []),
    ("3.0.3", with_query("3.0.3", "cookie", style="form", schema={}), []),
    # A version or a dialect not read as written: the map is built all the same.
    ("3.0.3", {**with_query("3.0.3", schema={}), "openapi": "3.2.0"},
     ['the description: its "openapi" is "3.2.0", no version the map reads ("3.0.x" or "3.1.x"), and it is read '
      "as OpenAPI 3.0"]),
    ("3.0.3", {"paths": {}}, [NO_VERSION]),
    ("3.1.0", {**with_query("3.1.0", schema={}), "jsonSchemaDialect": DRAFT_7},
     [f'the description: its "jsonSchemaDialect" is "{DRAFT_7}", and its schemas are read as JSON Schema 2020-12 '
      'all the same, but where their own "$schema" names another draft']),
    ("3.1.0", {**with_query("3.1.0", schema={}),
               "jsonSchemaDialect": "https://spec.openapis.org/oas/3.1/dialect/base"}, []),
    ("2.0", with_query("2.0", type="array", items={"type": "string"}, collectionFormat="bogus"),
     ['GET /pets: parameter "limit" in query is left out of the map: "collectionFormat" cannot be "bogus"']),
    # Draft 2020-12 wants a number there; Draft 4 (3.0, Swagger) takes the flag.
    ("3.1.0", with_body("3.1.0", LOOSE),
     [BODY + 'its schema cannot be compiled at "/exclusiveMinimum": true is not of type "number"']),
    ("3.0.3", with_body("3.0.3", LOOSE), []),
    *[(v, {**with_body(v, {}), "paths": {"/pets": {"post": {"requestBody": {"$ref": "#/x-loop"}}}},
           "x-loop": {"$ref": "#/x-loop"}},
       ['POST /pets: the request body is left out of the map: its $ref leads to another $ref, "#/x-loop", which is '
        "not followed"])
      for v in ("3.0.3", "3.1.0")],
    ("2.0", with_body("2.0", LOOSE), []),
    ("2.0", {**with_query("2.0"), "paths": [{"/pets": {}}]}, ['"paths" is left out of the map: it is not an object']),
    # Texts of the description reach a terminal shown, never obeyed.
    ("3.0.3", at_path(with_query("3.0.3", style="bogus\x9b", schema={}), "/pets\x1b]0;t\x07\n"),
     ['GET /pets\\x1b]0;t\\x07\\n: parameter "limit" in query is left out of the map: '
      '"style" cannot be "bogus\\u009b"']),
    # So are the characters that would reorder the text around them.
    ("3.0.3", at_path(with_query("3.0.3", style="\u2067bogus", schema={}), "/pets/\u202egpj.exe"),
     ['GET /pets/\\u202egpj.exe: parameter "limit" in query is left out of the map: '
      '"style" cannot be "\\u2067bogus"']),
])
def test_each_build_issue_is_one_warning(version, document, warnings):
    if warnings:
        assert built(lambda: CoverageMap.from_dict(document))[1] == warnings
    else:
        CoverageMap.from_dict(document)  # any warning fails the test


@pytest.mark.parametrize("version, head", [("3.0.3", BODY), ("3.1.0", BODY), ("2.0", BODY_PARAMETER)])
def test_a_schema_in_another_file_is_named(tmp_path, version, head):
    # A description split over files: the schema file beside it is never
    # read, and the user hears so.
    (tmp_path / "pet.json").write_text(json.dumps({"type": "object", "required": ["name"]}))
    path = tmp_path / "api.json"
    path.write_text(json.dumps(with_body(version, {"$ref": "pet.json"})))
    m, said = built(lambda: CoverageMap.from_path(path))
    assert said == [head + OTHER_DOCUMENT.format("pet.json")]
    assert m.operation_report("POST", "/pets").get("parameters", []) == []


NO_SCHEMA = '$ref "{}A" leads to no schema, only round a loop of references'


@pytest.mark.parametrize("version", ["3.0.3", "3.1.0", "2.0"])
@pytest.mark.parametrize("components, loops_in", [
    ({"A": {"$ref": "#/C/B"}, "B": {"$ref": "#/C/A"}}, {"3.0.3", "3.1.0", "2.0"}),
    ({"A": {"$ref": "#/C/A"}}, {"3.0.3", "3.1.0", "2.0"}),
    # A keyword beside a "$ref" on the loop: hidden before 3.1, a schema there.
    ({"A": {"$ref": "#/C/B", "type": "string"}, "B": {"$ref": "#/C/A"}}, {"3.0.3", "2.0"}),
    ({"A": {"$ref": "#/C/B"}, "B": {"type": "object", "properties": {"next": {"$ref": "#/C/A"}}}}, set()),
], ids=["two", "itself", "beside", "recursive"])
def test_a_reference_round_a_loop_of_references_is_left_out(version, components, loops_in):
    # Such a reference leads to no schema, and would take every value in
    # silence.
    where, head = ("#/definitions/", BODY_PARAMETER) if version == "2.0" else ("#/components/schemas/", BODY)
    document = with_body(version, {"$ref": where + "A"})
    components = json.loads(json.dumps(components).replace("#/C/", where))
    if version == "2.0":
        document["definitions"] = components
    else:
        document["components"] = {"schemas": components}
    if version in loops_in:
        m, said = built(lambda: CoverageMap.from_dict(document))
        assert said == [head + NO_SCHEMA.format(where)]
        assert m.operation_report("POST", "/pets").get("parameters", []) == []
    else:
        m = CoverageMap.from_dict(document)
        assert len(m.operation_report("POST", "/pets")["parameters"]) == 1


def test_a_fetched_description_names_the_file_it_may_not_read(server):
    _, said = built(lambda: CoverageMap.from_url(f"{server}/docs/split.json"))
    assert said == ['GET /pets: a parameter is left out of the map: $ref "params.json#/limit" names a file, and a '
                    "description fetched from a URL reads no local files"]


def with_paths(version, paths, **members):
    head = {"swagger": "2.0"} if version == "2.0" else {"openapi": version}
    return {**head, "info": {"title": "t", "version": "1"}, "paths": paths, **members}


REMOTE = "https://ex.test/paths.json#/pets"
NETWORK = ("names a document on the network; references are followed only inside the description and into "
           "files beside it")
CHAINED = {"a": {"$ref": "#/x-items/b"}, "b": {"get": {}}}
ITEM_REF = '/pets: the path item\'s "$ref" is left out of the map: '
LOOP = 'its $ref leads to another $ref, "#/x-loop", which is not followed'


# What a path item declares and the map cannot take, in every version: the
# path item's own issues name the template alone.
@pytest.mark.parametrize("version", ["3.0.3", "3.1.0", "2.0"])
@pytest.mark.parametrize("paths, members, warnings", [
    ({"/pets": {"$ref": "#/x-items/gone"}}, {},
     [ITEM_REF + '$ref pointer "#/x-items/gone" names nothing in the description']),
    ({"/pets": {"$ref": 42}}, {}, [ITEM_REF + "its $ref is 42, not a string"]),
    ({"/pets": {"$ref": REMOTE}}, {}, [ITEM_REF + f'$ref "{REMOTE}" {NETWORK}']),
    ({"/pets": {"$ref": "#/x-items/a"}}, {"x-items": CHAINED},
     [ITEM_REF + 'its $ref leads to another $ref, "#/x-items/b", which is not followed']),
    ({"/pets": ["get"], "/empty": None}, {}, ["/pets: the path item is left out of the map: it is not an object"]),
    ({"/pets": {"get": "list", "post": None}}, {},
     ["GET /pets: the operation is left out of the map: it is not an object",
      "POST /pets: the operation is left out of the map: it is not an object"]),
    ({"/pets": {"connect": {}, "x-connect": {}}}, {},
     ['/pets: the path item\'s "connect" is left out of the map: it is no method the map counts '
      "(GET, PUT, POST, DELETE, OPTIONS, HEAD, PATCH, TRACE, QUERY)"]),
    ({"/pets": {"parameters": {"name": "limit", "in": "query", "type": "integer"}, "get": {}}}, {},
     ['/pets: parameter "limit" in query is left out of the map: "parameters" is not an array']),
    ({"/pets/{id}": {"get": {}}, "/pets/{name}": {"delete": {}}}, {},
     ['/pets/{name}: no request reaches its operations: "/pets/{id}" matches the same requests and comes first']),
    ({"/pets/{id": {"get": {}}}, {},
     ['/pets/{id: no request reaches its operations: a "{" in it is not closed within its segment']),
    # The parts an operation refers to follow one step too, and its own
    # "parameters" are a list.
    ({"/pets": {"get": {"parameters": [{"$ref": "#/x-loop"}], "responses": {"200": {"$ref": "#/x-loop"}}}}},
     {"x-loop": {"$ref": "#/x-loop"}},
     [f"GET /pets: a parameter is left out of the map: {LOOP}",
      f"GET /pets: response 200 leaves every response out of the map: {LOOP}"]),
    ({"/pets": {"get": {"parameters": {"name": "limit", "in": "query", "type": "integer"}}}}, {},
     ['GET /pets: parameter "limit" in query is left out of the map: "parameters" is not an array']),
], ids=["pointer", "not-string", "remote", "chain", "not-object", "operation", "method", "parameters", "same-shape",
        "unclosed", "operation-loops", "operation-parameters"])
def test_what_a_path_item_loses_is_one_warning(version, paths, members, warnings):
    assert built(lambda: CoverageMap.from_dict(with_paths(version, paths, **members)))[1] == warnings


def test_a_path_item_in_a_file_that_cannot_be_read_is_named(tmp_path):
    (tmp_path / "broken.json").write_text("{not json")
    path = tmp_path / "api.json"
    paths = {"/pets": {"$ref": "broken.json#/pets", "post": {}}, "/owners": {"$ref": "absent.json#/owners"}}
    path.write_text(json.dumps(with_paths("3.0.3", paths)))
    m, said = built(lambda: CoverageMap.from_path(path))
    assert said == [
        f'/owners: the path item\'s "$ref" is left out of the map: "{tmp_path / "absent.json"}", which a $ref '
        "names, cannot be opened",
        f'/pets: the path item\'s "$ref" is left out of the map: "{tmp_path / "broken.json"}", which a $ref '
        "names, cannot be read as one JSON document",
    ]
    # The item's own operation stays.
    assert [(r["method"], r["path"]) for r in m.operation_reports()] == [("POST", "/pets")]


def test_a_path_item_in_a_file_brings_its_parameters(tmp_path):
    # A description split over files, as editors write it: the path item's
    # own parameters live beside its operations in the other file.
    item = {"parameters": [{"name": "id", "in": "path", "required": True,
                            "schema": {"type": "integer", "minimum": 1}}],
            "get": {"responses": {"200": {"description": "ok"}}}}
    (tmp_path / "pet.json").write_text(json.dumps(item))
    path = tmp_path / "api.json"
    path.write_text(json.dumps(with_paths("3.0.3", {"/pets/{id}": {"$ref": "pet.json#"}})))
    m = CoverageMap.from_path(path)  # any warning fails the test
    (parameter,) = m.operation_report("GET", "/pets/{id}")["parameters"]
    assert sorted(k["schema_path"] for k in parameter["keywords"]) == ["/minimum", "/type"]


# The warnings of each description of the test data and of the demo: the
# openai description writes "exclusiveMinimum": true in seven schemas that
# Draft 2020-12 refuses; the others have no issue.
def refused(where, component):
    return (f"{where} is left out of the map: its schema cannot be compiled at \"/components/schemas/{component}"
            '/properties/hyperparameters/properties/learning_rate_multiplier/oneOf/1/exclusiveMinimum": '
            'true is not of type "number"')


JOBS = "/fine_tuning/jobs"
OPENAI_REFUSED = [
    refused(f"GET {JOBS}: response 200 application/json", "FineTuningJob"),
    refused(f"POST {JOBS}: request body application/json", "CreateFineTuningJobRequest"),
    refused(f"POST {JOBS}: response 200 application/json", "FineTuningJob"),
    *[refused(f"{method} {JOBS}/{{fine_tuning_job_id}}{tail}: response 200 application/json", "FineTuningJob")
      for method, tail in (("GET", ""), ("POST", "/cancel"), ("POST", "/pause"), ("POST", "/resume"))],
]
EXPECTED = {
    "docker-engine.swagger2.yaml": [],
    "oai-api-with-examples.openapi3.yaml": [],
    "oai-callback-example.openapi3.yaml": [],
    "oai-link-example.openapi3.yaml": [],
    "oai-petstore-expanded.openapi3.yaml": [],
    "oai-petstore.openapi3.yaml": [],
    "oai-uspto.openapi3.yaml": [],
    "openai.openapi3.json": OPENAI_REFUSED,
    # JSON Schemas of the description formats, which name no version.
    "openapi2-schema.json": [NO_VERSION],
    "openapi30-schema.yaml": [NO_VERSION],
    "twilio-api-v2010.openapi3.json": [],
    "openapi.yaml": [],  # the demo
}


@pytest.mark.parametrize("path", DESCRIPTIONS, ids=lambda p: p.name)
def test_descriptions_warn_once_per_build_issue(path):
    assert path.name in EXPECTED, f"{path.name} is not pinned yet"
    expected = EXPECTED[path.name]
    if not expected:
        CoverageMap.from_path(path)  # any warning fails the test
        return
    assert built(lambda: CoverageMap.from_path(path))[1] == expected


def test_a_warning_made_an_error_drops_the_map():
    document = with_body("3.1.0", {"$ref": "pet.json"})
    # The filter is set once the package is imported: the interpreter's own
    # -W reads its categories before site-packages are on the path.
    code = """
import sys, warnings
from varnitel import CoverageMap, CoverageWarning
warnings.filterwarnings("error", category=CoverageWarning)
document = {document}
before = sys.getrefcount(CoverageMap)  # each live map holds its type
for _ in range(50):
    try:
        CoverageMap.from_dict(document)
    except CoverageWarning as error:
        said = str(error)
    else:
        raise SystemExit("no warning raised")
print(said)
print(sys.getrefcount(CoverageMap) - before)
""".format(document=repr(document))
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [BODY + OTHER_DOCUMENT.format("pet.json"), "0"]


def test_pytest_option_makes_a_build_issue_fail_the_test(tmp_path):
    (tmp_path / "test_build.py").write_text(
        "from varnitel import CoverageMap\n"
        f"def test_build():\n    CoverageMap.from_dict({with_body('3.1.0', {'$ref': 'pet.json'})!r})\n")
    command = [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-c", os.devnull, str(tmp_path)]
    assert subprocess.run(command, capture_output=True, text=True, timeout=120).returncode == 0
    run = subprocess.run(command + ["-W", "error::varnitel.CoverageWarning"], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 1
    assert "CoverageWarning: POST /pets: request body application/json is left out of the map" in run.stdout
