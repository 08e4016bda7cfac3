#!/usr/bin/env bash
# Builds and installs Varnitel, then runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
python3 -m pip install -q --disable-pip-version-check --root-user-action=ignore --no-build-isolation .
python3 - <<'PY'
import varnitel
print("varnitel is installed:", varnitel.CoverageMap)
print("The demo API and its test suite arrive with the Python binding.")
PY
