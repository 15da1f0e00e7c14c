#!/usr/bin/env bash
# Installs the extra sampled drum kits that `tamberon-bench quality` renders besides the GMRockKit
# (Debian's hydrogen-drumkits package, about 140 MB). Only the benchmarks need them; the build and
# the test suite do not. Safe to run more than once. Needs root (or sudo).
set -euo pipefail

packages=(hydrogen-data hydrogen-drumkits)

exec bash "$(dirname "$0")/install-packages.sh" install-bench-kits "${packages[@]}"
