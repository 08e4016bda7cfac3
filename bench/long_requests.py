"""Recording requests that carry many values of one kind, at 16,000 values
against 2,000, in one run.

For each kind (cookies to an operation with a cookie parameter for every
tenth, headers and dotted query keys likewise, one query key of many dots
to an exploded object parameter whose name holds one, an exploded query
array, deepObject keys, form and multipart fields of an OpenAPI body, and of
Swagger 2.0 formData parameters for every tenth, the members of a JSON
body), records one request through `CoverageMap.record` (and reads the
statistic, so the batch is counted) and prints the best time per value at
each size. Goal: the time per value at 16,000 under 3x its time at 2,000,
for every kind (the caches alone take it to 2x): the cost grows with the
request, not with the values times the parameters that look for them (a
Cookie header, a query's keys or a form body read again for each
parameter gave 6x to 8x, a key indexed by every prefix ending at a dot
8x). Exits 1 when a goal is missed.

    python3 bench/long_requests.py
"""

import json
import sys
import time
import warnings
from types import SimpleNamespace

from benchlib import finish

from varnitel import CoverageMap

SIZES = (2_000, 16_000)
GOAL = 3.0
NO_CONTENT = {"200": {"description": "ok"}}


def operation(parameters=(), body=None):
    post = {"parameters": list(parameters), "responses": NO_CONTENT}
    if body is not None:
        post["requestBody"] = {"content": {body[0]: {"schema": body[1]}}}
    return {"openapi": "3.1.0", "info": {"title": "long requests", "version": "1"}, "paths": {"/a": {"post": post}}}


def swagger_operation(parameters):
    return {"swagger": "2.0", "info": {"title": "long requests", "version": "1"}, "paths": {"/a": {"post": {
        "consumes": ["application/x-www-form-urlencoded", "multipart/form-data"], "parameters": parameters,
        "responses": NO_CONTENT}}}}


def form_parameters(count):
    return [{"name": f"k{i}", "in": "formData", "type": "integer"} for i in range(0, count, 10)]


def request(query="", headers=None, body=None):
    return SimpleNamespace(method="POST", url="http://h/a" + query, headers=headers or {}, body=body)


def multipart(count):
    parts = "".join(f'--XX\r\nContent-Disposition: form-data; name="k{i}"\r\n\r\n{i}\r\n' for i in range(count))
    return (parts + "--XX--\r\n").encode()


# kind: count -> (description, request)
KINDS = {
    "cookies": lambda n: (
        operation([{"name": f"c{i}", "in": "cookie", "schema": {"type": "integer"}} for i in range(0, n, 10)]),
        request(headers={"Cookie": "; ".join(f"c{i}={i}" for i in range(n))})),
    "headers": lambda n: (
        operation([{"name": f"X-H{i}", "in": "header", "schema": {"type": "integer"}} for i in range(0, n, 10)]),
        request(headers={f"X-H{i}": str(i) for i in range(n)})),
    "query array": lambda n: (
        operation([{"name": "q", "in": "query", "schema": {"type": "array", "items": {"type": "integer"}}}]),
        request("?" + "&".join(f"q={i}" for i in range(n)))),
    "deepObject keys": lambda n: (
        operation([{"name": "q", "in": "query", "style": "deepObject", "schema": {"type": "object"}}]),
        request("?" + "&".join(f"q[k{i}]={i}" for i in range(n)))),
    "dotted query keys": lambda n: (
        operation([{"name": f"k{i}", "in": "query", "explode": True, "schema": {"type": "object"}}
                   for i in range(0, n, 10)]),
        request("?" + "&".join(f"k{i}.a={i}" for i in range(n)))),
    "dots of one query key": lambda n: (
        operation([{"name": "x.y", "in": "query", "explode": True, "schema": {"type": "object"}}]),
        request("?x" + "." * n + "y=1")),
    "form fields": lambda n: (
        operation(body=("application/x-www-form-urlencoded", {"type": "object"})),
        request(headers={"Content-Type": "application/x-www-form-urlencoded"},
                body="&".join(f"k{i}={i}" for i in range(n)).encode())),
    "multipart fields": lambda n: (
        operation(body=("multipart/form-data", {"type": "object"})),
        request(headers={"Content-Type": "multipart/form-data; boundary=XX"}, body=multipart(n))),
    "Swagger form fields": lambda n: (
        swagger_operation(form_parameters(n)),
        request(headers={"Content-Type": "application/x-www-form-urlencoded"},
                body="&".join(f"k{i}={i}" for i in range(n)).encode())),
    "Swagger multipart fields": lambda n: (
        swagger_operation(form_parameters(n)),
        request(headers={"Content-Type": "multipart/form-data; boundary=XX"}, body=multipart(n))),
    "JSON members": lambda n: (
        operation(body=("application/json", {"type": "object", "additionalProperties": {"type": "integer"}})),
        request(headers={"Content-Type": "application/json"},
                body=json.dumps({f"k{i}": i for i in range(n)}).encode())),
}


def per_value(make, count, rounds=5):
    document, sent = make(count)
    coverage = CoverageMap.from_dict(document)
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        coverage.record(sent, None)
        coverage.statistic()
        best = min(best, time.perf_counter() - start)
    return best / count


def main():
    warnings.simplefilter("ignore")
    missed = []
    for kind, make in KINDS.items():
        few, many = (per_value(make, count) for count in SIZES)
        growth = many / few
        print(f"{kind:24} {few * 1e6:7.2f} us per value of {SIZES[0]:,}   {many * 1e6:7.2f} us of {SIZES[1]:,}   "
              f"{growth:5.2f}x")
        if growth >= GOAL:
            missed.append(kind)
    return finish(f"Goal: under {GOAL}x per value at {SIZES[1]:,} values against {SIZES[0]:,}", missed)


if __name__ == "__main__":
    sys.exit(main())
