#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet.
#   tools/install-packages.sh NAME PACKAGE...     (NAME starts the "all packages present" line)
# Safe to run more than once. Needs root (or sudo) when something is missing.
set -euo pipefail

name="$1"
shift

missing=()
for p in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "$name: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
