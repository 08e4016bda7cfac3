"""Recording one typical interaction against a Python validation of its
response body, in one run.

Builds bench_recording (build/bench) and times the recording of an
interaction with path and query parameters and a JSON response body of
about 1 KB: routing, decoding, validating and tracing every value, and
counting every keyword outcome. The baseline is a hand-written Python
function that validates the decoded body against the response schema the
way a schema compiler generates it (plain isinstance, len and key tests, the
date format by a compiled regular expression, raising on the first failure;
no JSON Schema library is run), timed in the same run on the same body.
Python's json.loads of the body is printed for scale. Goals: recording is
faster than the validation alone, and takes about as long when the body's
map holds 200,000 more keywords that no event reaches.

Then the whole road through Python: `CoverageMap.record` of the same
interaction, of one whose body is 100 KB (1,600 visits), and of one whose
body is a 100 KB list of 1,700 small objects with nested arrays, each
against json.loads of the same body in the same run. Goals: the figures of
the build before bodies were read on arrival, measured on the machine the
goals were set on with this script (the median of seven rounds), with 3%
for the noise of timing; the read on arrival costs what the batch saves.
With --against SITE (an earlier build's package, a folder to put on
PYTHONPATH) the same figures of that build are printed beside, each from a
fresh interpreter, the builds alternating, and they are the goals in place
of the written ones (on another machine those may be out of any build's
reach). Exits 1 when a goal is missed.

    python3 bench/recording.py [--against SITE]
"""

import json
import re
import subprocess
import sys
from types import SimpleNamespace

from benchlib import best_time, build, finish, median, run_child, run_native, seconds

# record() through Python against json.loads of the same body, by body: the
# earlier build's figures, and the room timing needs.
RECORD_GOALS = {"pet-16": 0.89, "pet-1600": 0.63, "list-1700": 0.55}
NOISE = 1.03


def pet_body(visits):
    return json.dumps({
        "id": 42, "name": "Rex the third", "tag": "dog", "owner": {"id": 7, "name": "Alice Example"},
        "visits": [{"date": f"2024-0{i % 9 + 1}-1{i % 10}", "vet": "Dr. Smith", "cost": 40 + i + 0.5}
                   for i in range(visits)]}).encode()


def list_body(items):
    return json.dumps([{"id": i, "name": f"n{i}", "tags": ["a", "b"], "grid": [[i, 1], [2]]}
                       for i in range(items)]).encode()


# GET /items, added to bench_recording's document for the list body.
ITEMS = {"get": {"responses": {"200": {"description": "ok", "content": {"application/json": {"schema": {
    "type": "array", "items": {"type": "object", "required": ["id"], "properties": {
        "id": {"type": "integer"}, "name": {"type": "string"}, "tags": {"type": "array", "items": {"type": "string"}},
        "grid": {"type": "array", "items": {"type": "array", "items": {"type": "integer"}}}}}}}}}}}}


