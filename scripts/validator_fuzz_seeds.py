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
    for folder in sorted(SUITE.iterdir()):
        found = list(candidates(folder))
        step = max(1, len(found) // PER_FOLDER)
        for name, text in found[::step][:PER_FOLDER]:
            (OUT / name).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
