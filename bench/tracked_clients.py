"""What tracking adds to a request on each client road, against an earlier
build side by side (--against SITE, a folder to put on PYTHONPATH).

Every road sends the requests of bench/flask_overhead.py (the Bookshelf
example's reads, writes, a failing body and a miss) to the Bookshelf
description: through Flask's test client to the Bookshelf application,
through httpx over WSGI to the same application, and through requests (a
transport adapter), httpx over ASGI and Django's test client to
applications that give back the answers the Bookshelf application gave, as
they are. A child interpreter times rounds of the road's client plain and
tracked (a fresh application and client each round, the statistic read at
the end of a tracked one, so it pays for all it recorded), alternating, and
prints what the best tracked round added per request to the best plain
one; the builds' children alternate, ROUNDS each, and the medians count.
Goal: with --against, each road adds no more than that build does, with 10%
for the noise of timing on a shared machine. Exits 1 when one adds more.

    PYTHONPATH=python:build/Release/src/binding python3 bench/tracked_clients.py [--against SITE] [--roads flask,django]

`--child ROAD plain|tracked COUNT` sends COUNT requests once, untimed: a
run for callgrind, whose counts, tracked less plain, are what tracking adds.
"""

import asyncio
import json
import statistics
import sys
import time
from pathlib import Path

from benchlib import finish, run_child

ROOT = Path(__file__).resolve().parent.parent
DOCUMENT = ROOT / "examples" / "openapi.yaml"
ROADS = ("requests", "httpx-wsgi", "httpx-asgi", "django", "flask")
ROUNDS = 7
PAIRS = 15  # plain and tracked rounds in a child
COUNT = 300  # requests a round
NOISE = 1.10

# (method, path, query, JSON body): flask_overhead.py's workload.
WORKLOAD = [
    ("GET", "/api/books", {"limit": "2"}, None),
    ("GET", "/api/books", {"author": "Italo Calvino"}, None),
    ("GET", "/api/books/3", None, None),
    ("GET", "/api/books/99", None, None),
    ("POST", "/api/books", None, {"title": "Kindred", "author": "Octavia E. Butler", "year": 1979}),
    ("POST", "/api/books", None, {"title": "Anonymous"}),
    ("PUT", "/api/books/2", None, {"title": "Le città invisibili", "author": "Italo Calvino"}),
    ("POST", "/api/books/1/reviews", None, {"rating": 5, "text": "Cold and warm."}),
    ("GET", "/api/books/1/reviews", None, None),
    ("GET", "/api/health", None, None),
]


def flask_app():
    sys.path.insert(0, str(ROOT / "examples"))
    from bookshelf import create_app

    return create_app()


def answers():
    """What the Bookshelf application answers each request of the workload
    with, by (method, path): status and body."""
    client = flask_app().test_client()
    table = {}
    for method, path, query, body in WORKLOAD:
        response = client.open(path, method=method, query_string=query, json=body)
        table[(method, path)] = (response.status_code, response.get_data())
    return table


def requests_road(answer):
    import requests

    class Answering(requests.adapters.BaseAdapter):
        def send(self, request, **kwargs):
            response = requests.Response()
            path = request.path_url.split("?")[0]
            response.status_code, response._content = answer[(request.method, path)]
            response.headers["Content-Type"] = "application/json"
            response.request, response.url, response.encoding = request, request.url, "utf-8"
            return response

        def close(self):
            pass

    def client():
        session = requests.Session()
        session.trust_env = False  # no proxies or .netrc looked up for each request
        session.mount("http://", Answering())
        return session

    def send(session, method, path, query, body):
        session.request(method, "http://testserver" + path, params=query, json=body)

    return client, send, None, lambda coverage, session: coverage.requests.track_session(session)


def httpx_wsgi_road(answer):
    import httpx

    def client():
        return httpx.Client(transport=httpx.WSGITransport(app=flask_app()), base_url="http://testserver")

    def send(client, method, path, query, body):
        client.request(method, path, params=query, json=body)

    return client, send, None, lambda coverage, client: coverage.httpx.track_client(client)


def httpx_asgi_road(answer):
    import httpx

    async def app(scope, receive, send):
        while (await receive()).get("more_body"):
            pass
        status, body = answer[(scope["method"], scope["path"])]
        await send({"type": "http.response.start", "status": status,
                    "headers": [(b"content-type", b"application/json"), (b"content-length", str(len(body)).encode())]})
        await send({"type": "http.response.body", "body": body})

    def client():
        return httpx.AsyncClient(transport=httpx.ASGITransport(app=app), base_url="http://testserver")

    async def send(client, method, path, query, body):
        await client.request(method, path, params=query, json=body)

    return client, send, "async", lambda coverage, client: coverage.httpx.track_client(client)


