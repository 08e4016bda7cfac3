"""is_valid and trace of the validator against hand-written Python checks.

For each case of bench/validator_cases.json (a typical request body, a tiny
object, an integer) the baseline is a hand-written Python function doing the
checks the way a schema compiler generates them: plain isinstance, len and
key tests, raising on the first failure (no JSON Schema library is run). It
is timed in the same run as bench_validator's is_valid and trace of the same
schema and instance; the instances are valid, so every check runs. Goals,
for every case against the compiler-shaped checks: is_valid at least 10x
faster, trace at least 3x; exits 1 when one is missed.

    python3 bench/validator.py
"""

import json
import sys

from benchlib import ROOT, best_time, build, median, run_native, seconds


IS_VALID_GOAL = 10.0  # times faster than the compiler-shaped checks
TRACE_GOAL = 3.0


class Invalid(ValueError):
    pass


# The checks below have the shape of the code a schema compiler emits for
# these schemas: a type test per subschema, required names with all(), the
# member names of an object as a set that properties take their names out
# of, and one try block per anyOf branch.

def check_request_body(data):
    if not isinstance(data, dict):
        raise Invalid("data must be object")
    data_len = len(data)
    if not all(prop in data for prop in ["id", "customer", "items"]):
        raise Invalid("data must contain ['id', 'customer', 'items'] properties")
    data_keys = set(data.keys())
    if "id" in data_keys:
        data_keys.remove("id")
        data__id = data["id"]
        if not isinstance(data__id, (int)) and not (isinstance(data__id, float) and data__id.is_integer()) \
                or isinstance(data__id, bool):
            raise Invalid("data.id must be integer")
    if "customer" in data_keys:
        data_keys.remove("customer")
        data__customer = data["customer"]
        if not isinstance(data__customer, (dict)):
            raise Invalid("data.customer must be object")
        data__customer_len = len(data__customer)
        if not all(prop in data__customer for prop in ["name", "email"]):
            raise Invalid("data.customer must contain ['name', 'email'] properties")
        data__customer_keys = set(data__customer.keys())
        if "name" in data__customer_keys:
            data__customer_keys.remove("name")
            if not isinstance(data__customer["name"], (str)):
                raise Invalid("data.customer.name must be string")
        if "email" in data__customer_keys:
            data__customer_keys.remove("email")
            if not isinstance(data__customer["email"], (str)):
                raise Invalid("data.customer.email must be string")
        if "tier" in data__customer_keys:
            data__customer_keys.remove("tier")
            if data__customer["tier"] not in ["free", "pro", "enterprise"]:
                raise Invalid("data.customer.tier must be one of ['free', 'pro', 'enterprise']")
    if "items" in data_keys:
        data_keys.remove("items")
        if not isinstance(data["items"], (list, tuple)):
            raise Invalid("data.items must be array")
    if "note" in data_keys:
        data_keys.remove("note")
        data__note = data["note"]
        data__note_any_of_count = 0
        if not data__note_any_of_count:
            try:
                if not isinstance(data__note, (str)):
                    raise Invalid("data.note must be string")
                data__note_any_of_count += 1
            except Invalid:
                pass
        if not data__note_any_of_count:
            try:
                if not isinstance(data__note, (type(None))):
                    raise Invalid("data.note must be null")
                data__note_any_of_count += 1
            except Invalid:
                pass
        if not data__note_any_of_count:
            raise Invalid("data.note cannot be validated by any definition")
    if "status" in data_keys:
        data_keys.remove("status")
        if data["status"] not in ["new", "paid", "shipped"]:
            raise Invalid("data.status must be one of ['new', 'paid', 'shipped']")
    return data


def check_tiny_object(data):
    if not isinstance(data, dict):
        raise Invalid("data must be object")
    data_len = len(data)
    if not all(prop in data for prop in ["a"]):
        raise Invalid("data must contain ['a'] properties")
    data_keys = set(data.keys())
    if "a" in data_keys:
        data_keys.remove("a")
        data__a = data["a"]
        if not isinstance(data__a, (int)) and not (isinstance(data__a, float) and data__a.is_integer()) \
                or isinstance(data__a, bool):
            raise Invalid("data.a must be integer")
    return data


def check_integer(data):
    if not isinstance(data, (int)) and not (isinstance(data, float) and data.is_integer()) \
            or isinstance(data, bool):
        raise Invalid("data must be integer")
    return data


# The same checks written as briefly as Python allows: what a person would
# hand-write, with no key set, no all() and no try blocks.

def lean_request_body(data):
    if not isinstance(data, dict) or "id" not in data or "customer" not in data or "items" not in data:
        raise Invalid("data")
    if not _is_integer(data["id"]):
        raise Invalid("data.id")
    customer = data["customer"]
    if not isinstance(customer, dict) or "name" not in customer or "email" not in customer:
        raise Invalid("data.customer")
    if not isinstance(customer["name"], str) or not isinstance(customer["email"], str):
        raise Invalid("data.customer")
    if "tier" in customer and customer["tier"] not in ("free", "pro", "enterprise"):
        raise Invalid("data.customer.tier")
    if not isinstance(data["items"], list):
        raise Invalid("data.items")
    if "note" in data and not (isinstance(data["note"], str) or data["note"] is None):
        raise Invalid("data.note")
    if "status" in data and data["status"] not in ("new", "paid", "shipped"):
        raise Invalid("data.status")
    return data


def lean_tiny_object(data):
    if not isinstance(data, dict) or "a" not in data or not _is_integer(data["a"]):
        raise Invalid("data")
    return data


def _is_integer(data):
    return (isinstance(data, int) and not isinstance(data, bool)) or (
        isinstance(data, float) and data.is_integer())


LEAN = {
    "request_body": lean_request_body,
    "tiny_object": lean_tiny_object,
    "integer": check_integer,
}

CHECKS = {
    "request_body": check_request_body,
    "tiny_object": check_tiny_object,
    "integer": check_integer,
}


def main():
    cases = json.loads((ROOT / "bench" / "validator_cases.json").read_text())
    runs = run_native(build("bench_validator"))
    print(f"{'case':14} {'python':>10} {'is_valid':>10} {'ratio':>7} {'trace':>10} {'ratio':>7}"
          f" | {'lean py':>10} {'ratio':>7} {'ratio':>7}")
    met = True
    for case in cases:
        name, instance = case["name"], case["instance"]
        check, lean = CHECKS[name], LEAN[name]
        check(instance)  # the instance is valid: the baselines take their full path
        lean(instance)
        python = best_time(lambda: check(instance), batch=1000)
        lean_python = best_time(lambda: lean(instance), batch=1000)
        is_valid = seconds(median(runs, f"is_valid.{name}"))
        trace = seconds(median(runs, f"trace.{name}"))
        met = met and python / is_valid >= IS_VALID_GOAL and python / trace >= TRACE_GOAL
        print(f"{name:14} {python * 1e9:8.1f}ns {is_valid * 1e9:8.1f}ns {python / is_valid:6.1f}x "
              f"{trace * 1e9:8.1f}ns {python / trace:6.1f}x | {lean_python * 1e9:8.1f}ns "
              f"{lean_python / is_valid:6.1f}x {lean_python / trace:6.1f}x")
    print("ratios: how many times faster is_valid and trace are than the compiler-shaped checks,")
    print(f"then than the lean checks; goals: is_valid at least {IS_VALID_GOAL:.0f}x, "
          f"trace at least {TRACE_GOAL:.0f}x (compiler-shaped)")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
