#!/usr/bin/env bash
# Everything CI runs: set-up (the distribution's packages and the
# repository's environment, .venv), the build (module and C++ tests in one tree),
# the C++ tests, the Python tests, the C++ tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-2}

# Each stage says when it starts, in seconds since this script did.
stage() { echo "== [${SECONDS}s] $*"; }

scripts/setup.sh
export PATH="$PWD/.venv/bin:$PATH" VIRTUAL_ENV="$PWD/.venv"

stage "build and install into .venv (build/Release)"
python -m pip install -q --disable-pip-version-check --no-build-isolation \
  --config-settings=cmake.define.VARNITEL_BUILD_TESTS=ON .

stage "C++ tests"
ctest --test-dir build/Release --output-on-failure --parallel "${JOBS:-2}"

stage "Python tests"
python -m pytest -q tests

stage "C++ tests with sanitizers, then the fuzz targets (build/fuzz: one clang tree for both)"
FUZZ_SECONDS=${FUZZ_SECONDS:-15} FUZZ_LONG_SECONDS=${FUZZ_LONG_SECONDS:-180} scripts/fuzz.sh --tests
stage "all tests passed"
