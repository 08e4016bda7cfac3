#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine: the
# platform libraries, compilers and tools from the distribution, and the
# Python packages from PyPI. Safe to run again.
#
# The HTML report's browser tests drive the distribution's chromium through
# playwright (requirements-dev.txt); playwright's own browser download is
# never used, so `playwright install` is not run.
set -euo pipefail

apt_packages=(
  build-essential cmake ninja-build ccache pkg-config
  libyaml-dev libre2-dev libpcre2-dev libgmp-dev libicu-dev libcurl4-openssl-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-19 libclang-rt-19-dev
  chromium fonts-liberation
)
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

python3 -m pip install -q --disable-pip-version-check --root-user-action=ignore -r "$(dirname "$0")/../requirements-dev.txt"
