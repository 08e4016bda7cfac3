"""Shared fixtures: a small API description, a loopback HTTP server that
serves the API and documents for `from_url`, plain objects shaped like the
records that direct recording reads, a redirect chain that every tracked
client must count hop by hop, the counts to compare two maps by, and a
runner for code that may hang or crash."""

import gzip
import json
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from types import SimpleNamespace
from urllib.parse import parse_qs, urlsplit

import pytest

from varnitel import CoverageMap

PETSTORE = {
    "openapi": "3.0.3",
    "info": {"title": "Pets", "version": "1.0.0"},
    "paths": {
        "/pets": {
            "get": {
                "operationId": "listPets",
                "parameters": [{"name": "limit", "in": "query", "schema": {"type": "integer", "maximum": 100}}],
                "responses": {
                    "200": {
                        "description": "The pets",
                        "content": {
                            "application/json": {
                                "schema": {"type": "array", "items": {"$ref": "#/components/schemas/Pet"}}
                            }
                        },
                    }
                },
            },
            "post": {
                "operationId": "createPet",
                "requestBody": {
                    "required": True,
                    "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}},
                },
                "responses": {"201": {"description": "Created"}},
            },
        },
        "/pets/{petId}": {
            "get": {
                "operationId": "showPet",
                "parameters": [{"name": "petId", "in": "path", "required": True, "schema": {"type": "integer"}}],
                "responses": {"200": {"description": "A pet"}, "404": {"description": "No such pet"}},
            }
        },
    },
    "components": {
        "schemas": {
            "Pet": {
                "type": "object",
                "required": ["name"],
                "properties": {"id": {"type": "integer"}, "name": {"type": "string"}, "weight": {"type": "number"}},
            }
        }
    },
}

# The same description as JSON text with a number written "1.50", which the
# JSON reader keeps and the YAML reader turns into "1.5".
PETSTORE_JSON = json.dumps({**PETSTORE, "x-ratio": "@RATIO@"}).replace('"@RATIO@"', "1.50")

PETS = [{"id": 1, "name": "Rex"}, {"id": 2, "name": "Tom"}]

# A description whose parameter lives in a file beside it, which a
# description fetched from a URL may not read.
SPLIT = {"openapi": "3.0.3", "info": {"title": "Pets", "version": "1.0.0"},
         "paths": {"/pets": {"get": {"parameters": [{"$ref": "params.json#/limit"}]}}}}


@pytest.fixture
def petstore():
    return json.loads(json.dumps(PETSTORE))


@pytest.fixture
def buffered(petstore):
    """A map that buffers, so that drain_interactions shows what was recorded."""
    return CoverageMap.from_dict(petstore, buffering=True)


# Two redirect chains: "/old" -> "/moved" -> "/new" ends in a body the
# description accepts, "/stale" -> "/broken" in one it refuses. Each hop is
# an operation of its own, so a client that counts a hop twice, or counts
# the final one at the first hop's operation, shows in the counts.
REDIRECTS = {
    "/old": (301, "/moved", b""),
    "/moved": (302, "/new", b""),
    "/new": (200, None, b'{"id": 1, "name": "Rex"}'),
    "/stale": (307, "/broken", b""),
    "/broken": (200, None, b'{"id": "one"}'),
}


class RedirectChain:
    """What each hop answers (`answer(path)`: status, headers, body), where
    the chains start, and the same hops handed to `CoverageMap.record`."""

    starts = ("/old", "/stale")

    def description(self):
        paths = {}
        for path, (status, location, _) in REDIRECTS.items():
            if location is None:
                content = {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}
                response = {"description": "The pet", "content": content}
            else:
                response = {"description": "Moved"}
            paths[path] = {"get": {"operationId": "get" + path[1:].title(), "responses": {str(status): response}}}
        return {**json.loads(json.dumps(PETSTORE)), "paths": paths}

    def answer(self, path):
        status, location, body = REDIRECTS[path]
        headers = {"Content-Type": "application/json"} if location is None else {"Location": location}
        return status, headers, body

    def hops(self, start):
        path = start
        while path is not None:
            yield path
            path = REDIRECTS[path][1]

    def record_directly(self, coverage, base="http://testserver"):
        for start in self.starts:
            for path in self.hops(start):
                status, headers, body = self.answer(path)
                coverage.record(plain_request("GET", base + path), plain_response(status, 0.01, body, headers))


