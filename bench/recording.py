"""Recording one typical interaction against Python's json.loads of its
response body, in one run.

Builds bench_recording (build/bench), times the recording of an interaction
with path and query parameters and a JSON response body of about 1 KB,
times json.loads on the same body (printed by the binary), and prints both
and the ratio.

    python3 bench/recording.py
"""

import json
import subprocess

from benchlib import best_time, build, median, run_native, seconds


def main():
    binary = build("bench_recording")
    body = subprocess.run([str(binary), "--dump-body"], check=True, capture_output=True).stdout
    native = seconds(median(run_native(binary)))
    python = best_time(lambda: json.loads(body), batch=1000)
    print(f"response body: {len(body)} bytes")
    print(f"json.loads (body)          {python * 1e6:8.2f} us  {1 / python:10.0f} /s")
    print(f"varnitel record_interaction {native * 1e6:7.2f} us  {1 / native:10.0f} /s")
    print(f"ratio: recording takes {native / python:.2f}x the time of json.loads")


if __name__ == "__main__":
    main()
