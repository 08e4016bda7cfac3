"""Peak memory of a gzip body that inflates far past the recorder's bound,
tracked against untracked, in one run.

A 1 MB gzip body that inflates to 1 GiB is read chunk by chunk with
`iter_bytes()` through an httpx client, once tracked by a coverage map and
once not (the untracked run imports Varnitel and builds the same map, so
the two differ by the tracking alone). Each run is a fresh interpreter whose
peak resident size is read from the kernel; the best of a few runs of each
is kept. The tracked run must also say, once, that the body passed 64 MiB
once decoded. Goal: the tracked peak is at most 48 MiB above the untracked
one (the recorder keeps the raw bytes, at most 64 MiB, and decodes at most
64 MiB, never the whole body); exits 1 when it is not.

    python3 bench/decoded_bodies.py [--runs N]
"""

import argparse
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

from benchlib import finish

GOAL_MIB = 48  # the most tracking may add to the peak
INFLATED = 1 << 30

CHILD = r"""
import resource, sys, warnings
import httpx
from varnitel import CoverageMap, CoverageWarning

body = open(sys.argv[1], "rb").read()
tracked = sys.argv[2] == "tracked"
description = {"openapi": "3.0.3", "info": {"title": "t", "version": "1"}, "paths": {"/blob": {"get": {
    "responses": {"200": {"description": "ok", "content": {"application/json": {"schema": {"type": "string"}}}}}}}}}
coverage = CoverageMap.from_dict(description)


class Chunks(httpx.SyncByteStream):
    def __iter__(self):
        for at in range(0, len(body), 1 << 16):
            yield body[at:at + (1 << 16)]


def answer(request):
    return httpx.Response(200, headers={"Content-Type": "application/json", "Content-Encoding": "gzip"},
                          stream=Chunks())


read = 0
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    with httpx.Client(transport=httpx.MockTransport(answer)) as client:
        if tracked:
            coverage.httpx.track_client(client)
        # The close that ends the stream reads its body, and says the bound.
        with client.stream("GET", "http://bench.test/blob") as response:
            for chunk in response.iter_bytes():
                read += len(chunk)
            del chunk
    coverage.statistic()
said = [str(w.message) for w in caught if issubclass(w.category, CoverageWarning)]
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss  # KiB on Linux
print(read, peak, len([s for s in said if "larger than 64 MiB once decoded" in s]))
"""


def bomb(path):
    """Writes gzip bytes that inflate to INFLATED spaces; gives their size."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    block = b" " * (1 << 20)
    with open(path, "wb") as out:
        for _ in range(INFLATED >> 20):
            out.write(compressor.compress(block))
        out.write(compressor.flush())
    return path.stat().st_size


def run(path, mode):
    done = subprocess.run([sys.executable, "-c", CHILD, str(path), mode], check=True, capture_output=True, text=True)
    read, peak_kib, said = (int(field) for field in done.stdout.split())
    if read != INFLATED:
        raise SystemExit(f"{mode}: read {read} bytes, not {INFLATED}")
    return peak_kib / 1024, said


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=2)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "body.gz"
        size = bomb(path)
        untracked, tracked, said = [], [], []
        for _ in range(args.runs):  # alternating, so both meet the same machine
            untracked.append(run(path, "untracked")[0])
            peak, warned = run(path, "tracked")
            tracked.append(peak)
            said.append(warned)
    added = min(tracked) - min(untracked)
    print(f"gzip body of {size / 1e6:.2f} MB inflating to {INFLATED >> 20} MiB, read with iter_bytes()")
    print(f"peak resident size: untracked {min(untracked):.0f} MiB, tracked {min(tracked):.0f} MiB, "
          f"added {added:+.0f} MiB")
    missed = []
    if added > GOAL_MIB:
        missed.append(f"tracking added {added:.0f} MiB")
    if said != [1] * args.runs:
        missed.append(f"the bound was said {said} times, not once a run")
    return finish(f"goal: tracked peak at most {GOAL_MIB} MiB above untracked; the bound said once", missed)


if __name__ == "__main__":
    sys.exit(main())
