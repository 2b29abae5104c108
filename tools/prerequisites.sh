#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian packages the project builds and tests with. Run as root
# on a Debian machine it installs the missing ones with apt-get; otherwise it
# names them and the command that installs them, and fails.
#
#   bash tools/prerequisites.sh build      what the programs need (examples/demo.sh)
#   bash tools/prerequisites.sh tests      that and what the test suite needs (tests/run_all.sh)
#
# Set HLOOKUP_NO_APT=1 to only check, never install.
set -euo pipefail

build_packages=(g++ make cmake libsqlite3-dev libarchive-dev)
test_packages=(libgtest-dev)
# The checks of the man pages, of the logrotate example and of the Debian
# package (lintian, dpkg-buildflags) use them when present; tried, never
# required.
optional_test_packages=(mandoc logrotate lintian dpkg-dev)

# Prints the packages of "$@" that are not installed, one per line.
missing_packages() {
  local pkg
  for pkg in "$@"; do
    case $pkg in
      # A compiler, make or cmake of one's own (not from a package) is as good.
      g++|make|cmake) command -v "$pkg" >/dev/null 2>&1 && continue ;;
    esac
    if command -v dpkg-query >/dev/null 2>&1; then
      [ "$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null)" = installed ] && continue
      echo "$pkg"
    else
      # Not Debian: only commands can be checked here; CMake names a missing library.
      case $pkg in g++|make|cmake) echo "$pkg" ;; esac
    fi
  done
}

can_install() {
  [ "$(id -u)" = 0 ] && [ -z "${HLOOKUP_NO_APT:-}" ] && command -v apt-get >/dev/null 2>&1
}

updated=
apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  if [ -z "$updated" ]; then
    apt-get update -qq >/dev/null 2>&1 || true
    updated=1
  fi
  local log
  if ! log=$(apt-get install -y -qq --no-install-recommends "$@" 2>&1); then
    printf '%s\n' "$log" >&2
    return 1
  fi
}

case ${1:-} in
  build) required=("${build_packages[@]}"); optional=() ;;
  tests) required=("${build_packages[@]}" "${test_packages[@]}"); optional=("${optional_test_packages[@]}") ;;
  *) echo "usage: bash tools/prerequisites.sh build|tests" >&2; exit 2 ;;
esac

mapfile -t missing < <(missing_packages "${required[@]}")
mapfile -t missing_optional < <(missing_packages "${optional[@]}")

if [ ${#missing[@]} -gt 0 ] && can_install; then
  echo "== installing with apt-get: ${missing[*]}" >&2
  apt_install "${missing[@]}" || true
  mapfile -t missing < <(missing_packages "${required[@]}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "install them with:  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

if [ ${#missing_optional[@]} -gt 0 ] && can_install; then
  echo "== installing with apt-get (optional): ${missing_optional[*]}" >&2
  apt_install "${missing_optional[@]}" || true
  mapfile -t missing_optional < <(missing_packages "${optional[@]}")
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
  echo "== optional, not installed (the checks that use them are skipped): ${missing_optional[*]}" >&2
fi
exit 0