@pytest.fixture
def redirect_chain():
    return RedirectChain()


@pytest.fixture
def echoing(petstore):
    """The pets API with the created pet described: the server answers a
    POST with the body it was sent, so the response tells a valid body from
    an invalid one even where the request's body is not recorded."""
    content = {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}
    petstore["paths"]["/pets"]["post"]["responses"]["201"]["content"] = content
    return petstore


TIMES = ("timeline", "elapsed_total_seconds", "avg_elapsed_ms")


def coverage_counts(coverage):
    """A map's statistic and operation reports without the times and
    durations, which differ between any two runs of the same exchanges."""

    def strip(value):
        if isinstance(value, dict):
            return {k: strip(v) for k, v in value.items() if k not in TIMES}
        if isinstance(value, list):
            return [strip(v) for v in value]
        return value

    return strip(coverage.statistic()), strip(coverage.operation_reports())


def direct_counts(description, exchanges):
    """The counts of exchanges handed to `CoverageMap.record`, each (method,
    url, request body, status, response body), a body None where absent."""
    coverage = CoverageMap.from_dict(description)
    for method, url, body, status, response_body in exchanges:
        headers = {"Content-Type": "application/json"} if method == "POST" else {}
        coverage.record(plain_request(method, url, headers, body), plain_response(status, 0.01, response_body))
    return coverage_counts(coverage)


def clique(size):
    """Components S0 .. S<size-1> that each reach all the others at one
    instance: the paths through them multiply past what the evaluation can
    fold, and the work budget stops the value that enters them."""
    return {f"S{i}": {"type": "integer",
                      "anyOf": [{"$ref": f"#/components/schemas/S{j}"} for j in range(size) if j != i]}
            for i in range(size)}


