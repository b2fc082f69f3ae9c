#!/usr/bin/env bash
# Installs the Debian packages a task needs when they are missing.
# Usage: scripts/install-deps.sh [build] [demo] [bench] [python-plot] ...
set -euo pipefail

declare -A GROUPS_PACKAGES=(
  [build]="cmake make g++ binutils pkg-config libnewmat10-dev libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libfmt-dev libssl-dev python3 dpkg-dev libceres-dev python3-dev pybind11-dev python3-numpy python3-pytest"
  [demo]="gnuplot-nox"
  [python-plot]="python3-matplotlib"
  [bench]="libbenchmark-dev"
  [fuzz]="clang libclang-rt-14-dev"
  [windows]="cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 googletest dpkg-dev libeigen3-dev"
)

wanted=()
for group in "${@:-build}"; do
  if [[ -z "${GROUPS_PACKAGES[$group]+set}" ]]; then
    echo "install-deps: unknown group '$group'" >&2
    exit 2
  fi
  wanted+=(${GROUPS_PACKAGES[$group]})
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg -s "$package" >/dev/null 2>&1; then
    missing+=("$package")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=sudo
  else
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: run as root: apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
