"""Keyword coverage maps of a whole API description against Python's
json.loads of the same file, in one run.

Builds bench_keyword_maps (build/bench), times building the maps of every
schema of the file (parsing excluded), times json.loads on the same bytes,
and prints both and their ratio.

    python3 bench/keyword_maps.py [FILE]
"""

import json
import sys
from pathlib import Path

from benchlib import OPENAI, best_time, build, median, run_native, seconds


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else OPENAI
    data = path.read_bytes()
    run = median(run_native(build("bench_keyword_maps"), f"--file={path}", "--benchmark_filter=BM_BuildKeywordMaps"))
    native, schemas, entries = seconds(run), int(run["schemas"]), int(run["entries"])
    python = best_time(lambda: json.loads(data))
    print(f"file: {path.name} ({len(data) / 1e6:.1f} MB, {schemas} schemas, {entries} map entries)")
    print(f"json.loads               {python * 1000:8.2f} ms")
    print(f"build all keyword maps   {native * 1000:8.2f} ms")
    print(f"ratio: building the maps takes {native / python:.2f}x the time of json.loads")


if __name__ == "__main__":
    main()
