#!/usr/bin/env bash
# Installs every Debian package Tamberon needs to build, test and run.
# Safe to run more than once. Needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  juce-modules-source
  libfftw3-dev libopenblas-dev libsndfile1-dev
  libgtest-dev libgmock-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev
  xvfb xauth ccache
  clang libclang-rt-dev
  hydrogen-data
  python3 python3-markdown weasyprint fonts-dejavu-core
  xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
