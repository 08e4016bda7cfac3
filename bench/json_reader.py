"""JSON reader against Python's json.loads on the same bytes, in one run.

Builds bench_json_reader (build/bench), times it on the file, times
json.loads on the same bytes, and prints both throughputs and the ratio.

    python3 bench/json_reader.py [FILE]
"""

import json
import sys
from pathlib import Path

from benchlib import OPENAI, best_time, build, median, run_native, seconds


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else OPENAI
    data = path.read_bytes()
    native = seconds(median(run_native(build("bench_json_reader"), f"--file={path}")))
    python = best_time(lambda: json.loads(data))
    mb = len(data) / 1e6
    print(f"file: {path.name} ({mb:.1f} MB)")
    print(f"json.loads          {python * 1000:8.2f} ms  {mb / python:8.1f} MB/s")
    print(f"varnitel parse_json {native * 1000:8.2f} ms  {mb / native:8.1f} MB/s")
    print(f"ratio: {python / native:.2f}x faster than json.loads")


if __name__ == "__main__":
    main()
