#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine: the
# platform libraries, compilers and tools from the distribution, and a
# virtual environment in the repository (.venv) holding the Python packages
# from PyPI. The first `python3` on the path (or $PYTHON) makes the
# environment; nothing is installed into that interpreter itself, which on a
# stock Debian refuses it ("externally-managed-environment"). Safe to run
# again: an environment that still runs is kept.
#
# The HTML report's browser tests drive the distribution's chromium through
# playwright (requirements-dev.txt); playwright's own browser download is
# never used, so `playwright install` is not run.
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON=${PYTHON:-python3}
apt_packages=(
  build-essential cmake ninja-build ccache pkg-config
  libyaml-dev libre2-dev libpcre2-dev libgmp-dev libicu-dev libcurl4-openssl-dev libfmt-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-19 libclang-rt-19-dev
  chromium fonts-liberation
)
# The distribution's interpreter comes without its venv module and its
# headers; both come as packages of their own.
if ! command -v "$PYTHON" >/dev/null; then
  apt_packages+=(python3 python3-venv python3-dev)
  PYTHON=/usr/bin/python3
else
  "$PYTHON" -c 'import ensurepip, venv' 2>/dev/null || apt_packages+=(python3-venv)
  "$PYTHON" -c 'import os, sysconfig, sys; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' \
    || apt_packages+=(python3-dev)
fi
missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! .venv/bin/python -c 'import sys' 2>/dev/null; then
  rm -rf .venv
  "$PYTHON" -m venv .venv
fi
# The distribution's pip is older than the build's options need.
.venv/bin/python -m pip install -q --disable-pip-version-check --upgrade pip
.venv/bin/python -m pip install -q --disable-pip-version-check -r requirements-dev.txt
