"""Memory held for streamed Flask responses read far and left open, in one
run.

A view streams 64 MiB a MiB at a time; a test sends 30 requests to it
through a Flask test client, reads 60 MiB of each response and moves on
without closing it (the responses stay referenced, as a test's list of
them would keep them), then reads the statistic. Each client runs in a
fresh interpreter that imports the same modules and prints its peak
resident memory: the plain client's is the baseline, measured in the same
run. Goal: the tracked client's peak stays within 256 + 48 MiB of the
plain client's (the 256 MiB a map keeps of its open streams together, and
room for the rest; without the bound it held 1.8 GB); exits 1 when it does
not.

    python3 bench/flask_open_streams.py
"""

import argparse
import json
import resource
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))

from benchlib import finish  # noqa: E402

MIB = 1 << 20
RESPONSES, READ, SENT = 30, 60, 64  # responses; MiB read of each; MiB each sends
GOAL = (256 + 48) * MIB  # at most this much above the plain client's peak

DESCRIPTION = {
    "openapi": "3.0.3",
    "info": {"title": "Exports", "version": "1"},
    "paths": {
        "/exports/{id}": {
            "get": {
                "parameters": [{"name": "id", "in": "path", "required": True, "schema": {"type": "integer"}}],
                "responses": {"200": {"description": "An export", "content": {"application/json": {"schema": {}}}}},
            }
        }
    },
}


def run_client(tracked):
    """Runs the test in this interpreter; its peak resident bytes and seconds."""
    import flask

    from varnitel import CoverageMap

    app = flask.Flask("exports")
    chunk = b" " * MIB

    @app.get("/exports/<int:export_id>")
    def export(export_id):
        return flask.Response((chunk for _ in range(SENT)), mimetype="application/json")

    coverage = CoverageMap.from_dict(DESCRIPTION)
    client = app.test_client()
    if tracked:
        coverage.flask.track_client(client)
    start = time.perf_counter()
    left_open = []
    for i in range(RESPONSES):
        response = client.get(f"/exports/{i}")
        body = response.iter_encoded()
        for _ in range(READ):
            next(body)
        left_open.append((response, body))
    coverage.statistic()
    elapsed = time.perf_counter() - start
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, elapsed


def measured(kind):
    run = subprocess.run([sys.executable, __file__, "--client", kind], check=True, capture_output=True, text=True)
    return json.loads(run.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", choices=("plain", "tracked"))
    args = parser.parse_args()
    if args.client:
        print(json.dumps(run_client(args.client == "tracked")))
        return 0

    (plain, plain_seconds), (tracked, tracked_seconds) = measured("plain"), measured("tracked")
    print(f"Flask test client, {RESPONSES} streamed responses read for {READ} MiB each and left open")
    print(f"  plain client      peak {plain / MIB:7.1f} MiB   {plain_seconds:6.2f} s")
    print(f"  with Varnitel     peak {tracked / MIB:7.1f} MiB   {tracked_seconds:6.2f} s")
    print(f"  held by tracking       {(tracked - plain) / MIB:+7.1f} MiB")
    missed = [] if tracked - plain <= GOAL else ["peak memory above the plain client's"]
    return finish(f"Goal: the tracked client's peak within {GOAL // MIB} MiB of the plain client's.", missed)


if __name__ == "__main__":
    sys.exit(main())