def django_road(answer):
    import django
    from django.conf import settings
    from django.http import HttpResponse
    from django.urls import re_path

    def view(request):
        status, body = answer[(request.method, request.path)]
        return HttpResponse(body, status=status, content_type="application/json")

    module = sys.modules[__name__]
    module.urlpatterns = [re_path(r"^", view)]
    settings.configure(ALLOWED_HOSTS=["testserver"], SECRET_KEY="bench", MIDDLEWARE=[], INSTALLED_APPS=[],
                       DATABASES={}, ROOT_URLCONF=__name__)
    django.setup()
    from django.test import Client

    def send(client, method, path, query, body):
        if body is None:
            client.generic(method, path + ("?" + "&".join(f"{k}={v}" for k, v in query.items()) if query else ""))
        else:
            client.generic(method, path, json.dumps(body), content_type="application/json")

    return Client, send, None, lambda coverage, client: coverage.django.track_client(client)


def flask_road(answer):
    def send(client, method, path, query, body):
        client.open(path, method=method, query_string=query, json=body)

    return lambda: flask_app().test_client(), send, None, lambda coverage, client: coverage.flask.track_client(client)


def road(name):
    """(make a client, send one request, "async" or None, track a client) of a road."""
    return {"requests": requests_road, "httpx-wsgi": httpx_wsgi_road, "httpx-asgi": httpx_asgi_road,
            "django": django_road, "flask": flask_road}[name](answers())


def run_requests(make, send, mode, track, count, coverage):
    """Sends count requests through a new client (tracked by coverage, when
    given); the seconds it took."""
    client = make()
    if coverage is not None:
        client = track(coverage, client)
    requests = [WORKLOAD[i % len(WORKLOAD)] for i in range(count)]
    start = time.perf_counter()
    if mode == "async":
        async def all_of_them():
            for request in requests:
                await send(client, *request)
        asyncio.run(all_of_them())
    else:
        for request in requests:
            send(client, *request)
    if coverage is not None:
        coverage.statistic()  # records what is still queued
    return time.perf_counter() - start


def child(name, what, count):
    from varnitel import CoverageMap

    make, send, mode, track = road(name)
    coverage = CoverageMap.from_path(DOCUMENT, buffering=False)
    if what in ("plain", "tracked"):  # one run, for callgrind
        run_requests(make, send, mode, track, count, coverage if what == "tracked" else None)
        return
    run_requests(make, send, mode, track, count, coverage)  # warms both
    # The best round of each kind: a pair's difference carries the noise of
    # both rounds, which on a shared machine is as large as what tracking adds.
    best = {"plain": float("inf"), "tracked": float("inf")}
    for i in range(PAIRS):
        for kind in ("plain", "tracked") if i % 2 == 0 else ("tracked", "plain"):
            elapsed = run_requests(make, send, mode, track, count, coverage if kind == "tracked" else None)
            best[kind] = min(best[kind], elapsed / count)
    print(json.dumps([best["tracked"] - best["plain"], best["plain"]]))


def main():
    against = sys.argv[sys.argv.index("--against") + 1] if "--against" in sys.argv else None
    roads = sys.argv[sys.argv.index("--roads") + 1].split(",") if "--roads" in sys.argv else ROADS
    missed = []
    print(f"{'road':>11} {'request':>9} {'added':>8}" + (f" {'against':>9} {'ratio':>6}" if against else ""))
    for name in roads:
        outcomes = {"this": [], "against": []}
        for i in range(ROUNDS):
            for build in ("this", "against") if i % 2 == 0 else ("against", "this"):
                if build == "this" or against:
                    outcomes[build].append(run_child(__file__, name, "timed", COUNT,
                                                     site=against if build == "against" else None))
        if any(outcome is None for outcome in outcomes["this"] + outcomes["against"]):
            print(f"{name:>11}   failed in its interpreter")
            missed.append(f"{name} ended")
            continue
        added = statistics.median(outcome[0] for outcome in outcomes["this"])
        plain = statistics.median(outcome[1] for outcome in outcomes["this"])
        line = f"{name:>11} {plain * 1e6:7.1f}us {added * 1e6:6.1f}us"
        if against:
            earlier = statistics.median(outcome[0] for outcome in outcomes["against"])
            line += f" {earlier * 1e6:7.1f}us {added / earlier:5.2f}x"
            if added > earlier * NOISE:
                missed.append(f"{name} adds no more than {against}")
        print(line)
    return finish("goal: with --against, each road adds no more than the earlier build "
                  f"(+{NOISE - 1:.0%} for noise)" if against else "no goal without --against", missed)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        child(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        sys.exit(0)
    sys.exit(main())
