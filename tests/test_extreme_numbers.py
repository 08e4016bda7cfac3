"""Numbers beyond the doubles in a description and in recorded bodies: a
YAML description and a JSON one keep every number's text, no schema is
refused for a divisor or limit too small or too large for a double, and
the recorded values count as their exact values say, a long decimal just
beside an integral limit included."""

import pytest

from conftest import plain_request, plain_response
from varnitel import CoverageMap

# Each path's body schema, by OpenAPI version (as YAML and as JSON), its
# keywords, and the bodies recorded there that it must accept and refuse.
CASES = {
    "3.0.3": [
        ("/integer", "{type: integer}", '{"type": "integer"}', "/type", ["1e2000000", "3"], ["1e-2000000"]),
        ("/tiny-divisor", "{multipleOf: 1e-999999}", '{"multipleOf": 1e-999999}', "/multipleOf", ["3e-999999"],
         ["1e-1000000"]),
        ("/huge-divisor", "{multipleOf: 1E+400}", '{"multipleOf": 1E+400}', "/multipleOf", ["2e400"], ["1e399"]),
        ("/minimum", "{minimum: 1e-400}", '{"minimum": 1e-400}', "/minimum", ["1e-400"], ["0", "-1e-2000000"]),
        # Draft 4's flag counts the one outcome at the flag and at the limit.
        ("/exclusive", "{minimum: 0, exclusiveMinimum: true}", '{"minimum": 0, "exclusiveMinimum": true}',
         "/exclusiveMinimum /minimum", ["1e-2000000"], ["0"]),
        ("/enum", "{enum: [0, 2]}", '{"enum": [0, 2]}', "/enum", ["0.0"], ["1e-2000000"]),
        ("/above-one", "{minimum: 1, exclusiveMinimum: true}", '{"minimum": 1, "exclusiveMinimum": true}',
         "/exclusiveMinimum /minimum", ["1.00000000000000001"], ["1"]),
        ("/below-tenth", "{maximum: 0.1, exclusiveMaximum: true}", '{"maximum": 0.1, "exclusiveMaximum": true}',
         "/exclusiveMaximum /maximum", ["0.09999999999999999999"], ["0.1"]),
    ],
    "3.1.0": [
        ("/exclusive", "{exclusiveMinimum: 0}", '{"exclusiveMinimum": 0}', "/exclusiveMinimum", ["1e-2000000"],
         ["-1e-2000000"]),
        ("/const", "{const: 0}", '{"const": 0}', "/const", ["0e-5"], ["1e-2000000"]),
        ("/tiny-divisor", "{multipleOf: 1e-999999}", '{"multipleOf": 1e-999999}', "/multipleOf", ["2e-999999"],
         ["1.5e-999999"]),
        # Each long decimal has the limit's double, never its value.
        ("/above-one", "{exclusiveMinimum: 1}", '{"exclusiveMinimum": 1}', "/exclusiveMinimum",
         ["1.00000000000000001"], ["1"]),
        ("/at-most-one", "{maximum: 1}", '{"maximum": 1}', "/maximum", ["1"], ["1.0000000000000000000001"]),
        ("/at-least-one", "{minimum: 1}", '{"minimum": 1}', "/minimum", ["1"], ["0.99999999999999999"]),
        ("/at-least-minus-one", "{minimum: -1}", '{"minimum": -1}', "/minimum", ["-1"], ["-1.00000000000000001"]),
    ],
}


def yaml_description(version):
    lines = [f"openapi: {version}", "info: {title: t, version: '1'}", "paths:"]
    for path, yaml_schema, *_ in CASES[version]:
        lines += [f"  {path}:", "    post:",
                  f"      requestBody: {{content: {{application/json: {{schema: {yaml_schema}}}}}}}",
                  "      responses: {'200': {description: ok}}"]
    return "\n".join(lines) + "\n"


def json_description(version):
    # Written by hand: json.dumps would pass the numbers through doubles.
    paths = ", ".join(
        f'"{path}": {{"post": {{"requestBody": {{"content": {{"application/json": {{"schema": {json_schema}}}}}}}, '
        f'"responses": {{"200": {{"description": "ok"}}}}}}}}'
        for path, _, json_schema, *_ in CASES[version])
    return f'{{"openapi": "{version}", "info": {{"title": "t", "version": "1"}}, "paths": {{{paths}}}}}'


def send(m, route, body):
    request = plain_request(method="POST", url=f"http://api.test{route}", headers={"Content-Type": "application/json"},
                            body=body.encode())
    m.record(request, plain_response(200, 0.1, b"", {}), 1.0)


def body_row(m, route):
    rows = m.operation_report("POST", route)["parameters"]
    assert len(rows) == 1, (route, rows)  # the body is there: its schema compiled
    return rows[0]


@pytest.mark.parametrize("version", sorted(CASES))
@pytest.mark.parametrize("kind", ["yaml", "json"])
def test_extreme_numbers_count_exactly(tmp_path, version, kind):
    path = tmp_path / f"api.{kind}"
    path.write_text(yaml_description(version) if kind == "yaml" else json_description(version))
    m = CoverageMap.from_path(str(path))
    for route, _, _, keywords, valid, invalid in CASES[version]:
        for body in valid:
            send(m, route, body)
        # Passed only: the keywords wait for a failing value.
        assert body_row(m, route)["keywords"] == [
            {"schema_path": keyword, "state": "partial", "valid": len(valid), "invalid": 0}
            for keyword in keywords.split()], route
        for body in invalid:
            send(m, route, body)
        row = body_row(m, route)
        assert "keywords" not in row, (route, row)
        assert row["coverage"]["covered"] == row["coverage"]["total"] == len(keywords.split()), (route, row)
