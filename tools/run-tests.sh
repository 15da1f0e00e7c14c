#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test once. Exits non-zero when a test fails
# or when no test ran: there are no retries, a test that fails fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir="${TAMBERON_BUILD_DIR:-build}"
jobs="$(nproc)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$jobs"

# Tests that open windows need a display; xvfb-run gives them one.
cd "$build_dir"
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 900
