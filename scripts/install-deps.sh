#!/usr/bin/env bash
# Installs the Debian packages a task needs when they are missing.
# Usage: scripts/install-deps.sh [build] [demo] [docs] [bench] [python-plot] [report] ...
# `report` is the HTML report's: Node.js and npm (Debian's), the npm packages pinned in
# tools/report/web/package-lock.json (the charting library the tool inlines, the browser driver of its
# test) and Chromium for that test. It is best effort: where they cannot be had, the tool builds
# without --html and the browser test is skipped.
set -euo pipefail

declare -A GROUPS_PACKAGES=(
  [build]="cmake make g++ binutils pkg-config libnewmat10-dev libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libfmt-dev libssl-dev python3 dpkg-dev libceres-dev python3-dev pybind11-dev python3-numpy python3-pytest libcpp-httplib-dev libxml2-dev libxml2-utils"
  [demo]="gnuplot-nox"
  [docs]="doxygen"
  [python-plot]="python3-matplotlib"
  [bench]="libbenchmark-dev"
  [fuzz]="clang libclang-rt-14-dev"
  [windows]="cmake make g++ libnewmat10-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 googletest dpkg-dev libeigen3-dev libcli11-dev nlohmann-json3-dev libfmt-dev"
)

REPORT_WEB="$(cd "$(dirname "$0")/.." && pwd)/tools/report/web"

# Installs the given Debian packages that are missing; false when that cannot be done.
install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg -s "$package" >/dev/null 2>&1; then
      missing+=("$package")
    fi
  done
  if [[ ${#missing[@]} -eq 0 ]]; then
    return 0
  fi
  local sudo=
  if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=sudo
    else
      echo "install-deps: missing packages: ${missing[*]}" >&2
      echo "install-deps: run as root: apt-get install -y ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_report() {
  local need=()
  command -v chromium >/dev/null 2>&1 || need+=(chromium)
  # A Node.js that came with its own npm (not Debian's) is used as it is.
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    need+=(nodejs npm)
  fi
  if [[ ${#need[@]} -gt 0 ]] && ! install_packages "${need[@]}"; then
    echo "install-deps: could not install ${need[*]}: the HTML report or its browser test will be left out" >&2
  fi
  command -v npm >/dev/null 2>&1 || return 0
  # npm ci replaces node_modules with exactly what the lock file pins; only when the lock changed.
  local installed="$REPORT_WEB/node_modules/.package-lock.json"
  if [[ ! -f "$installed" || "$REPORT_WEB/package-lock.json" -nt "$installed" ]]; then
    echo "install-deps: npm ci in $REPORT_WEB"
    if ! (cd "$REPORT_WEB" && npm ci --no-audit --no-fund --loglevel=error); then
      echo "install-deps: npm ci failed: the tool is built without --html" >&2
    fi
  fi
}

wanted=()
report=false
for group in "${@:-build}"; do
  if [[ "$group" == report ]]; then
    report=true
    continue
  fi
  if [[ -z "${GROUPS_PACKAGES[$group]+set}" ]]; then
    echo "install-deps: unknown group '$group'" >&2
    exit 2
  fi
  wanted+=(${GROUPS_PACKAGES[$group]})
done

if [[ ${#wanted[@]} -gt 0 ]]; then
  install_packages "${wanted[@]}"
fi
if [[ "$report" == true ]]; then
  install_report
fi
