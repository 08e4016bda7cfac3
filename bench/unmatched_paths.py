"""What a map holds after a fuzzer's requests that match no operation,
against the same count of short ones, in one run.

Records 1,200 requests to distinct paths of 1 MB each that no operation of
the description has (they differ only at their end, as a fuzzer's mutations
of one long string do), through `CoverageMap.record`, and measures the heap
the map holds afterwards (glibc's count of bytes in use, with the blocks it
maps itself): the map keeps a key for each path it warned of once, and
1,000 warnings and a note are said. The baseline is the same count of
distinct short unmatched paths, through a second map. Goal: the long paths
leave the map holding under 4 MB (a warned key keeps a path's first 200
characters and a digest of the rest, however long the path is); exits 1
when not.

    python3 bench/unmatched_paths.py
"""

import ctypes
import gc
import sys
import time
import warnings
from types import SimpleNamespace

from benchlib import finish

from varnitel import CoverageMap, CoverageWarning

COUNT = 1200
PATH_BYTES = 1 << 20
GOAL_BYTES = 4 << 20

DOCUMENT = {
    "openapi": "3.0.3",
    "info": {"title": "t", "version": "1"},
    "paths": {"/pets/{petId}": {"get": {
        "parameters": [{"name": "petId", "in": "path", "required": True, "schema": {"type": "integer"}}],
        "responses": {"200": {"description": "ok"}}}}},
}


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


LIBC = ctypes.CDLL(None)
LIBC.mallinfo2.restype = MallInfo2


def heap_in_use():
    """Bytes malloc has handed out and not had back: in its arenas and in
    the blocks it maps on its own (large ones, such as a long URL)."""
    gc.collect()
    info = LIBC.mallinfo2()
    return info.uordblks + info.hblkhd


def send(coverage, paths):
    """Records a request to each path; the count of warnings said."""
    said = 0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", CoverageWarning)
        for path in paths():
            coverage.record(SimpleNamespace(method="GET", url="http://api.test" + path, headers={}, body=None), None)
            said += len(caught)
            caught.clear()  # the warnings' texts are the caller's, not the map's
    coverage.statistic()
    return said


def held_after(paths):
    """Bytes the map holds after recording a request to each path, and the
    seconds per request."""
    coverage = CoverageMap.from_dict(DOCUMENT)
    coverage.statistic()  # the map's own first allocations, before measuring
    before = heap_in_use()
    start = time.perf_counter()
    said = send(coverage, paths)
    elapsed = time.perf_counter() - start
    held = heap_in_use() - before
    assert said == 1001, said  # a thousand named, then one note
    return held, elapsed / COUNT


def main():
    filler = "a" * PATH_BYTES
    long_held, long_time = held_after(lambda: (f"/fuzz/{filler}{i}" for i in range(COUNT)))
    short_held, short_time = held_after(lambda: (f"/fuzz/{i}" for i in range(COUNT)))
    mib = 1 << 20
    print(f"{COUNT} requests to distinct unmatched paths, recorded through CoverageMap.record")
    print(f"  short paths            map holds {short_held / mib:7.2f} MB   {short_time * 1e6:9.1f} us/request")
    print(f"  paths of {PATH_BYTES / mib:.0f} MB each   map holds {long_held / mib:7.2f} MB   "
          f"{long_time * 1e6:9.1f} us/request   ({long_held / max(short_held, 1):.2f}x the short paths, "
          f"{long_held / (COUNT * PATH_BYTES):.5f}x the paths' bytes)")
    missed = [] if long_held < GOAL_BYTES else ["the long paths"]
    return finish(f"goal: the map holds under {GOAL_BYTES / mib:.0f} MB after the long paths", missed)


if __name__ == "__main__":
    sys.exit(main())
