#!/usr/bin/env bash
# Builds and installs Varnitel into the repository's environment (.venv),
# then runs the demo: the Bookshelf API's test suite (examples/) with
# Varnitel attached through the Flask test client and through a requests
# session against the application served on 127.0.0.1. The suite writes
# coverage.html, coverage.json and coverage.md here, at the top of the
# repository, and prints the text report at the end of its output.
# scripts/screenshot_report.py takes a picture of the HTML report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export PATH="$PWD/.venv/bin:$PATH" VIRTUAL_ENV="$PWD/.venv"
python -m pip install -q --disable-pip-version-check --no-build-isolation .
python -m pytest -q -p no:cacheprovider examples/tests
echo "HTML report: $(pwd)/coverage.html (a picture of it: .venv/bin/python scripts/screenshot_report.py --html coverage.html)"
