#!/usr/bin/env bash
# Installs the extra sampled drum kits that `tamberon-bench quality` renders besides the GMRockKit
# (Debian's hydrogen-drumkits package, about 140 MB). Only the benchmarks need them; the build and
# the test suite do not. Safe to run more than once. Needs root (or sudo).
set -euo pipefail

packages=(hydrogen-data hydrogen-drumkits)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-bench-kits: all kits present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
