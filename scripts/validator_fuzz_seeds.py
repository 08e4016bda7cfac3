#!/usr/bin/env python3
"""Writes the validator fuzz target's seeds (fuzz/seeds/validator/) from the
JSON Schema test suite: one file per chosen case, the schema on the first
line and one of its test instances on the second. Cases are taken from
every draft folder and the optional files, evenly spread, up to a total of
about 300 seeds of at most 2 KiB each, so the seeds stay small in the
repository. Deterministic: running it again gives the same files."""

import json
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
SUITE = ROOT / "tests/data/json-schema-test-suite/tests"
OUT = ROOT / "fuzz/seeds/validator"
PER_FOLDER = 60
MAX_BYTES = 2048


# Hand-made seeds for what the suite holds little of: a meta-schema of the
# schema's own, cycles of references, dynamic and recursive references over
# nested instances, numbers beyond every exact reading, a large enum and
# uniqueItems, and patterns that need backtracking.
class Raw(str):
    """JSON text written as it is (numbers Python cannot hold)."""


NESTED = Raw("[" * 100 + "]" * 100)
NINE_ALL_OF = {"$ref": "#"}
for _ in range(9):
    NINE_ALL_OF = {"allOf": [NINE_ALL_OF]}
HANDMADE = {
    "own_meta_schema": (
        {"$schema": "urn:meta", "$id": "urn:meta",
         "$vocabulary": {"https://json-schema.org/draft/2020-12/vocab/core": True,
                         "https://json-schema.org/draft/2020-12/vocab/applicator": True},
         "properties": {"a": {"type": "string", "minLength": 2}}, "unevaluatedProperties": False},
        {"a": 1, "b": "x"}),
    "ref_cycle": (
        {"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"not": {"$ref": "#/$defs/a"}}},
         "allOf": [{"$ref": "#/$defs/a"}, {"oneOf": [{"$ref": "#"}]}]},
        {"x": {}}),
    "dynamic_ref": (
        {"$dynamicAnchor": "node", "items": {"$dynamicRef": "#node"}, "unevaluatedItems": False,
         "$defs": {"leaf": {"$dynamicAnchor": "node", "type": "array"}}},
        NESTED),
    "recursive_ref": (
        {"$recursiveAnchor": True, "properties": {"a": {"$recursiveRef": "#"}},
         "unevaluatedProperties": False},
        {"a": {"a": {"b": 1}}}),
    # Once made the operations disagree: a cycle's answer reused where its
    # pair was gone, and a leaf past the nesting bound.
    "memo_cycle": ({"allOf": [{"oneOf": [{"not": {"$ref": "#"}}]}, {"$ref": "#"}]}, {}),
    "nesting_bound": (
        {"properties": {"a": NINE_ALL_OF}, "allOf": [{"type": "object"}]},
        Raw('{"a":' * 93 + "{}" + "}" * 93)),
    "numbers": (
        Raw('{"multipleOf":1e-999999,"maximum":1e999999,"exclusiveMinimum":-1e1000001,'
            '"enum":[1e999999,123456789012345678901234567890,0.1,1E+400]}'),
        Raw("1e999999")),
    "enum_unique": (
        {"enum": [[i, {"k": i}] for i in range(40)], "uniqueItems": True},
        [[39, {"k": 39.0}]]),
    "patterns": (
        {"pattern": "^(a+)+\\1$", "patternProperties": {"(?<=a)b|(x*)*y": {"format": "regex"}},
         "propertyNames": {"pattern": "^(?!z)"}},
        {"aab": "(a|a)*\\1", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx": "["}),
}


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def candidates(folder):
    for path in sorted(folder.rglob("*.json")):
        cases = json.loads(path.read_text(encoding="utf-8"))
        for number, case in enumerate(cases):
            schema = compact(case["schema"])
            # One valid and one invalid instance where the case has both.
            picked = {}
            for test in case["tests"]:
                picked.setdefault(test["valid"], test["data"])
            for valid, data in sorted(picked.items()):
                text = schema + "\n" + compact(data) + "\n"
                if len(text.encode("utf-8")) <= MAX_BYTES:
                    stem = path.relative_to(folder).with_suffix("").as_posix().replace("/", "_")
                    yield f"{folder.name}_{stem}_{number}_{'valid' if valid else 'invalid'}", text


def main():
    if OUT.exists():
        shutil.rmtree(OUT)
    OUT.mkdir(parents=True)
    for name, (schema, instance) in HANDMADE.items():
        text = "\n".join(value if isinstance(value, Raw) else compact(value) for value in (schema, instance)) + "\n"
        (OUT / name).write_text(text, encoding="utf-8")
    for folder in sorted(SUITE.iterdir()):
        found = list(candidates(folder))
        step = max(1, len(found) // PER_FOLDER)
        for name, text in found[::step][:PER_FOLDER]:
            (OUT / name).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