def record_against_loads(document, case):
    """record() of one interaction of `case` ("pet-VISITS": a Pet of that many
    visits from GET /pets/42, "list-ITEMS": a list from GET /items) against
    `document` (bench_recording's), and json.loads of that body: their
    times, in seconds."""
    from varnitel import CoverageMap

    kind, size = case.split("-")
    body = pet_body(int(size)) if kind == "pet" else list_body(int(size))
    url = ("http://api.example.com/pets/42?limit=10&tags=a&tags=b&q=rex" if kind == "pet"
           else "http://api.example.com/items")
    coverage = CoverageMap.from_dict({**document, "paths": {**document["paths"], "/items": ITEMS}}, buffering=False)
    request = SimpleNamespace(method="GET", url=url,
                              headers={"Accept": "application/json", "User-Agent": "python-requests/2.32"},
                              body=None)
    response = SimpleNamespace(status_code=200, elapsed=0.012, body=body,
                               headers={"Content-Type": "application/json; charset=utf-8"})
    # A map records what it is handed a batch at a time (256 interactions,
    # or 1 MiB of bodies): each timed call ends where a batch is recorded.
    batch = min(256, -(-(1 << 20) // len(body)))
    calls = 4 * batch

    def record_calls():
        for _ in range(calls):
            coverage.record(request, response)

    # Rounds of both, side by side: the median round's figures, since a
    # shared machine's speed drifts between rounds.
    rounds = []
    for _ in range(7):
        recorded = best_time(record_calls, min_seconds=0.3) / calls
        loads = best_time(lambda: json.loads(body), min_seconds=0.3, batch=calls)
        rounds.append((recorded / loads, recorded, loads))
    ratio, recorded, loads = sorted(rounds)[len(rounds) // 2]
    return len(body), recorded, loads


class Invalid(ValueError):
    pass


DATE = re.compile(r"^\d{4}-\d{2}-\d{2}$")
GROWTH_GOAL = 1.5


# The Pet schema of bench/cpp/recording_bench.cc: required id and name; id,
# name, tag, owner {id, name} and visits [{date (format date), vet, cost}].
def validate_pet(data):
    if not isinstance(data, dict):
        raise Invalid("data must be object")
    if not all(prop in data for prop in ["id", "name"]):
        raise Invalid("data must contain ['id', 'name'] properties")
    data_keys = set(data.keys())
    if "id" in data_keys:
        data_keys.remove("id")
        data__id = data["id"]
        if not isinstance(data__id, int) or isinstance(data__id, bool):
            raise Invalid("data.id must be integer")
    if "name" in data_keys:
        data_keys.remove("name")
        if not isinstance(data["name"], str):
            raise Invalid("data.name must be string")
    if "tag" in data_keys:
        data_keys.remove("tag")
        if not isinstance(data["tag"], str):
            raise Invalid("data.tag must be string")
    if "owner" in data_keys:
        data_keys.remove("owner")
        data__owner = data["owner"]
        if not isinstance(data__owner, dict):
            raise Invalid("data.owner must be object")
        data__owner_keys = set(data__owner.keys())
        if "id" in data__owner_keys:
            data__owner_keys.remove("id")
            data__owner__id = data__owner["id"]
            if not isinstance(data__owner__id, int) or isinstance(data__owner__id, bool):
                raise Invalid("data.owner.id must be integer")
        if "name" in data__owner_keys:
            data__owner_keys.remove("name")
            if not isinstance(data__owner["name"], str):
                raise Invalid("data.owner.name must be string")
    if "visits" in data_keys:
        data_keys.remove("visits")
        data__visits = data["visits"]
        if not isinstance(data__visits, (list, tuple)):
            raise Invalid("data.visits must be array")
        for data__visits_x, data__visits_item in enumerate(data__visits):
            if not isinstance(data__visits_item, dict):
                raise Invalid(f"data.visits[{data__visits_x}] must be object")
            data__visits_item_keys = set(data__visits_item.keys())
            if "date" in data__visits_item_keys:
                data__visits_item_keys.remove("date")
                data__visits_item__date = data__visits_item["date"]
                if not isinstance(data__visits_item__date, str):
                    raise Invalid(f"data.visits[{data__visits_x}].date must be string")
                if not DATE.match(data__visits_item__date):
                    raise Invalid(f"data.visits[{data__visits_x}].date must be date")
            if "vet" in data__visits_item_keys:
                data__visits_item_keys.remove("vet")
                if not isinstance(data__visits_item["vet"], str):
                    raise Invalid(f"data.visits[{data__visits_x}].vet must be string")
            if "cost" in data__visits_item_keys:
                data__visits_item_keys.remove("cost")
                data__visits_item__cost = data__visits_item["cost"]
                if not isinstance(data__visits_item__cost, (int, float)) or isinstance(data__visits_item__cost, bool):
                    raise Invalid(f"data.visits[{data__visits_x}].cost must be number")
    return data


def main():
    binary = build("bench_recording")
    body = subprocess.run([str(binary), "--dump-body"], check=True, capture_output=True).stdout
    document = json.loads(subprocess.run([str(binary), "--dump-document"], check=True, capture_output=True).stdout)
    decoded = json.loads(body)
    validate_pet(decoded)  # the body is valid: every check runs
    try:
        validate_pet({**decoded, "visits": [{"date": "yesterday"}]})
        sys.exit("the baseline accepts a bad date")
    except Invalid:
        pass
    runs = run_native(binary)
    native = seconds(median(runs, "BM_RecordInteraction"))
    small = [r for r in runs if r.get("aggregate_name") == "median" and r["run_name"].startswith("BM_RecordInteractionLargeMap/0/")]
    large = [r for r in runs if r.get("aggregate_name") == "median" and r["run_name"].startswith("BM_RecordInteractionLargeMap/200000/")]
    growth = seconds(large[0]) / seconds(small[0])
    loads = best_time(lambda: json.loads(body), batch=1000)
    baseline = best_time(lambda: validate_pet(decoded), batch=1000)
    ratio = native / baseline
    print(f"response body: {len(body)} bytes")
    print(f"json.loads (body)                       {loads * 1e6:8.2f} us")
    print(f"Python validation of the decoded body   {baseline * 1e6:8.2f} us")
    print(f"varnitel record_interaction             {native * 1e6:8.2f} us  {1 / native:10.0f} /s")
    print(f"ratio: recording takes {ratio:.2f}x the time of the Python validation (goal: under 1x)")
    print(f"the same with 200000 more unreached keywords in the body's map: {growth:.2f}x "
          f"(goal: under {GROWTH_GOAL}x, the work per event does not grow with the map)")
    missed = []
    if ratio >= 1.0:
        missed.append("recording against the Python validation")
    if growth >= GROWTH_GOAL:
        missed.append("recording in a large map")
    print("CoverageMap.record through Python, against json.loads of the same body:")
    against = sys.argv[sys.argv.index("--against") + 1] if "--against" in sys.argv else None
    for case, earlier in RECORD_GOALS.items():
        size, recorded, loads = record_against_loads(document, case)
        figure = recorded / loads
        line = (f"  {case:>10} body of {size:6d} bytes   record {recorded * 1e6:8.2f} us   "
                f"json.loads {loads * 1e6:8.2f} us   {figure:.2f}x ({'written goal' if against else 'goal'} {earlier:.2f}x)")
        if against:
            # Fresh interpreters of both builds, alternating: their figures' medians.
            figures = {"this": [], "against": []}
            for i in range(3):
                for name in ("this", "against") if i % 2 == 0 else ("against", "this"):
                    outcome = run_child(__file__, case, site=against if name == "against" else None)
                    figures[name].append(outcome[0] if outcome else float("nan"))
            this, that = sorted(figures["this"])[1], sorted(figures["against"])[1]
            line += f"   side by side {this:.2f}x against {that:.2f}x"
            # Measured here, the earlier build's figure is the goal: the
            # figures written above are another machine's.
            figure, earlier = this, that
        print(line)
        if figure > earlier * NOISE:
            missed.append(f"record() of {case}")
    return finish(f"Goals: recording under 1x the Python validation; under {GROWTH_GOAL}x with a large map; "
                  f"record() at most the earlier build's figures (+{NOISE - 1:.0%} for timing noise; "
                  f"with --against, its figures side by side).", missed)


def child(case):
    """In a child interpreter: the figure of record() for `case`."""
    binary = build("bench_recording")
    document = json.loads(subprocess.run([str(binary), "--dump-document"], check=True, capture_output=True).stdout)
    size, recorded, loads = record_against_loads(document, case)
    print(json.dumps([recorded / loads]))


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        child(sys.argv[2])
        sys.exit(0)
    sys.exit(main())
