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
  xdotool openbox desktop-file-utils x11-utils
  xdg-utils
  ffmpeg
)

exec bash "$(dirname "$0")/install-packages.sh" install-deps "${packages[@]}"