def number(text):
    """The dict that stands for a JSON number in get_schema's output."""
    return {"$varnitel:number": text}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", content_type="application/json", extra=(), reason=None):
        self.send_response(status, reason)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def cut(self, status):
        self.send_response(status)
        self.send_header("Transfer-Encoding", "chunked")
        if status in (301, 302, 303, 307, 308):
            self.send_header("Location", "/pets")
        self.end_headers()
        self.wfile.write(b'9\r\n[{"id": 1')
        self.close_connection = True

    def drip(self, body, endless):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunks = [b"[", *[b'{"id": 1, "name": "Rex"}, '] * 500] if endless else [body[:5], body[5:]]
        stop = time.monotonic() + 10
        try:
            for chunk in chunks:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                time.sleep(0.02)
                if time.monotonic() > stop:
                    break
            self.wfile.write(b"0\r\n\r\n")
        except OSError:  # the client closed the stream
            self.close_connection = True

    def do_GET(self):
        url = urlsplit(self.path)
        path, query = url.path, parse_qs(url.query, keep_blank_values=True)
        if path in REDIRECTS:
            status, headers, body = RedirectChain().answer(path)
            return self.send(status, body, headers.get("Content-Type", "application/json"),
                             [("Location", v) for k, v in headers.items() if k == "Location"])
        if path == "/pets":
            # "broken": a list the description refuses; "gzip": compressed;
            # "drip": the body in chunks 0.02 s apart, for ever with
            # "endless" (10 s at most); "cut=STATUS": a body cut off by the
            # connection's end, a redirect to the list where STATUS is one.
            if "cut" in query:
                return self.cut(int(query["cut"][0]))
            body = b'[{"id": "one"}]' if "broken" in query else json.dumps(PETS).encode()
            if "drip" in query:
                return self.drip(body, endless=query["drip"] == ["endless"])
            if "gzip" in query:
                return self.send(200, gzip.compress(body), extra=[("Content-Encoding", "gzip")])
            return self.send(200, body)
        if path.startswith("/pets/"):
            pet = next((p for p in PETS if str(p["id"]) == path[6:]), None)
            return self.send(200, json.dumps(pet).encode()) if pet else self.send(404, b'{"error": "not found"}')
        if path in ("/docs/openapi.json", "/docs/openapi.yaml", "/docs/download"):
            return self.send(200, PETSTORE_JSON.encode())
        if path == "/docs/split.json":
            return self.send(200, json.dumps(SPLIT).encode())
        if path == "/docs/invalid-utf8.json":
            return self.send(200, PETSTORE_JSON.replace('"Pets"', '"P\udcffets"').encode("utf-8", "surrogateescape"))
        if path.startswith("/status/"):
            code = int(path[8:])
            return self.send(code, b"no", reason=query.get("reason", [None])[0])
        if path.startswith("/redirect/"):
            left = int(path[10:])
            target = "/docs/openapi.json" if left == 0 else f"/redirect/{left - 1}"
            return self.send(302, extra=[("Location", target)])
        if path == "/huge":
            # Announces a body over the fetch cap, then closes.
            self.send_response(200)
            self.send_header("Content-Length", str(300 << 20))
            self.end_headers()
            self.wfile.write(b"{}")
            self.close_connection = True
            return None
        if path == "/slow":
            time.sleep(float(query.get("seconds", ["0.5"])[0]))
            return self.send(200, PETSTORE_JSON.encode())
        return self.send(404, b"{}")

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() != "chunked":
            return self.rfile.read(int(self.headers.get("Content-Length", "0")))
        body = b""
        while size := int(self.rfile.readline().split(b";")[0], 16):
            body += self.rfile.read(size)
            self.rfile.readline()
        self.rfile.readline()
        return body

    def do_POST(self):
        # A gzip request body is read decoded; "gzip" compresses the answer.
        body = self.read_body()
        if self.headers.get("Content-Encoding") == "gzip":
            body = gzip.decompress(body)
        url = urlsplit(self.path)
        if url.path == "/pets":
            pet = json.dumps({"id": 3, **json.loads(body)}).encode()
            if "gzip" in parse_qs(url.query, keep_blank_values=True):
                return self.send(201, gzip.compress(pet), extra=[("Content-Encoding", "gzip")])
            return self.send(201, pet)
        return self.send(404, b"{}")


@pytest.fixture(scope="session")
def server():
    """Base URL of an HTTP server on 127.0.0.1 serving the pets API and documents."""
    httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    httpd.daemon_threads = True
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{httpd.server_address[1]}"
    httpd.shutdown()
    httpd.server_close()


def run_isolated(code, *args, seconds=60):
    """Runs `code` in a fresh interpreter and returns its output: a hang or a
    crash there fails the test instead of the whole run."""
    done = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, text=True, timeout=seconds)
    assert done.returncode == 0, done.stderr
    return done.stdout


def plain_request(method="GET", url="http://api.test/pets", headers=None, body=None):
    return SimpleNamespace(method=method, url=url, headers={} if headers is None else headers, body=body)


def plain_response(status_code=200, elapsed=0.25, body=b"[]", headers=None):
    return SimpleNamespace(
        status_code=status_code,
        elapsed=elapsed,
        body=body,
        headers={"Content-Type": "application/json"} if headers is None else headers,
    )


def recorded_directly(description, exchanges):
    """A map of `description` given `exchanges`, (request, response) pairs of
    plain objects, through `record()`."""
    coverage = CoverageMap.from_dict(description)
    for request, response in exchanges:
        coverage.record(request, response, 1.0)
    return coverage


def replay(controller, drained):
    """What a controller does with a worker's drained interactions."""
    for entry in drained:
        request = SimpleNamespace(method=entry["method"], url=entry["url"], headers=entry["headers"],
                                  body=entry["body"])
        response = None
        if entry["status_code"] is not None:
            response = SimpleNamespace(status_code=entry["status_code"], elapsed=entry["elapsed"],
                                       body=entry["response_body"], headers=entry["response_headers"])
        if entry["path"] is None:
            controller.record(request, response, entry["timestamp"])
        else:
            item = SimpleNamespace(request=request, response=response, timestamp=entry["timestamp"])
            controller.record_quindlefox_interactions(entry["method"], entry["path"], [item])
