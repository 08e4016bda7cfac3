"""is_valid and trace of the validator against hand-written Python checks.

For each case of bench/validator_cases.json (a typical request body, a tiny
object, an integer) the baseline is a Python function doing the checks the
way a schema compiler generates them: plain isinstance, len and key tests,
raising on the first failure. It is timed in the same run as
bench_validator's is_valid and trace of the same schema and instance.

    python3 bench/validator.py
"""

import json

from benchlib import ROOT, best_time, build, median, run_native, seconds


class Invalid(ValueError):
    pass


def _is_integer(data):
    return (isinstance(data, int) and not isinstance(data, bool)) or (
        isinstance(data, float) and data.is_integer())


def check_request_body(data):
    if not isinstance(data, dict):
        raise Invalid("data must be object")
    for name in ("id", "customer", "items"):
        if name not in data:
            raise Invalid(f"data must contain {name}")
    if "id" in data and not _is_integer(data["id"]):
        raise Invalid("data.id must be integer")
    if "customer" in data:
        customer = data["customer"]
        if not isinstance(customer, dict):
            raise Invalid("data.customer must be object")
        for name in ("name", "email"):
            if name not in customer:
                raise Invalid(f"data.customer must contain {name}")
        if "name" in customer and not isinstance(customer["name"], str):
            raise Invalid("data.customer.name must be string")
        if "email" in customer and not isinstance(customer["email"], str):
            raise Invalid("data.customer.email must be string")
        if "tier" in customer and customer["tier"] not in ("free", "pro", "enterprise"):
            raise Invalid("data.customer.tier must be one of the tiers")
    if "items" in data and not isinstance(data["items"], (list, tuple)):
        raise Invalid("data.items must be array")
    if "note" in data:
        note = data["note"]
        if not (isinstance(note, str) or note is None):
            raise Invalid("data.note must be valid by one of anyOf definition")
    if "status" in data and data["status"] not in ("new", "paid", "shipped"):
        raise Invalid("data.status must be one of the states")
    return data


def check_tiny_object(data):
    if not isinstance(data, dict):
        raise Invalid("data must be object")
    if "a" not in data:
        raise Invalid("data must contain a")
    if "a" in data and not _is_integer(data["a"]):
        raise Invalid("data.a must be integer")
    return data


def check_integer(data):
    if not _is_integer(data):
        raise Invalid("data must be integer")
    return data


CHECKS = {
    "request_body": check_request_body,
    "tiny_object": check_tiny_object,
    "integer": check_integer,
}


def main():
    cases = json.loads((ROOT / "bench" / "validator_cases.json").read_text())
    runs = run_native(build("bench_validator"))
    print(f"{'case':14} {'python':>10} {'is_valid':>10} {'ratio':>8} {'trace':>10} {'ratio':>8}")
    for case in cases:
        name, instance = case["name"], case["instance"]
        check = CHECKS[name]
        check(instance)  # the instance is valid: the baseline takes its full path
        python = best_time(lambda: check(instance), batch=1000)
        is_valid = seconds(median(runs, f"is_valid.{name}"))
        trace = seconds(median(runs, f"trace.{name}"))
        print(f"{name:14} {python * 1e9:8.1f}ns {is_valid * 1e9:8.1f}ns {python / is_valid:7.1f}x "
              f"{trace * 1e9:8.1f}ns {python / trace:7.1f}x")
    print("goals: is_valid at least 10x, trace at least 3x faster than the Python checks")


if __name__ == "__main__":
    main()
